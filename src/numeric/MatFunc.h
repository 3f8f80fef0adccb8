#pragma once
// Dense vector and matrix helpers shared by the population data, the mixed models,
// the F tests and the engines.

// Two doubles are equal when they differ by less than the machine epsilon
// (an absolute tolerance, not a relative one).
bool is_equal(double a, double b);
