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

bool device0_capability(int& major, int& minor) {
    cudaDeviceProp prop{};
    if (cudaGetDeviceProperties(&prop, 0) != cudaSuccess) {
        cudaGetLastError();
        return false;
    }
    major = prop.major;
    minor = prop.minor;
    return true;
}
}  // namespace gpu
