#pragma once
// How many CUDA devices this process can use. A failed count (no driver, no
// device, CPU-only build) means no device: the GPU steps then run on the CPU.
namespace gpu {
int count_devices();
// The compute capability of device 0; false when it cannot be asked.
bool device0_capability(int& major, int& minor);
}

// The number of usable CUDA devices found at start-up; with 0 the GPU steps run on the CPU.
extern int g_CudaDeviceCount;
