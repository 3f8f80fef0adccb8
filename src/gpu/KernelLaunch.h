#pragma once
// Host side of a one-dimensional kernel launch: one thread per item, blocks of
// THREADS_PER_BLOCK, through the process's back end, followed by the launch check
// (a failed launch or kernel ends the process naming the kernel).

#include <algorithm>
#include <cstddef>

#include "gpu/Backend.h"
#include "gpu/CudaCheck.h"
#include "gpu/FtestKernels.h"
#include "gpu/Launch.h"

namespace gpu {

// The host body of a kernel K: K's call operator for one thread.
template <class K>
void HostBody(const void* args, const ThreadCtx& c, unsigned char*) {
    (*static_cast<const K*>(args))(c);
}

inline unsigned GridSize(std::size_t blocks) {
    return static_cast<unsigned>(std::min<std::size_t>(blocks, 0xFFFFFFFFu));
}

// Launches kernel k on blocks blocks of THREADS_PER_BLOCK threads and checks it; source
// and line name the launch in the error report.
template <class K>
void Launch1D(const char* name, DeviceEntry entry, std::size_t blocks, const K& k, const char* source, int line) {
    LaunchSpec s;
    s.name = name;
    s.grid = {GridSize(blocks), 1, 1};
    s.block = {kThreadsPerBlock, 1, 1};
    s.args = &k;
    s.phases[0] = &HostBody<K>;
    s.device = entry;
    backend().Launch(s);
    check_launch(name, source, line);
}

}  // namespace gpu
