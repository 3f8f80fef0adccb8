/*
 * Turns counts of loci into factor positions counted back from the end of the list, so the number
 * of background factors in front never shifts them. QtlFactorLayout gives every term the same n
 * loci and picks its results out of FactorGroupLayout, which counts down from a total built on
 * FactorGroupCount. Those two must agree on what a group pushes, or the positions slip.
 */
#include "snp/QtlFactors.h"

#include <algorithm>

std::vector<QtlTerm> SnpModelTerms::Terms() const {
    if (dominance) return {QtlTerm::additive, QtlTerm::dominance};
    return {QtlTerm::additive};
}

int FactorGroupCount(bool environment, const ivec& loci) {
    int count = 0;
    for (int n : loci) count += (environment ? std::max(n, 0) : 0) + (n > 0 ? 1 : 0);
    return count;
}

std::vector<FactorGroup> FactorGroupLayout(bool environment, const ivec& loci, int after) {
    // Walk the push order once; a factor numbered m (from 0) stands at total - m.
    const int total = FactorGroupCount(environment, loci) + after;
    std::vector<FactorGroup> out(loci.size());
    int m = 0;
    for (std::size_t g = 0; g < loci.size(); ++g) {
        const int n = std::max(loci[g], 0);
        if (environment) {
            out[g].by_env.resize(static_cast<std::size_t>(n));
            // With environment, loci {2, 2} and after 0 the total is 6: group 0 gets by_env 6, 5
            // and main 4, group 1 gets 3, 2 and 1.
            for (int& pos : out[g].by_env) pos = total - m++;
        }
        if (n > 0) out[g].main = total - m++;
    }
    return out;
}

QtlFactorPositions QtlFactorLayout(const SnpModelTerms& model, int n, int after) {
    const std::vector<QtlTerm> terms = model.Terms();
    const ivec loci(terms.size(), n);
    const std::vector<FactorGroup> groups = FactorGroupLayout(model.environment, loci, after);
    QtlFactorPositions out;
    out.a = groups[0].main;
    if (model.environment) out.ae = groups[0].by_env;
    if (terms.size() > 1) {
        out.d = groups[1].main;
        if (model.environment) out.de = groups[1].by_env;
    }
    // The environment factor directly precedes the first term factor, hence one past all that is
    // counted.
    if (model.environment) out.env = FactorGroupCount(true, loci) + after + 1;
    return out;
}
