#pragma once
// What a kernel launch is, for both device back ends. A kernel's body is a function of
// an explicit thread context (block index, thread index, block and grid size), so the
// same body runs on a CUDA device (called from a thin __global__ wrapper) and on the
// host (called by the emulated device for every block and thread). A kernel with a
// barrier is two phase functions: the device runs them separated by __syncthreads(),
// the emulated device runs the first phase of every thread of a block before the second.
//
// A grid larger than the device takes in one launch is run in parts (LaunchGrid in
// KernelLaunch.h); each part tells its kernel where it lies in the whole grid, so a body
// sees the block index and grid size of the whole grid however it was split.
//
// This header is compiled by the host compiler and by nvcc; it keeps to C++17.

#include <cstddef>

#if defined(__CUDACC__)
#define KELS_HD __host__ __device__
#else
#define KELS_HD
#endif

namespace gpu {

struct Dim3 {
    unsigned x = 1, y = 1, z = 1;
};

// Where one launch lies in a grid run in parts: the whole grid's index of its first block,
// and the whole grid.
struct GridPart {
    Dim3 origin{0, 0, 0};
    Dim3 whole;
};

struct ThreadCtx {
    Dim3 block;       // blockIdx in the whole grid
    Dim3 thread;      // threadIdx
    Dim3 block_dim;   // blockDim
    Dim3 grid_dim;    // gridDim of the whole grid

    // Global index along x: blockIdx.x * blockDim.x + threadIdx.x.
    KELS_HD std::size_t global_x() const {
        return static_cast<std::size_t>(block.x) * block_dim.x + thread.x;
    }
#if defined(__CUDACC__)
    static __device__ ThreadCtx here(const GridPart& part) {
        ThreadCtx c;
        c.block = {part.origin.x + blockIdx.x, part.origin.y + blockIdx.y, part.origin.z + blockIdx.z};
        c.thread = {threadIdx.x, threadIdx.y, threadIdx.z};
        c.block_dim = {blockDim.x, blockDim.y, blockDim.z};
        c.grid_dim = part.whole;
        return c;
    }
#endif
};

// One phase of a kernel on the host: the kernel's arguments, the thread and the block's
// shared memory.
using HostPhase = void (*)(const void* args, const ThreadCtx& ctx, unsigned char* shared);
// Starts the kernel on the calling thread's current CUDA device (asynchronously, like
// <<<grid, block, shared>>>); the launch status is read with the back end's last error.
using DeviceEntry = void (*)(Dim3 grid, Dim3 block, std::size_t shared_bytes, const void* args, GridPart part);

struct LaunchSpec {
    const char* name = "";                // the kernel's name, for reports
    Dim3 grid, block;                     // this launch's blocks and threads
    // A part of a larger grid: its first block's index there and the whole grid (whole
    // left at 0 blocks: the launch is the whole grid).
    Dim3 origin{0, 0, 0}, whole{0, 0, 0};
    std::size_t shared_bytes = 0;         // dynamic shared memory of a block
    std::size_t static_shared_bytes = 0;  // the kernel's own shared arrays (host phases get both)
    const void* args = nullptr;           // the kernel's argument block
    HostPhase phases[2] = {nullptr, nullptr};  // second phase only for kernels with a barrier
    DeviceEntry device = nullptr;         // null in builds without device code

    GridPart Part() const { return {origin, whole.x == 0 ? grid : whole}; }
};

// A device's launch limits as its properties give them (the runtime's maxThreadsPerBlock,
// maxThreadsDim, maxGridSize and sharedMemPerBlock). The defaults are those of every
// current NVIDIA device; the emulated device reports and enforces them unless told others.
struct DeviceLimits {
    unsigned threads_per_block = 1024;
    Dim3 block{1024, 1024, 64};
    Dim3 grid{2147483647u, 65535, 65535};
    std::size_t shared_bytes = 48 * 1024;
};

}  // namespace gpu
