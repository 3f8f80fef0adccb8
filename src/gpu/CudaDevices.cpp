#include "gpu/CudaDevices.h"

namespace gpu {
int count_devices() { return 0; }
}
