// Genotype check and imputation of missing genotypes.
#include "base/Error.h"
#include "data/Rand15.h"
#include "data/data.h"

// Fills missing genotypes by random draws from the symbol frequencies observed in their own row,
// editing the store in place. A row is first counted and checked, where a symbol that is neither a
// marker code nor '.' throws, and the counts then become cumulative shares. Counts of 3 and 1 give
// the bounds 0, 0.75 and 1, so a draw of 0.8 takes the second symbol.
void data::impute_genotypes(GenotypeStore& store) const {
    // A fixed seed, once per reader call, so a file always gives the same genotypes.
    Rand15 rng(853235650u);
    const std::size_t S = _mk_sym.size();
    std::vector<long long> counts(S);
    std::vector<double> cumulative(S + 1);
    std::vector<std::size_t> missing;
    for (std::size_t r = 0; r < store.rows(); ++r) {
        const std::span<char> row = store.row(r);
        std::fill(counts.begin(), counts.end(), 0);
        missing.clear();
        for (std::size_t i = 0; i < row.size(); ++i) {
            std::size_t k = 0;
            while (k < S && (_mk_sym[k] == '\0' || _mk_sym[k] != row[i])) ++k;
            if (k < S) ++counts[k];
            else if (row[i] == '.') missing.push_back(i);
            else
                throw kels::Error("Invalid genotype type of marker");
        }
        long long total = 0;
        for (long long n : counts) total += n;
        cumulative[0] = 0.0;
        for (std::size_t k = 0; k < S; ++k)
            cumulative[k + 1] = cumulative[k] + (total > 0 ? static_cast<double>(counts[k]) / total : 0.0);
        for (std::size_t i : missing) {
            // Drawn before the empty-row test, so a missing genotype uses up one number even when
            // its row cannot be filled.
            const double u = rng.next() / static_cast<double>(Rand15::kMax);
            if (total == 0) continue;  // nothing observed: the genotype stays missing
            for (std::size_t k = 0; k < S; ++k) {
                if (u - cumulative[k] >= 1e-8 && u - cumulative[k + 1] < 1e-8) {
                    row[i] = _mk_sym[k];
                    break;
                }
            }
        }
    }
}
