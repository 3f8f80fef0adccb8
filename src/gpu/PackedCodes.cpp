/*
 * Turns doubles into 4-bit design codes, two to a byte; PackCode and Packable share one range
 * test, so Packable accepts exactly the values PackCode does not throw on.
 */
#include "gpu/PackedCodes.h"

#include <cmath>
#include <sstream>
#include <string>

#include "base/Error.h"

namespace gpu {

namespace {
// x in quarters, as the device sees it (single precision).
float Quarters(double x) { return static_cast<float>(x) * 4.0f; }
// A NaN fails the comparisons and so is refused.
bool InRange(float quarters) { return quarters >= -4.0f && quarters <= 11.0f && quarters == std::trunc(quarters); }
}  // namespace

unsigned char PackCode(double x) {
    const float quarters = Quarters(x);
    if (!InRange(quarters)) {
        std::ostringstream msg;
        msg << "Genotype code " << x << " cannot be packed for the GPU!";
        throw kels::Error(msg.str());
    }
    return static_cast<unsigned char>(static_cast<int>(quarters) + 4);
}

bool Packable(const double* values, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
        if (!InRange(Quarters(values[i]))) return false;
    return true;
}

void PackColumn(const double* values, std::size_t n, unsigned char* out) {
    // The values 0 and 1 have codes 4 and 8 and give the byte 0x48; i + 1 < n also holds for n =
    // 0, where n - 1 would wrap.
    for (std::size_t i = 0; i + 1 < n; i += 2)
        out[i / 2] = static_cast<unsigned char>(PackCode(values[i]) << 4 | PackCode(values[i + 1]));
    if (n % 2) out[n / 2] = static_cast<unsigned char>(PackCode(values[n - 1]) << 4 | 4);
}

}  // namespace gpu
