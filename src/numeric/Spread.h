#pragma once
// The spread of a list of values (a trait's observations): mean, centred and raw sums
// of squares, and whether the values vary at all, that is whether the centred sum of
// squares is more than the values' own rounding can make. Values equal up to their
// last bits (a constant trait, 0.1 + 0.2 beside 0.3) do not vary.

#include "numeric/MatFunc.h"

struct Spread {
    std::size_t n = 0;
    double mean = 0.0;
    double css = 0.0;     // sum of (y - mean)^2
    double sum_sq = 0.0;  // sum of y^2
    bool varies = false;

    // The sample standard deviation (n - 1 divisor); 0 when the values do not vary.
    double sd() const;
};

Spread SpreadOf(const dvec& y);
