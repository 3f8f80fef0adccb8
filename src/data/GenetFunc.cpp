/*
 * Turns map distances into recombination fractions; r picks the formula by number and throws for a
 * code other than 0, 1 or 2.
 */
#include "data/GenetFunc.h"

#include <cmath>

#include "base/Error.h"

namespace GenetFunc {

double haldance(double d) {
    if (d < 0) throw kels::Error("Illegal distance value! GenetFunc::haldance");
    // Dividing by 100 turns centimorgans into Morgans: 50 cM gives (1 - exp(-1)) / 2, about 0.316.
    return (1.0 - std::exp(-2.0 * d / 100.0)) / 2.0;
}

double haldance_wadington(double d) {
    if (d < 0) throw kels::Error("Illegal distance value! GenetFunc::haldance_wadington");
    const double h = haldance(d);
    return 2.0 * h / (1.0 + 2.0 * h);
}

double kosambi(double d) {
    // Beyond 1000 cM the ratio is 0.5 to the last bit; exp would overflow to inf/inf.
    if (std::fabs(d) > 1000.0) return std::copysign(0.5, d);
    const double e = std::exp(2.0 * d / 100.0);
    // This is tanh written with e and 1/e, then halved: 50 cM gives about 0.381.
    return (e - 1.0 / e) / 2.0 / (1.0 / e + e);
}

double r(double d, int map_func) {
    switch (map_func) {
        case 0: return haldance(d);
        case 1: return haldance_wadington(d);
        case 2: return kosambi(d);
        default: throw kels::Error("Illegal map GenetFunc! GenetFunc::r");
    }
}

}  // namespace GenetFunc
