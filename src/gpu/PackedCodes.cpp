#include "gpu/PackedCodes.h"

#include <cmath>
#include <sstream>
#include <string>

namespace gpu {

unsigned char PackCode(double x) {
    const float quarters = static_cast<float>(x) * 4.0f;
    if (!(quarters >= -4.0f && quarters <= 11.0f) || quarters != std::trunc(quarters)) {
        std::ostringstream msg;
        msg << "Genotype code " << x << " cannot be packed for the GPU!";
        throw msg.str();
    }
    return static_cast<unsigned char>(static_cast<int>(quarters) + 4);
}

void PackColumn(const double* values, std::size_t n, unsigned char* out) {
    for (std::size_t i = 0; i + 1 < n; i += 2)
        out[i / 2] = static_cast<unsigned char>(PackCode(values[i]) << 4 | PackCode(values[i + 1]));
    if (n % 2) out[n / 2] = static_cast<unsigned char>(PackCode(values[n - 1]) << 4 | 4);
}

}  // namespace gpu
