/*
 * Fixes the order of a pair's terms, the factor each term takes from either locus, and the length
 * checks made before columns are multiplied.
 */
#include "scan/PairTerms.h"

#include "base/Error.h"

const std::vector<PairTerm>& PairTermList(bool high_order) {
    static const std::vector<PairTerm> kHighOrder{PairTerm::aa, PairTerm::ad, PairTerm::da, PairTerm::dd};
    static const std::vector<PairTerm> kAa{PairTerm::aa};
    return high_order ? kHighOrder : kAa;
}

std::pair<QtlTerm, QtlTerm> PairFactors(PairTerm term) {
    constexpr QtlTerm A = QtlTerm::additive, D = QtlTerm::dominance;
    switch (term) {
        case PairTerm::ad: return {A, D};
        case PairTerm::da: return {D, A};
        case PairTerm::dd: return {D, D};
        default: return {A, A};
    }
}

void CheckPairColumns(std::size_t n, std::size_t u, std::size_t v, std::size_t env) {
    // Emptiness is tested first, so zero-length columns that agree with n are still refused.
    if (n == 0 || u == 0 || v == 0) throw kels::Error("Empty vector! MatFunc::comp_product");
    if (u != n || v != n) throw kels::Error("Two vector mismatch! MatFunc::comp_product");
    // Without environment columns PairTermColumns passes n itself as env, which makes this check
    // pass.
    if (env != n) throw kels::Error("The sizes of the vector and the matrix mismatch! MatFunc::coeff_interaction");
}
