/*
 * Turns a list of genotype codes and one trait's effects into a number by summing each effect
 * times the coefficients of its loci. The plain value and the per-term row both go through
 * add_all, so a row's total equals the plain value under the same coding; a null row pointer
 * selects the plain form. The row form checks its input first. The plain form checks nothing, so
 * CheckEffects has to come before it, once for code lists of one length with the same effects.
 */
#include "predict/GenotypeValue.h"

#include "base/Error.h"
#include "predict/GenotypeLabels.h"
#include "base/BuildFamily.h"

#include <algorithm>

const GenotypeCoding kPredictionCoding{{1.0, -1.0, 0.0}, {-0.5, -0.5, 0.5}};

// Initialized from kPredictionCoding and used in turn by kHemizygousCoding, so these definitions
// must keep their order: objects in one file are initialized from top to bottom.
static const GenotypeCoding kIndividualCoding =
    kFamily.centred_dominance ? kPredictionCoding : GenotypeCoding{{1.0, -1.0, 0.0}, {0.0, 0.0, 1.0}};
static const GenotypeCoding kHemizygousCoding =
    kFamily.hemizygous_codes ? GenotypeCoding{{0.5, -0.5, 0.0}, {0.0, 0.0, 0.0}} : kIndividualCoding;

const GenotypeCoding& IndividualCoding(bool hemizygous) {
    return hemizygous ? kHemizygousCoding : kIndividualCoding;
}

double GenotypeCoding::X(int code) const { return x[FirstAlternative(code)]; }
double GenotypeCoding::Z(int code) const { return z[FirstAlternative(code)]; }

namespace {

// Adds every effect of one term family to out[offset + k] (one entry per effect) and
// to the total. coeff(k) gives the product of the locus coefficients of effect k.
template <class Coeff>
void add_terms(const dvec& effects, Coeff coeff, dvec* row, int offset, double& total) {
    for (std::size_t k = 0; k < effects.size(); ++k) {
        const double v = effects[k] * coeff(k);
        total += v;
        // Added, not assigned, because term families share entries: a[k] and d[k] both land in
        // row[1 + k], and the four pair families in row[1 + J + k].
        if (row) (*row)[offset + k] += v;
    }
}

// Adds the terms of all eight lists; row (when given) receives them per QTL, pair
// and triplet at the offsets of the parental rows. coding(locus) gives the coding of
// a prediction locus.
template <class CodingOf>
double add_all(const ivec& c, const TraitEffects& e, CodingOf coding, dvec* row, int J, int K) {
    double total = 0.0;
    auto X = [&](int locus) { return coding(locus).X(c[locus]); };
    auto Z = [&](int locus) { return coding(locus).Z(c[locus]); };
    const imat& p = e.pair_idx;
    const imat& r = e.triplet_idx;
    add_terms(e.a, [&](std::size_t k) { return X(static_cast<int>(k)); }, row, 1, total);
    add_terms(e.d, [&](std::size_t k) { return Z(static_cast<int>(k)); }, row, 1, total);
    // The index lists are read only inside the lambdas, so a model without pairs may leave
    // pair_idx empty. With J = 2 and K = 1, pair 0 goes to row[3] and triplet 0 to row[4].
    add_terms(e.aa, [&](std::size_t k) { return X(p[0][k]) * X(p[1][k]); }, row, 1 + J, total);
    add_terms(e.ad, [&](std::size_t k) { return X(p[0][k]) * Z(p[1][k]); }, row, 1 + J, total);
    add_terms(e.da, [&](std::size_t k) { return Z(p[0][k]) * X(p[1][k]); }, row, 1 + J, total);
    add_terms(e.dd, [&](std::size_t k) { return Z(p[0][k]) * Z(p[1][k]); }, row, 1 + J, total);
    add_terms(e.aaa, [&](std::size_t k) { return X(r[0][k]) * X(r[1][k]) * X(r[2][k]); }, row, 1 + J + K,
              total);
    add_terms(e.ddd, [&](std::size_t k) { return Z(r[0][k]) * Z(r[1][k]) * Z(r[2][k]); }, row, 1 + J + K,
              total);
    return total;
}

// Every locus under one coding.
auto Uniform(const GenotypeCoding& coding) {
    // The callable holds a reference, so the coding must outlive it; the explicit return type
    // avoids a copy per lookup.
    return [&coding](int) -> const GenotypeCoding& { return coding; };
}

}  // namespace

