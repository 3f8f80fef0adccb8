/*
 * Cuts a grid of any size into launches the current device accepts, running them one after another
 * with x innermost and each checked before the next begins.
 */
#include "gpu/KernelLaunch.h"

#include <algorithm>
#include <limits>
#include <string>

#include "base/Error.h"

namespace gpu {

void LaunchGrid(LaunchSpec spec, GridBlocks whole, const char* source, int line) {
    constexpr std::size_t kMaxIndex = std::numeric_limits<unsigned>::max();
    // Must come before the narrowing casts below, which would silently wrap a larger count.
    if (whole.x > kMaxIndex || whole.y > kMaxIndex || whole.z > kMaxIndex)
        throw kels::Error("The grid of kernel " + std::string(spec.name) + " has more blocks along a dimension than " +
                          std::to_string(kMaxIndex) + "!");
    DeviceLimits limits;
    check_cuda(backend().Limits(&limits), source, line, "cudaGetDeviceProperties(&prop, device)");
    const auto blocks = [](std::size_t n) { return static_cast<unsigned>(n); };
    // Stays the same for every part; only origin and grid change from launch to launch.
    spec.whole = {blocks(whole.x), blocks(whole.y), blocks(whole.z)};
    // A dimension of no block is launched as it is, so that the device refuses it.
    const std::size_t step_x = std::max<std::size_t>(limits.grid.x, 1), step_y = std::max<std::size_t>(limits.grid.y, 1),
                      step_z = std::max<std::size_t>(limits.grid.z, 1);
    // The lower bound of 1 gives an empty dimension its single pass, with a grid of 0 there.
    for (std::size_t z = 0; z < std::max<std::size_t>(whole.z, 1); z += step_z)
        for (std::size_t y = 0; y < std::max<std::size_t>(whole.y, 1); y += step_y)
            for (std::size_t x = 0; x < std::max<std::size_t>(whole.x, 1); x += step_x) {
                spec.origin = {blocks(x), blocks(y), blocks(z)};
                // The last part takes the remainder: 10 blocks with a limit of 4 run as 4, 4 and 2
                // from origins 0, 4 and 8.
                spec.grid = {blocks(std::min(step_x, whole.x - x)), blocks(std::min(step_y, whole.y - y)),
                             blocks(std::min(step_z, whole.z - z))};
                backend().Launch(spec);
                check_launch(spec.name, source, line);
            }
}

}  // namespace gpu
