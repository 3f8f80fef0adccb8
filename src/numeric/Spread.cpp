#include "numeric/Spread.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace {
// A centred sum of squares within this many times the rounding of the values
// themselves (n values of (DBL_EPSILON max|y|)^2) is no spread at all: the values
// differ only in their last bits. The bound follows the values' rounding, not their
// distance from zero, so values 1e8 + 0.5 and 1e8 - 0.5 do vary.
constexpr double kNoSpreadRoundings = 64.0;
}  // namespace

double Spread::sd() const { return varies ? std::sqrt(css / static_cast<double>(n - 1)) : 0.0; }

Spread SpreadOf(const dvec& y) {
    Spread s;
    s.n = y.size();
    if (y.empty()) return s;
    for (double v : y) {
        s.mean += v;
        s.sum_sq += v * v;
    }
    s.mean /= static_cast<double>(y.size());
    // The mean carries the rounding of its sum, which grows with the number of values
    // (300 copies of 5.765 give a mean 39 units of the last place off): the deviations'
    // own sum measures that offset, and taking its share out of the centred sum of
    // squares leaves the spread of the values alone (the corrected two-pass formula).
    double largest = 0.0, deviations = 0.0;
    for (double v : y) {
        const double d = v - s.mean;
        s.css += d * d;
        deviations += d;
        largest = std::max(largest, std::fabs(v));
    }
    s.css = std::max(0.0, s.css - deviations * deviations / static_cast<double>(y.size()));
    const double rounding = DBL_EPSILON * largest;
    s.varies = y.size() > 1 && std::isfinite(s.css) &&
               s.css > kNoSpreadRoundings * static_cast<double>(y.size()) * rounding * rounding;
    return s;
}
