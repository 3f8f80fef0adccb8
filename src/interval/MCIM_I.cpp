// The pair engine: construction, the search driver's place in the run and the pair
// interface's base forms.
#include "interval/MCIM_I.h"

#include <span>

#include "numeric/MatFunc.h"
#include "select/mk_slct.h"

// Runs the one-dimensional search before the pair search and builds a pair's test columns from the
// columns of its two loci. Derived engines change those columns by overriding FixedPairTerms or
// EnvironmentFactors, both of which PairCoeff consults.
MCIM_I::MCIM_I(const data& pData, const RunSettings& settings, std::unique_ptr<mk_slct> slct)
    : MCIM(pData, settings, std::move(slct)) {}

MCIM_I::~MCIM_I() = default;

void MCIM_I::Search() {
    Search1D();
    Search2D();
}

int MCIM_I::EpiPairNum(int t) const {
    const auto i = static_cast<std::size_t>(t);
    // A trait without an entry counts as having no pairs, so callers may ask before the counts are
    // sized.
    return i < _epi_num.size() ? _epi_num[i] : 0;
}

void MCIM_I::PairCoeff(int t, const dvec& a1, const dvec& d1, const dvec& a2, const dvec& d2, dmat& out) const {
    using Codes = SnpCodes<std::span<const double>>;
    static const dmat kNoEnvironments;
    const dmat& env = EnvironmentFactors() ? _design.at(static_cast<std::size_t>(t)).X_env() : kNoEnvironments;
    PairTermColumns(FixedPairTerms(), Codes{a1, d1}, Codes{a2, d2}, env, out);
}

const std::vector<PairTerm>& MCIM_I::FixedPairTerms() const { return PairTermList(false); }

void MCIM_I::LocusColumns(int t, int interval, double pos, dvec& a, dvec& d) const {
    PositionCoeff(a, t, interval, pos);
    // Cleared first, so no dominance column of an earlier locus survives.
    d.clear();
    DomCoeff(d, t, interval, pos);
}
