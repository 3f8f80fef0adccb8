#pragma once
// Device code only: the entry that starts kernel Kernel with its argument block K on the
// calling thread's current device (a DeviceEntry, see Launch.h); the kernel is told
// where the launch lies in the whole grid.
#include "gpu/Launch.h"

namespace gpu {

template <class K, void (*Kernel)(K, GridPart)>
void Start(Dim3 grid, Dim3 block, std::size_t shared_bytes, const void* args, GridPart part) {
    Kernel<<<dim3(grid.x, grid.y, grid.z), dim3(block.x, block.y, block.z), shared_bytes>>>(
        *static_cast<const K*>(args), part);
}

}  // namespace gpu
