/*
 * Finds peaks in a one-dimensional profile and flattens or grades the runs around them. Chains
 * marks block borders from interval identifiers, and WindowAt and FlattenPeaks stop at those
 * marks. Peaks compares each position with its WindowAt range, whose half width can come from
 * IntervalWindow.
 */
#include "scan/Peaks.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace scan {

Blocks Blocks::Chains(const ivec& intervals) {
    const std::size_t K = intervals.size();
    Blocks b{std::vector<char>(K, 0), std::vector<char>(K, 0)};
    for (std::size_t m = 0; m < K; ++m) {
        // Intervals {3, 3, 4, 7} give first = {1, 0, 0, 1} and last = {0, 0, 1, 1}: the jump from
        // 4 to 7 splits the chain.
        b.first[m] = m == 0 || std::abs(intervals[m] - intervals[m - 1]) > 1;
        b.last[m] = m + 1 == K || std::abs(intervals[m + 1] - intervals[m]) > 1;
    }
    return b;
}

dvec FlattenPeaks(const dvec& F, double crit, const Blocks& blocks, const ivec& positions) {
    dvec out = F;
    const int K = std::min(static_cast<int>(F.size()), blocks.size());
    for (int p : positions) {
        if (p < 0 || p >= K || crit > F[p]) continue;
        int l = p, r = p;
        while (l > 0 && F[l - 1] > crit && !blocks.first[l]) --l;
        while (r < K - 1 && F[r + 1] > crit && !blocks.last[r]) ++r;
        std::fill(out.begin() + l, out.begin() + r + 1, crit);
    }
    return out;
}

int IntervalWindow(double filter_window, double walk_speed, int positions) {
    const double w = std::trunc(filter_window / walk_speed);
    // The negated test also catches NaN, as from 0 / 0, which a plain w <= 0 would let through.
    if (!(w > 0.0)) return 0;
    // The comparison is made in double, before the cast, since converting a value too large for
    // int is undefined.
    return w < positions ? static_cast<int>(w) : std::max(positions, 0);
}

Span WindowAt(const Blocks& blocks, int k, int half_width) {
    // Distances from k, never k -/+ half_width: those overflow for a wide window.
    Span s{k, k};
    while (k - s.start < half_width && s.start > 0 && !blocks.first[s.start]) --s.start;
    while (s.end - k < half_width && s.end < blocks.size() - 1 && !blocks.last[s.end]) ++s.end;
    return s;
}

ivec Peaks(const Profile& profile, bool use_critical, double crit) {
    const bool by_P = !profile.P.empty();
    const int K = static_cast<int>(profile.F.size());
    ivec peaks;
    for (int k = 0; k < K; ++k) {
        if (use_critical) {
            if (by_P ? profile.P[k] > crit : crit > profile.F[k]) continue;
        }
        const Span w = WindowAt(profile.blocks, k, profile.half_width);
        bool peak = true;
        for (int j = w.start; j <= w.end && peak; ++j) {
            if (j == k) continue;
            // The F < 1 condition sits inside the rival loop, so a position alone in its window
            // never meets it.
            peak = by_P ? !(profile.P[j] < profile.P[k]) : !(profile.F[j] > profile.F[k] || profile.F[k] < 1.0);
        }
        if (peak) peaks.push_back(k);
    }
    return peaks;
}

bool StrongNeighbourhood(const dvec& F, int k, double crit) {
    const int n = static_cast<int>(F.size());
    double sum = 0.0;
    int count = 0;
    // At a profile end two values count: F = {4, 2} with crit 3 passes at k = 0, as 6 >= 2 * 3.
    for (int l = std::max(k - 1, 0); l <= std::min(k + 1, n - 1); ++l, ++count) sum += F[static_cast<std::size_t>(l)];
    return count > 0 && sum >= static_cast<double>(count) * crit;
}

}  // namespace scan
