// The device side of the selection kernels: each __global__ function only hands its
// thread context to the kernel's body in SelectKernels.h.
#include "gpu/SelectKernels.h"

#include "gpu/DeviceStart.cuh"

namespace gpu {

__global__ void d_MatMul_slct(MatMulSlct k, GridPart part) { k(ThreadCtx::here(part)); }
__global__ void ker_SVDCMP_slct(SvdcmpSlct k, GridPart part) { k(ThreadCtx::here(part)); }
__global__ void ker_psudoInversion_slct(PseudoInverseSlct k, GridPart part) { k(ThreadCtx::here(part)); }

const SelectKernelEntries& DeviceSelectKernels() {
    static const SelectKernelEntries entries{
        Start<MatMulSlct, d_MatMul_slct>,
        Start<SvdcmpSlct, ker_SVDCMP_slct>,
        Start<PseudoInverseSlct, ker_psudoInversion_slct>,
    };
    return entries;
}

bool ForwardOnDevice() { return true; }

}  // namespace gpu
