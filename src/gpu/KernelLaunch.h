#pragma once
// Host side of kernel launches through the process's back end. A grid is given whole, in
// blocks along each dimension; where it is larger than the current device takes in one
// launch (its properties' maxGridSize), it runs in parts of at most that many blocks a
// dimension, one launch each, every part telling its kernel where it lies in the whole
// grid, so a kernel computes the same whether its grid was split or not. Every launch
// is followed by the launch check (a failed launch or kernel ends the process naming the
// kernel).

#include <cstddef>

#include "gpu/Backend.h"
#include "gpu/CudaCheck.h"
#include "gpu/FtestKernels.h"
#include "gpu/Launch.h"

namespace gpu {

// Blocks along each dimension of a whole grid.
struct GridBlocks {
    std::size_t x = 1, y = 1, z = 1;
};

// Runs the kernel of spec (its block, shared memory, arguments and bodies) over the
// whole grid, in as many launches as the current device's grid limits need; source and
// line name the launches in the error report. A dimension of more blocks than a block
// index can count (2^32 - 1) throws.
void LaunchGrid(LaunchSpec spec, GridBlocks whole, const char* source, int line);

// The host body of a kernel K: K's call operator for one thread.
template <class K>
void HostBody(const void* args, const ThreadCtx& c, unsigned char*) {
    (*static_cast<const K*>(args))(c);
}

// Launches kernel k on blocks blocks of THREADS_PER_BLOCK threads and checks it.
template <class K>
void Launch1D(const char* name, DeviceEntry entry, std::size_t blocks, const K& k, const char* source, int line) {
    LaunchSpec s;
    s.name = name;
    s.block = {kThreadsPerBlock, 1, 1};
    s.args = &k;
    s.phases[0] = &HostBody<K>;
    s.device = entry;
    LaunchGrid(s, {blocks, 1, 1}, source, line);
}

}  // namespace gpu
