#pragma once
// How many CUDA devices this process can use. A failed count (no driver, no
// device, CPU-only build) means no device: the GPU steps then run on the CPU.
namespace gpu {
int count_devices();
}
