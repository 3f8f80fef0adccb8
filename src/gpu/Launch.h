#pragma once
// What a kernel launch is, for both device back ends. A kernel's body is a function of
// an explicit thread context (block index, thread index, block and grid size), so the
// same body runs on a CUDA device (called from a thin __global__ wrapper) and on the
// host (called by the emulated device for every block and thread). A kernel with a
// barrier is two phase functions: the device runs them separated by __syncthreads(),
// the emulated device runs the first phase of every thread of a block before the second.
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

struct ThreadCtx {
    Dim3 block;       // blockIdx
    Dim3 thread;      // threadIdx
    Dim3 block_dim;   // blockDim
    Dim3 grid_dim;    // gridDim

    // Global index along x: blockIdx.x * blockDim.x + threadIdx.x.
    KELS_HD std::size_t global_x() const {
        return static_cast<std::size_t>(block.x) * block_dim.x + thread.x;
    }
#if defined(__CUDACC__)
    static __device__ ThreadCtx here() {
        ThreadCtx c;
        c.block = {blockIdx.x, blockIdx.y, blockIdx.z};
        c.thread = {threadIdx.x, threadIdx.y, threadIdx.z};
        c.block_dim = {blockDim.x, blockDim.y, blockDim.z};
        c.grid_dim = {gridDim.x, gridDim.y, gridDim.z};
        return c;
    }
#endif
};

// One phase of a kernel on the host: the kernel's arguments, the thread and the block's
// shared memory.
using HostPhase = void (*)(const void* args, const ThreadCtx& ctx, unsigned char* shared);
// Starts the kernel on the calling thread's current CUDA device (asynchronously, like
// <<<grid, block, shared>>>); the launch status is read with the back end's last error.
using DeviceEntry = void (*)(Dim3 grid, Dim3 block, std::size_t shared_bytes, const void* args);

struct LaunchSpec {
    const char* name = "";                // the kernel's name, for reports
    Dim3 grid, block;
    std::size_t shared_bytes = 0;         // dynamic shared memory of a block
    std::size_t static_shared_bytes = 0;  // the kernel's own shared arrays (host phases get both)
    const void* args = nullptr;           // the kernel's argument block
    HostPhase phases[2] = {nullptr, nullptr};  // second phase only for kernels with a barrier
    DeviceEntry device = nullptr;         // null in builds without device code
};

// The device's limits that every launch is checked against.
inline constexpr unsigned kMaxThreadsPerBlock = 1024;
inline constexpr unsigned kMaxBlockDimZ = 64;
inline constexpr unsigned kMaxGridX = 2147483647u;
inline constexpr unsigned kMaxGridYZ = 65535;
inline constexpr std::size_t kMaxSharedBytes = 48 * 1024;

}  // namespace gpu
