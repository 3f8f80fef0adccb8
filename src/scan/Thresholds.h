#pragma once
// Critical values of a scan, free of any engine: from the largest F of every
// permutation, or, without permutations, from the false-discovery-rate cut-off of the
// scan's P-values. Every scan order (positions, intervals, SNPs, pairs, triplets) and
// every selector takes its threshold from here.

#include <string>

#include "numeric/MatFunc.h"

namespace scan {

// The critical F from the N per-permutation maxima at the level: the maxima are
// sorted ascending in place, k = trunc((1 - level) N), and the critical F is the mean
// of the k-th and (k+1)-th smallest. A count too small for the level (k outside
// 1 .. N-1) throws a message that names the smallest count that works.
double PermuCriticalF(dvec& maxima, double level);
// Refuses a count of N permutations too small for the level with PermuCriticalF's
// message, before anything is allocated for them; a count of 0 or below (no
// permutations) passes.
void RequirePermuCount(long long N, double level);
// The smallest permutation count that gives 1 <= k <= N-1 at the level; 0 when no
// count does (a level outside (0, 1), or one so close to 0 that 1 - level rounds to 1).
long long SmallestPermuCount(double level);
// The level as a message prints it (the shortest form, 1e-20 rather than 0.000000).
std::string LevelText(double level);

// A scan's critical P-value and F value.
struct Critical {
    double P = 0.0;
    double F = 0.0;
    // Whether any position passes: false when, without permutations, no q-value of the
    // scan lies below the level (the cut-off then falls back to the smallest P-value).
    bool passes = true;

    // The critical value that declares nothing: P 0, F infinite (a scan without a
    // position passing, a trait that is not mapped).
    static Critical None();
};

// With permutations: the critical F of PermuCriticalF (maxima sorted in place) and
// its upper-tail P at the degrees of freedom.
Critical PermutationCritical(dvec& maxima, double level, double df1, double df2);
// Without permutations: the false-discovery-rate cut-off of the scan's P-values at
// the level (the list keeps its order) and the F whose upper tail it is.
Critical FdrCritical(const dvec& P, double level, double df1, double df2);
// The critical value that declares trait t's QTL (pairs, triplets): PermutationCritical
// of its maxima (maxima[t], sorted in place) when the scan was permuted (permutations >
// 0), FdrCritical of its P-values (P[t]) otherwise. Only the table that is read needs the
// trait's entry. A scan where no q-value passes declares nothing: its critical P-value
// is 0 and its critical F infinite (the cofactor selectors, which take FdrCritical
// itself, keep the fallback to the smallest P-value: a cofactor is background, not a
// claim).
Critical TraitCritical(int permutations, dmat& maxima, const dmat& P, int t, double level, double df1, double df2);

}  // namespace scan
