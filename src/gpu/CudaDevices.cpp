/*
 * Reports no device whatever the machine has, without asking any driver.
 */
#include "gpu/CudaDevices.h"

int g_CudaDeviceCount = 0;

namespace gpu {
int count_devices() { return 0; }
bool device0_capability(int&, int&) { return false; }
}
