#pragma once
// The genetic terms of a SNP model and where their random factors stand in the
// model's factor list.
//
// Every model has the additive term; the dominance models add the dominance term and
// the environment models fit each term by environment. A SNP is scanned with the
// columns of its terms in order (additive, then dominance), each multiplied by every
// environment column in the environment models, which then carry no separate main
// column. The estimation pushes, for each term in order: in the environment models one
// factor per QTL (the QTL's column times every environment column, one level per
// environment), then, when the trait has QTL, one factor of the term's columns (one
// level per QTL). The epistasis engines push their pairs, then their triplets, after
// the QTL in the same manner. The background factors (cofactors, replications,
// environments, the environments last) come before all of them.
//
// The mixed model reads factors by their position counted from the end of its list,
// the last factor pushed being 1; QtlFactorLayout and FactorGroupLayout give those
// positions.

#include <vector>

#include "numeric/MatFunc.h"
#include "scan/QtlTerms.h"

struct SnpModelTerms {
    bool dominance = false;
    bool environment = false;
    // The terms in push order: additive, then dominance when fitted.
    std::vector<QtlTerm> Terms() const;
};

// A group of factors of one term's loci (the QTL of one term, the pairs, the triplets):
// in the environment models one factor per locus by environment, then, with loci, the
// factor of the group's loci (one level per locus).
struct FactorGroup {
    int main = 0;   // the factor of the loci; 0 without loci
    ivec by_env{};  // per locus: its by-environment factor (environment models)
};

// Positions of groups pushed one after the other, loci[g] loci in group g, with
// `after` more factors pushed after the last group.
std::vector<FactorGroup> FactorGroupLayout(bool environment, const ivec& loci, int after = 0);
// The number of factors such groups push.
int FactorGroupCount(bool environment, const ivec& loci);

// Positions counted from the end of the factor list of a trait with n QTL, after which
// the model holds `after` more factors (the pair engines' pair factor); 0 where the
// model has no such factor.
struct QtlFactorPositions {
    int a = 0, d = 0;  // the additive and dominance factors (one level per QTL)
    ivec ae{}, de{};   // per QTL in sorted order: its term-by-environment factor
    int env = 0;       // the background's environment factor (environment models)
};

QtlFactorPositions QtlFactorLayout(const SnpModelTerms& model, int n, int after = 0);
