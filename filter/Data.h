#pragma once
// The data set of a run of filter and its assembly from the input options: a data
// file in the mapping program's layout, native genotype and phenotype files, and
// the source of SNP locations.

#include "filter/Genotype.h"
#include "filter/GenotypeText.h"
#include "filter/Phenotype.h"
#include "filter/SnpLocationsFactory.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace boost::program_options {
class variables_map;
}

namespace Gwas {

class GenotypeFactory;
class Progress;
namespace Utility {
class TextFile;
}

// P1, F1 and P2: the texts of the codes 0, 1 and 2 in a coded marker body.
using MarkerCode = std::array<std::string, 3>;

struct Data {
    ChrsHeaders chrsHeaders;
    std::shared_ptr<const MarkerCode> markerCode;
    std::uint64_t numCovariates = 0;
    // Other header lines of the data file, tokens joined by single tabs.
    std::vector<std::string> headers;
    GenotypeTextPtr genotypeText;
    std::shared_ptr<const Genotype> genotype;
    // Covariates first; in the genotype's subject order once read.
    Phenotypes phenotypes;
};

// Reads the data set named by the options, writing progress to out.
Data readData(const boost::program_options::variables_map& options, std::ostream& out);
Data readDataFile(const std::string& fileName, const SnpLocationsFactoryPtr& factory, Progress& progress);

void configureGenotypeFactory(GenotypeFactory& reader, const Data& data, const SnpLocationsFactoryPtr& factory);
// Genotype and phenotypes must name the same subjects; the phenotypes take the genotype's order.
void checkSubjects(Data& data);

} // namespace Gwas

namespace VerdalixInternal {

std::uint32_t parseNumTraits(const std::vector<std::string>& tokens);
std::shared_ptr<const Gwas::MarkerCode> parseMarkerCode(const std::vector<std::string>& tokens);
void readMarkerBody(Gwas::Data& data, Gwas::Utility::TextFile& file, const Gwas::SnpLocationsFactoryPtr& factory,
                    Gwas::Progress& progress);
void readTraitBody(Gwas::Data& data, Gwas::Utility::TextFile& file, std::uint32_t numTraits);

} // namespace VerdalixInternal

namespace DataInternal {

void readPhenotypeFile(Gwas::Data& data, const boost::program_options::variables_map& options);
void readGenotypeFile(Gwas::Data& data, const Gwas::SnpLocationsFactoryPtr& factory,
                      const boost::program_options::variables_map& options, Gwas::Progress& progress);
void checkNoPhenotypeFile(const boost::program_options::variables_map& options);
void checkNoGenotypeFile(const boost::program_options::variables_map& options);

} // namespace DataInternal
