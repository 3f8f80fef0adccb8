#include "snp/QtlFactors.h"

std::vector<QtlTerm> SnpModelTerms::Terms() const {
    if (dominance) return {QtlTerm::additive, QtlTerm::dominance};
    return {QtlTerm::additive};
}

QtlFactorPositions QtlFactorLayout(const SnpModelTerms& model, int n, int after) {
    // Walk the push order once, numbering the factors from the first QTL factor; a
    // factor's position from the end is then total - number.
    struct Slot {
        int* pos;
        int number;
    };
    QtlFactorPositions out;
    std::vector<Slot> slots;
    int count = 0;
    for (QtlTerm term : model.Terms()) {
        const bool additive = term == QtlTerm::additive;
        if (model.environment) {
            ivec& by_env = additive ? out.ae : out.de;
            by_env.assign(n > 0 ? n : 0, 0);
            for (int j = 0; j < n; ++j) slots.push_back({&by_env[j], count++});
        }
        if (n > 0) slots.push_back({additive ? &out.a : &out.d, count++});
    }
    for (const Slot& s : slots) *s.pos = count - s.number + after;
    if (model.environment) out.env = count + 1 + after;
    return out;
}
