#pragma once
// Distributions (incomplete beta, F and t P-values, the inverse F), the seeded random
// generators and the false-discovery-rate cut-off.
//
// The random state (shuffle table, last output, cached normal deviate) is process-wide
// and unprotected: one thread at a time draws on it, in the run's order (a Gibbs chain's
// deviates may be drawn ahead on a second thread, block after block). Draws made beside
// the run (a permutation test's) are made on a UniformState of their own, which becomes
// the process-wide state once they are done.

#include <cstddef>
#include <cstdint>

#include "numeric/MatFunc.h"

namespace StatFunc {

// ln Gamma(x) for x > 0 (six-term Lanczos approximation).
double lngamma(double x);

// Continued fraction of the incomplete beta function (modified Lentz, at most 300
// iterations, stops when the odd-step factor is within 1e-8 of 1).
double betacf(double a, double b, double x);

// Upper-tail probability P(F' > F) of the F distribution with df1 (numerator) and df2
// (denominator) degrees of freedom: betai(df2/2, df1/2, df2/(df2 + df1*F)).
// A test with a degree of freedom of 0 or below has P = 1.
double fprob(double df1, double df2, double F);

// Two-sided P-value of a t statistic with df degrees of freedom:
// betai(df/2, 0.5, df/(df + t*t)). A degree of freedom of 0 or below gives P = 1.
double tprob(double df, double t);

// The F value whose upper-tail probability at (df1, df2) is p, found by a step search
// on F that stops when the step falls below 1e-8. A degree of freedom of 0 or below
// gives 0 at once; p <= 0 gives +infinity; p >= 1 throws "Bad x in routine betai!".
double finv(double df1, double df2, double p);

// Uniform deviate in (0, 1): minimal standard generator behind a 32-entry Bays-Durham
// shuffle table (ran1). A seed of 0 or below restarts the generator.
double ran_uniform(int& seed);

// count uniform deviates into out: the same draws, and the same generator state after
// them, as count calls of ran_uniform, in less time.
void ran_uniform_fill(int& seed, double* out, std::size_t count);
// A state of the uniform generator: its shuffle table and last output. A state of 0s
// is one the generator has never drawn on.
struct UniformState {
    int table[32] = {};
    int last = 0;
    bool operator==(const UniformState&) const = default;
};
// The process-wide state, and setting it (while no other thread draws on it).
UniformState uniform_state();
void set_uniform_state(const UniformState& state);
// count draws on the given state, each taken to a place below b as std::size_t(u * b),
// the place a shuffle takes from a draw; the process-wide state is left alone (the same
// draws, and the same state after them, as ran_uniform on the process-wide state when it
// equals the given one).
void ran_uniform_places(UniformState& state, int& seed, std::size_t b, std::uint16_t* out, std::size_t count);
void ran_uniform_places(UniformState& state, int& seed, std::size_t b, std::int32_t* out, std::size_t count);

// Standard normal deviate by the polar method; a negative seed empties the cache.
double ran_gauss(int& seed);
// count normal deviates into out: the same deviates, and the same generator state after
// them (the cached deviate too), as count calls of ran_gauss, in less time.
void ran_gauss_fill(int& seed, double* out, std::size_t count);

// Gamma deviate of shape a > 1 and scale 1 (Cheng and Feast ratio of uniforms); every
// uniform draw restarts the generator from the state the previous draw left.
double ran_gamma(int& seed, double a);

// Chi-square deviate with df > 2 degrees of freedom: 2 * ran_gamma(seed, df/2).
double chidev(int& seed, double df);

// P-value cut-off of the false-discovery-rate rule at level alpha. P is sorted ascending
// in place; q receives the q-values; fdr the estimated false-discovery rate at the
// cut-off. An empty P returns alpha and leaves q and fdr alone.
double fdr_cutoff(dvec& P, dvec& q, double alpha, double& fdr);
// The same cut-off without the q-values, which it never holds (a scan's P-values may
// fill much of the memory).
double fdr_cutoff(dvec& P, double alpha, double& fdr);

// Proportion of true null hypotheses among the P-values, from the cubic spline through
// the estimates at the lambda grid, evaluated at the last grid value; at most 1.
double pi0(const dvec& P, const dvec& lambda);

// Second derivatives y2 of the cubic spline through (x, y); an end slope above 9.9e29
// makes that end natural, any other value clamps the first derivative there.
void spline(const dvec& x, const dvec& y, double yp1, double ypn, dvec& y2);

}  // namespace StatFunc

// Regularized incomplete beta function I_x(a, b) for a, b > 0 and x in [0, 1];
// an x outside [0, 1] throws "Bad x in routine betai!".
double betai(double a, double b, double x);
