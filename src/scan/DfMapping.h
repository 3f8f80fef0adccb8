#pragma once
// F values of tests with different degrees of freedom made comparable. A locus can enter
// a scan with fewer columns than others (founders merged where its markers cannot tell
// them apart, a marker that shares alleles, a background with more cofactors), and an F
// of one degree of freedom is not the F of three: critical values, peaks, support ranges
// and merging compare P-values instead. Each F is replaced by the F whose upper-tail P
// at the scan's reference degrees of freedom (those of a test with the most columns
// entering) is the same; the comparison runs on log P, so P-values far below the
// smallest double stay finite and in order. A test at the reference keeps its F.

#include <array>
#include <map>

#include "numeric/MatFunc.h"

namespace scan {

// log P(F' > F) of the F distribution with (df1, df2) degrees of freedom: 0 for F of 0
// or below, -infinity for an infinite F.
double LogFUpperTail(double F, double df1, double df2);

// The F at (ref1, ref2) whose upper-tail P is that of F at (df1, df2); F itself at the
// reference, for a degree of freedom of 0 or below, and for F of 0 or below or infinite.
double OnReferenceDF(double F, double df1, double df2, double ref1, double ref2);

// A test's degrees of freedom.
using DF = std::array<double, 2>;

// The permutation maxima of a scan kept per degrees of freedom of its tests, to be put
// on the reference once the scan knows it. The mapping keeps the order of F within one
// pair of degrees of freedom, so the maximum of each pair's mapped values is the mapped
// maximum.
class DfMaxima {
public:
    // Raises the maxima of the test's degrees of freedom: values[1 + r] is the F of
    // permutation r (values[0] the observed F, not read), N permutations.
    void Offer(const DF& df, const dvec& values, int N);
    // Takes another's maxima in (a thread's).
    void Merge(const DfMaxima& other);
    // Per permutation the largest F of every test on the reference degrees of freedom;
    // N zeros when no test ran.
    dvec OnReference(const DF& ref, int N) const;
    // Per permutation the largest F of every test, each on its own degrees of freedom.
    dvec Largest(int N) const;

private:
    dvec Mapped(int N, const DF* ref) const;
    std::map<DF, dvec> _by_df;
};

}  // namespace scan
