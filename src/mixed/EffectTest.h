#pragma once
// The t test that every estimate of the mixed model receives, whichever way its
// standard error was found (least squares, jackknife or Gibbs sampling).

struct EffectTest {
    double se;  // standard error as reported
    double t;   // t value
    double p;   // two-sided P-value
};

// An estimate below DBL_EPSILON in magnitude (0 included) reports standard error 0,
// t 0 and P 1. A standard error below DBL_EPSILON or below 1e-12 of the estimate (a
// spread at the level of rounding) gives t 0 and P 1: an effect without a measurable
// standard error is never significant. Otherwise t = t_num / se and P is the two-sided
// P-value of Student's t with df degrees of freedom (1 when df <= 0).
EffectTest test_effect(double estimate, double se, double t_num, double df);
