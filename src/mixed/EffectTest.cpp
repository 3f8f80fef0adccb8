#include "mixed/EffectTest.h"
#include "numeric/StatFunc.h"

#include <cfloat>
#include <cmath>

namespace {
// A standard error this small against its estimate is rounding noise: refits that
// agree to their last digits, or a variance that vanished.
constexpr double kRoundingSpread = 1e-12;
}  // namespace

EffectTest test_effect(double estimate, double se, double t_num, double df) {
    const double size = std::fabs(estimate);
    if (size < DBL_EPSILON) return {0.0, 0.0, 1.0};
    // A vanishing standard error says nothing about the estimate's uncertainty (all
    // refits agree because the effect was shrunk to a fixed value, or the model has no
    // error left): the estimate is not taken as significant.
    if (se < DBL_EPSILON || se < kRoundingSpread * size) return {se, 0.0, 1.0};
    const double t = t_num / se;
    return {se, t, StatFunc::tprob(df, t)};
}
