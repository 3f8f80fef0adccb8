#pragma once
// The genetic terms of an epistatic pair of loci (SNPs or interval positions) and
// their test columns.
//
// Every pair model has the additive-by-additive term aa (the product of the two loci's
// additive columns); the dominance models with high-order epistasis add ad (additive
// column of the first locus times the dominance column of the second), da and dd. With
// environment terms each term's product is multiplied by every environment column of
// the trait. A pair is scanned and selected with all its terms' columns, term after
// term, environment within term; the estimation fits each term as a group of factors
// (the SNP engines through snp/QtlFactors.h).

#include <span>
#include <utility>
#include <vector>

#include "numeric/MatFunc.h"
#include "scan/QtlTerms.h"

enum class PairTerm { aa, ad, da, dd };

// The terms in order: aa, then ad, da, dd with high-order epistasis (one list each for
// the whole run, so that the scans' loops take it without a copy).
const std::vector<PairTerm>& PairTermList(bool high_order);

// The QTL terms whose columns a pair term multiplies: the first locus's, the second's.
std::pair<QtlTerm, QtlTerm> PairFactors(PairTerm term);

// One locus's code columns over a trait's observations (plain or packed columns):
// additive, and dominance when a term reads it (may stay empty otherwise).
template <class Column>
struct SnpCodes {
    Column a, d;
    const Column& Of(QtlTerm term) const { return term == QtlTerm::additive ? a : d; }
};

// Refuses columns a pair term cannot multiply: empty, or of another length than n (the
// products' messages).
void CheckPairColumns(std::size_t n, std::size_t u, std::size_t v, std::size_t env);

// The test columns of a pair into out: each term's product of the two loci's codes, or
// with environment columns env (none: empty) the product times each of them. Reuses
// out's storage, so a loop over pairs allocates nothing once it has grown.
template <class Column>
void PairTermColumns(const std::vector<PairTerm>& terms, const SnpCodes<Column>& first,
                     const SnpCodes<Column>& second, const dmat& env, dmat& out) {
    const std::size_t n = first.a.size();
    const std::size_t E = env.empty() ? 1 : env.size();
    out.resize(terms.size() * E);
    for (std::size_t j = 0; j < terms.size(); ++j) {
        const auto [f1, f2] = PairFactors(terms[j]);
        const Column& u = first.Of(f1);
        const Column& v = second.Of(f2);
        CheckPairColumns(n, u.size(), v.size(), env.empty() ? n : env[0].size());
        for (std::size_t k = 0; k < E; ++k) {
            dvec& c = out[j * E + k];
            c.resize(n);
            if (env.empty()) {
                for (std::size_t i = 0; i < n; ++i) c[i] = u[i] * v[i];
                continue;
            }
            const dvec& e = env[k];
            for (std::size_t i = 0; i < n; ++i) c[i] = u[i] * v[i] * e[i];
        }
    }
}
