#include "mixed/effect_test.h"
#include "numeric/StatFunc.h"

#include <cfloat>
#include <cmath>

namespace {
// The t value reported for a non-zero estimate whose standard error vanishes.
constexpr double kCertainT = 103.56;
}  // namespace

EffectTest test_effect(double estimate, double se, double t_num, double df) {
    if (std::fabs(estimate) < DBL_EPSILON) return {0.0, 0.0, 1.0};
    const double t = se < DBL_EPSILON ? kCertainT : t_num / se;
    return {se, t, StatFunc::tprob(df, t)};
}
