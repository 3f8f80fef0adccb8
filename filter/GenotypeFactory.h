#pragma once
// Reads a genotype body, a whole native genotype file or the marker body of a
// data file, in one of four layouts chosen by the body's first token.

#include "filter/Genotype.h"
#include "filter/GenotypeText.h"
#include "filter/SnpLocationsFactory.h"

#include <array>
#include <memory>
#include <optional>
#include <set>
#include <string>

namespace Gwas {

class Progress;
namespace Utility {
class TextFile;
}

class GenotypeFactory {
public:
    explicit GenotypeFactory(Progress& progress);

    // Reads a native genotype file; errors name the file unless they name another one.
    std::shared_ptr<Genotype> create(const std::string& fileName);
    // Reads a body from the file's position, up to the end keyword when one is given.
    std::shared_ptr<Genotype> create_(Utility::TextFile& file, const std::optional<std::string>& endKeyword);

    const GenotypeTextPtr& genotypeText() const { return genotypeText_; }

    SnpLocationsFactoryPtr snpLocationsFactory;
    // Subjects the body must hold; empty means no check.
    std::set<std::string> expectedSubjects;
    std::string expectedSubjectsSrc;
    // Texts of the codes 0, 1 and 2 in the coded layouts.
    std::array<std::string, 3> markerCodes{"0", "1", "2"};
    // Text of the rows read per step, whose rows are then read on all threads (while
    // the next step's text is read), and the fewest rows of a step (0: four a thread),
    // so that long rows keep every thread busy, unless they reach four times the bytes.
    std::size_t batchBytes = std::size_t(1) << 23;
    std::size_t batchRows = 0;

private:
    void checkPhenotypeSubjects(const std::set<std::string>& subjects) const;
    std::shared_ptr<Genotype> readSnpRowGenotypes(Utility::TextFile& file, const std::optional<std::string>& end);
    std::shared_ptr<Genotype> readSubjectRowGenotypes(Utility::TextFile& file,
                                                      const std::optional<std::string>& end);
    // Reads the rows into the packed codes: one SNP per row or one subject per row. The
    // rows of a data file's body may end in ";"; no other token may follow a row's last value.
    std::shared_ptr<Genotype> readRows(Utility::TextFile& file, const NameIdxMapPtr& snps,
                                       const NameIdxMapPtr& subjects, SnpLocations locations, bool snpRows,
                                       bool dataBody);

    GenotypeTextPtr genotypeText_;
    Progress& progress_;
};

} // namespace Gwas
