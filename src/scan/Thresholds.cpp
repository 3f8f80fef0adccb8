#include "scan/Thresholds.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <sstream>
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

long long SmallestPermuCount(double level) {
    if (!(level > 0.0 && level < 1.0)) return 0;
    // k >= 1 needs N >= 1 / (1 - level); k <= N - 1 then holds for any level > 0 up to
    // the rounding of (1 - level) N, which a short search from just below settles.
    const double bound = 1.0 / (1.0 - level);
    if (!(bound < 9e18)) return 0;
    const long long from = std::max(2LL, static_cast<long long>(bound) - 2);
    for (long long N = from; N < from + 64; ++N)
        if (CountWorks(level, N)) return N;
    return 0;  // (1 - level) rounds to 1: no count gives the quantile
}

std::string LevelText(double level) {
    std::ostringstream os;
    os << level;
    return os.str();
}

namespace {

// A count that gives the critical value no two order statistics, with the smallest
// count that does.
[[noreturn]] void RefuseCount(long long N, double level) {
    std::string msg = std::to_string(N) + " permutations are too few for the significance level " +
                      LevelText(level) + ": ";
    const long long smallest = SmallestPermuCount(level);
    if (!(level > 0.0 && level < 1.0))
        msg += "the level must lie between 0 and 1!";
    else if (smallest > 0 && smallest <= std::numeric_limits<int>::max())
        msg += "set \"_Permutation_times\" to at least " + std::to_string(smallest) +
               " (or to 0 for the false-discovery-rate threshold)!";
    else  // 1 - level rounds to 1: one maximum in 1 / level exceeds the critical value
        msg += "it needs at least " + LevelText(1.0 / level) +
               " permutations, more than can be run (" + std::to_string(std::numeric_limits<int>::max()) +
               "); raise the level, or set \"_Permutation_times\" to 0 for the false-discovery-rate threshold!";
    throw kels::Error(msg);
}

}  // namespace

void RequirePermuCount(long long N, double level) {
    if (N > 0 && !CountWorks(level, N)) RefuseCount(N, level);
}

double PermuCriticalF(dvec& maxima, double level) {
    const long long N = static_cast<long long>(maxima.size());
    if (!CountWorks(level, N)) RefuseCount(N, level);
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
    dvec sorted = P, q;
    double fdr = 0.0;
    Critical c;
    c.P = StatFunc::fdr_cutoff(sorted, q, level, fdr);
    c.F = StatFunc::finv(df1, df2, c.P);
    // q rises with the P-values: the first is the smallest.
    c.passes = q.empty() || q.front() < level;
    return c;
}

Critical Critical::None() {
    return {0.0, std::numeric_limits<double>::infinity(), false};
}

Critical TraitCritical(int permutations, dmat& maxima, const dmat& P, int t, double level, double df1, double df2) {
    const auto i = static_cast<std::size_t>(t);
    if (permutations > 0) return PermutationCritical(maxima.at(i), level, df1, df2);
    const Critical c = FdrCritical(P.at(i), level, df1, df2);
    return c.passes ? c : Critical::None();
}

}  // namespace scan
