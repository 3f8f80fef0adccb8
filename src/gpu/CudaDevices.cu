#include "gpu/CudaDevices.h"

#include <cuda_runtime.h>

int g_CudaDeviceCount = 0;

namespace gpu {
int count_devices() {
    int n = 0;
    if (cudaGetDeviceCount(&n) != cudaSuccess) {
        cudaGetLastError();  // clear the sticky error of a missing driver
        return 0;
    }
    return n;
}
}  // namespace gpu
