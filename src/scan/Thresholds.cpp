#include "scan/Thresholds.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "base/Error.h"
#include "numeric/StatFunc.h"

namespace scan {

namespace {

long long QuantileIndex(double level, long long N) {
    return static_cast<long long>((1.0 - level) * static_cast<double>(N));
}

bool CountWorks(double level, long long N) {
    const long long k = QuantileIndex(level, N);
    return k >= 1 && k <= N - 1;
}

}  // namespace

int SmallestPermuCount(double level) {
    if (!(level > 0.0 && level < 1.0)) return 0;
    // k >= 1 needs N >= 1 / (1 - level); k <= N - 1 then holds for any level > 0
    // up to rounding, which the search below settles.
    long long N = std::max(2LL, static_cast<long long>(std::floor(1.0 / (1.0 - level))));
    for (; N < (1LL << 31); ++N)
        if (CountWorks(level, N)) return static_cast<int>(N);
    return 0;
}

double PermuCriticalF(dvec& maxima, double level) {
    const long long N = static_cast<long long>(maxima.size());
    if (!CountWorks(level, N)) {
        const int smallest = SmallestPermuCount(level);
        std::string msg = std::to_string(N) + " permutations are too few for the significance level " +
                          std::to_string(level) + ": ";
        if (smallest > 0)
            msg += "set \"_Permutation_times\" to at least " + std::to_string(smallest) +
                   " (or to 0 for the false-discovery-rate threshold)!";
        else
            msg += "the level must lie between 0 and 1!";
        throw kels::Error(msg);
    }
    std::stable_sort(maxima.begin(), maxima.end());
    const long long k = QuantileIndex(level, N);
    return (maxima[k - 1] + maxima[k]) / 2.0;
}

Critical PermutationCritical(dvec& maxima, double level, double df1, double df2) {
    Critical c;
    c.F = PermuCriticalF(maxima, level);
    c.P = StatFunc::fprob(df1, df2, c.F);
    return c;
}

Critical FdrCritical(const dvec& P, double level, double df1, double df2) {
    dvec sorted = P;
    double fdr = 0.0;
    Critical c;
    c.P = StatFunc::fdr_cutoff(sorted, level, fdr);
    c.F = StatFunc::finv(df1, df2, c.P);
    return c;
}

Critical TraitCritical(int permutations, dmat& maxima, const dmat& P, int t, double level, double df1, double df2) {
    const auto i = static_cast<std::size_t>(t);
    if (permutations > 0) return PermutationCritical(maxima.at(i), level, df1, df2);
    return FdrCritical(P.at(i), level, df1, df2);
}

}  // namespace scan