void CheckEffects(const ivec& codes, const TraitEffects& e) {
    const std::size_t n = codes.size();
    auto covers = [n](const imat& idx, std::size_t lists, std::size_t len) {
        if (len == 0) return true;
        if (idx.size() < lists) return false;
        for (std::size_t l = 0; l < lists; ++l) {
            if (idx[l].size() < len) return false;
            for (std::size_t k = 0; k < len; ++k)
                if (idx[l][k] < 0 || static_cast<std::size_t>(idx[l][k]) >= n) return false;
        }
        return true;
    };
    const std::size_t pairs = std::max({e.aa.size(), e.ad.size(), e.da.size(), e.dd.size()});
    const std::size_t triplets = std::max(e.aaa.size(), e.ddd.size());
    // Fewer QTL effects than codes is normal, since loci that occur only in pairs or triplets
    // follow the QTL.
    if (e.a.size() > n || e.d.size() > n || !covers(e.pair_idx, 2, pairs) ||
        !covers(e.triplet_idx, 3, triplets))
        throw kels::Error("The effects do not match the prediction loci! CheckEffects");
}

double SnpGenotypeValue(const ivec& codes, const TraitEffects& e, const GenotypeCoding& coding) {
    // One QTL with a = 2 and d = 1 under kPredictionCoding gives 2 - 0.5 = 1.5 for QQ, 0.5 for Qq
    // and -2.5 for qq.
    return add_all(codes, e, Uniform(coding), nullptr, 0, 0);
}

void FixedGenotypeRow(const ivec& codes, const TraitEffects& e, int J, int K, int T,
                      const std::vector<GenotypeCoding>& codings, dvec& row) {
    CheckEffects(codes, e);
    const auto within = [](std::size_t a, std::size_t b, int n) { return std::max(a, b) <= static_cast<std::size_t>(std::max(n, 0)); };
    // A list longer than its block would write into the next one: with K = 1, a second pair would
    // land on triplet 0.
    if (!within(e.a.size(), e.d.size(), J) || !within(std::max(e.aa.size(), e.ad.size()), std::max(e.da.size(), e.dd.size()), K) ||
        !within(e.aaa.size(), e.ddd.size(), T) || codings.size() < codes.size())
        throw kels::Error("The effects do not match the prediction loci! CheckEffects");
    // Cleared first because add_terms accumulates; a reused row would otherwise keep its old sums.
    row.assign(static_cast<std::size_t>(J + K + T + 1), 0.0);
    row[0] = add_all(codes, e, [&](int locus) -> const GenotypeCoding& { return codings[locus]; }, &row, J, K);
}

void FixedGenotypeRow(const ivec& codes, const TraitEffects& e, int J, int K, int T,
                      const GenotypeCoding& coding, dvec& row) {
    FixedGenotypeRow(codes, e, J, K, T, std::vector<GenotypeCoding>(codes.size(), coding), row);
}

dvec EnvEffect(int env, const dvec& general, const dmat& gxe) {
    dvec out = general;
    // General {1, 2} with gxe {{0.5, 0.25}} and env 1 gives {1.25, 2}. An environment outside
    // gxe[k] leaves entry k as it is.
    if (out.size() < gxe.size()) out.resize(gxe.size(), 0.0);
    for (std::size_t k = 0; k < gxe.size(); ++k)
        if (env >= 0 && static_cast<std::size_t>(env) < gxe[k].size()) out[k] += gxe[k][env];
    return out;
}
