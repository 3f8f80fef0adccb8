// The device side of the F-test kernels: each __global__ function only hands its
// thread context to the kernel's body in FtestKernels.h; a transposition runs its two
// phases around a barrier.
#include "gpu/FtestKernels.h"

#include "gpu/DeviceStart.cuh"

namespace gpu {

namespace {

template <class E>
__device__ void TransposeOnDevice(const Transpose<E>& k, const GridPart& part) {
    __shared__ E tile[kTile * kTile];
    const ThreadCtx c = ThreadCtx::here(part);
    k.Load(c, reinterpret_cast<unsigned char*>(tile));
    __syncthreads();
    k.Store(c, reinterpret_cast<unsigned char*>(tile));
}

}  // namespace

__global__ void ker_transpose(Transpose<float> k, GridPart part) { TransposeOnDevice(k, part); }
__global__ void ker_transpose_bit(Transpose<unsigned char> k, GridPart part) { TransposeOnDevice(k, part); }
__global__ void d_MatMul_bit(MatMulBit k, GridPart part) { k(ThreadCtx::here(part)); }
__global__ void ker_SVDCMP(Svdcmp k, GridPart part) { k(ThreadCtx::here(part)); }
__global__ void ker_psudoInversion_(PseudoInverse k, GridPart part) { k(ThreadCtx::here(part)); }
__global__ void Fval_kernel_bit(FvalBit k, GridPart part) { k(ThreadCtx::here(part)); }

const KernelEntries& DeviceKernels() {
    static const KernelEntries entries{
        Start<Transpose<float>, ker_transpose>,
        Start<Transpose<unsigned char>, ker_transpose_bit>,
        Start<MatMulBit, d_MatMul_bit>,
        Start<Svdcmp, ker_SVDCMP>,
        Start<PseudoInverse, ker_psudoInversion_>,
        Start<FvalBit, Fval_kernel_bit>,
    };
    return entries;
}

}  // namespace gpu
