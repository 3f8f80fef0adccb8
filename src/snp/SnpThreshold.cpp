/*
 * Derives a critical F from permutation maxima and picks the local peaks of a scan profile.
 * PermuCriticalF and SmallestPermuCount share CountWorks, so the count named in the error message
 * passes the very test that refused the given one. Peaks calls neither: it takes the critical
 * value as an argument and compares it with P or F.
 */
#include "snp/SnpThreshold.h"

#include <algorithm>
#include <cmath>

namespace snp_threshold {

namespace {

long long QuantileIndex(double level, long long N) {
    return static_cast<long long>((1.0 - level) * static_cast<double>(N));
}

bool CountWorks(double level, long long N) {
    // Both k - 1 and k index the sorted maxima, so this range keeps the two reads inside; N = 0
    // gives k = 0 and is refused.
    const long long k = QuantileIndex(level, N);
    return k >= 1 && k <= N - 1;
}

}  // namespace

int SmallestPermuCount(double level) {
    if (!(level > 0.0 && level < 1.0)) return 0;
    // k >= 1 needs N >= 1 / (1 - level); k <= N - 1 then holds for any level > 0
    // up to rounding, which the search below settles.
    long long N = std::max(2LL, static_cast<long long>(std::floor(1.0 / (1.0 - level))));
    // The bound keeps N within int for the cast.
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
        throw msg;
    }
    std::stable_sort(maxima.begin(), maxima.end());
    const long long k = QuantileIndex(level, N);
    // Level 0.25 with N = 10 gives 7.5, truncated to k = 7, so elements 6 and 7 are averaged.
    return (maxima[k - 1] + maxima[k]) / 2.0;
}

ivec Peaks(const Profile& profile, bool use_critical, double crit) {
    const bool by_P = !profile.P.empty();
    const int K = static_cast<int>(profile.F.size());
    ivec peaks;
    for (int k = 0; k < K; ++k) {
        if (use_critical) {
            if (by_P ? profile.P[k] > crit : crit > profile.F[k]) continue;
        }
        // This value stands only when no chromosome edge lies within five positions; j == 0 counts
        // as an edge, so start never falls below 0.
        int start = k - 5;
        for (int j = k; j >= k - 5 && j >= 0; --j)
            if (j == 0 || profile.first[j]) {
                start = j;
                break;
            }
        int end = k + 5;
        for (int j = k; j <= k + 5 && j < K; ++j)
            if (j == K - 1 || profile.last[j]) {
                end = j;
                break;
            }
        bool peak = true;
        for (int j = start; j <= end && peak; ++j) {
            if (j == k) continue;
            // A tie is not better: F 3, 5, 5, 2 on one chromosome gives peaks at positions 1 and
            // 2.
            peak = by_P ? !(profile.P[j] < profile.P[k]) : !(profile.F[j] > profile.F[k] || profile.F[k] < 1.0);
        }
        if (peak) peaks.push_back(k);
    }
    return peaks;
}

}  // namespace snp_threshold
