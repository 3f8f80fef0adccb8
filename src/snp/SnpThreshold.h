#pragma once
// Critical values and peaks of a one-dimensional scan profile, free of any engine.

#include <string>

#include "numeric/MatFunc.h"

namespace snp_threshold {

// The critical F from the N per-permutation maxima at the level: the maxima are
// sorted ascending in place, k = trunc((1 - level) N), and the critical F is the mean
// of the k-th and (k+1)-th smallest. A count too small for the level (k outside
// 1 .. N-1) throws a message that names the smallest count that works.
double PermuCriticalF(dvec& maxima, double level);
// The smallest permutation count that gives 1 <= k <= N-1 at the level; 0 when no
// count does (a level outside (0, 1)).
int SmallestPermuCount(double level);

// A scan profile: F of every position, P of every position (empty when the scan
// had permutations) and whether the position's SNP is the first or last of its
// chromosome.
struct Profile {
    const dvec& F;
    const dvec& P;
    const std::vector<char>& first;
    const std::vector<char>& last;
};

// Peaks: positions with no better neighbour within five positions to each side on
// the same chromosome. With a P profile "better" is a smaller P, otherwise a larger F,
// and a peak with F < 1 is none unless alone in its window. With use_critical a
// position must also pass the critical value (P <= crit with P, F >= crit without).
ivec Peaks(const Profile& profile, bool use_critical, double crit);

}  // namespace snp_threshold
