#pragma once
// One phenotype (trait or covariate) over the subjects, with its missing marks,
// and the readers of the native phenotype file and of a data file's trait body.

#include "filter/NameIdxMap.h"

#include <boost/dynamic_bitset.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Gwas {
namespace Utility {
class TextFile;
}

using MissingBits = boost::dynamic_bitset<std::uint32_t>;
using PhenoValues = std::shared_ptr<float[]>;

class Phenotype {
public:
    Phenotype(std::string name, NameIdxMapPtr subjects, PhenoValues values, MissingBits missing);
    virtual ~Phenotype() = default;

    std::string name() const { return name_; }
    std::string subjectName(std::uint64_t i) const { return subjects_->name(i); }
    const NameIdxMapPtr& subjects() const { return subjects_; }
    std::size_t numSubjects() const { return subjects_->size(); }
    float value(std::size_t i) const { return values_[i]; }
    bool isMissing(std::size_t i) const { return missing_[i]; }

    // Puts the values into the order of the genotype's subjects and adopts its map;
    // the two subject sets must already be equal.
    void reorderSubjects(const NameIdxMapPtr& genotypeSubjects);

private:
    std::string name_;
    NameIdxMapPtr subjects_;
    PhenoValues values_;
    MissingBits missing_;
};

// A phenotype of at most two distinct values; threshold is their mid-point.
class CaseCtrlPhenotype : public Phenotype {
public:
    CaseCtrlPhenotype(std::string name, NameIdxMapPtr subjects, PhenoValues values, MissingBits missing,
                      float threshold)
        : Phenotype(std::move(name), std::move(subjects), std::move(values), std::move(missing)),
          threshold_(threshold) {}
    float threshold() const { return threshold_; }

private:
    float threshold_;
};

using PhenotypePtr = std::shared_ptr<Phenotype>;
using Phenotypes = std::vector<PhenotypePtr>;

// Covariates are the phenotypes whose names begin with "#".
bool isCovariate(const Phenotype& p);
bool covariateFirst(const PhenotypePtr& a, const PhenotypePtr& b);
// Puts the covariates first (stably) and returns their number.
std::size_t orderPhenotypes(Phenotypes& phenotypes);

// Fills the missing values (with the more frequent class of a case-control
// phenotype, else with the mean) and builds the phenotype of the right class.
PhenotypePtr makePhenotype(std::string name, NameIdxMapPtr subjects, PhenoValues values, MissingBits missing);

class PhenotypeFactory {
public:
    // A native phenotype file, phenotypes in header order.
    static Phenotypes createByNative(const std::string& fileName);
    // The trait body of a data file, from the line after "*TraitBegin*" up to "*TraitEnd*".
    static Phenotypes createByVerdalix(Utility::TextFile& file, std::uint32_t numTraits);
    // The rows: a subject's name in column subjectColumn and one value per name. No token
    // may follow a row's last value, except one ";" in the trait body of a data file.
    static Phenotypes create_(Utility::TextFile& file, const std::vector<std::string>& names,
                              const NameIdxMapPtr& subjects, std::size_t subjectColumn, bool dataBody = false);
};

} // namespace Gwas
