// The builds without the device step of forward selection have no device code for its
// kernels (the emulated device still runs their host bodies).
#include "gpu/SelectKernels.h"

namespace gpu {

const SelectKernelEntries& DeviceSelectKernels() {
    static const SelectKernelEntries none{};
    return none;
}

bool ForwardOnDevice() { return false; }

}  // namespace gpu
