// The CPU-only build has no device: its back end is an emulated device with none, so
// every device call fails with "no device" (nothing in that build makes one).
#include <memory>

#include "gpu/EmulatedBackend.h"

namespace gpu {

std::shared_ptr<Backend> MakeDefaultBackend() { return std::make_shared<EmulatedBackend>(0, 0); }

}  // namespace gpu

#include "gpu/FtestKernels.h"

namespace gpu {

const KernelEntries& DeviceKernels() {
    static const KernelEntries none{};
    return none;
}

}  // namespace gpu
