#pragma once
// Engines of every SNP model whose term columns come from code tables (one row per
// SNP, one code per kept line of the trait; NaN codes a missing genotype, given to
// the model as 0), so the models' columns, scans and estimation can be tested without
// the file readers.

#include <algorithm>
#include <cmath>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "snp/MCIM_S.h"
#include "snp/MCIM_S_I.h"
#include "snp/SnpTestData.h"

// Whether Engine has the pair engine as a virtual base (which it then constructs).
template <class Engine>
inline constexpr bool kOnPairEngine = std::is_base_of_v<MCIM_S_I, Engine> && !std::is_same_v<MCIM_S_I, Engine>;

// SnpTestData with a chromosome's short name open to tests.
struct ModelTestData : SnpTestData {
    using SnpTestData::SnpTestData;
    using data::_chr_snames;
};

// Engine: a SNP engine class that derives virtually from MCIM_S (and, for the
// engines built on the pair engine, from MCIM_S_I); extra: the rest of its
// constructor's arguments.
template <class Engine>
struct CodedModel : Engine {
    CodedModel(const data* d, std::vector<std::vector<double>> additive,
               std::vector<std::vector<double>> dominance = {}, const RunSettings& settings = {})
        requires(!kOnPairEngine<Engine>)
        : MCIM_S(d, settings), Engine(d, settings), _additive(std::move(additive)), _dominance(std::move(dominance)) {}
    CodedModel(const data* d, std::vector<std::vector<double>> additive,
               std::vector<std::vector<double>> dominance = {}, const RunSettings& settings = {})
        requires(kOnPairEngine<Engine>)
        : MCIM_S(d, settings),
          MCIM_S_I(d, settings),
          Engine(d, settings),
          _additive(std::move(additive)),
          _dominance(std::move(dominance)) {}

    void TermCoeff(QtlTerm term, dvec& out, int, int snp) override {
        out = TypedCodes(term == QtlTerm::additive ? _additive.at(snp) : _dominance.at(snp));
    }
    ivec SnpMissing(int, int snp) override { return MissingCodes(_additive.at(snp)); }
    scan::GenotypeCodes CodesOf(int t, const ivec& snps) override { return this->ColumnCodes(t, snps); }
    std::vector<std::vector<double>> _additive, _dominance;
};

// Runs the one-dimensional scan of an engine (no detection steps) and returns it.
template <class Engine>
std::unique_ptr<Engine> Scanned(std::unique_ptr<Engine> e, int permutations) {
    e->InitTraits(permutations);
    e->SnpList(e->_snp_list);
    e->Scan1D();
    return e;
}
