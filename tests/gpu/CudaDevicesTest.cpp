#include "gpu/CudaDevices.h"

#include <gtest/gtest.h>

// Whatever the build and the machine, counting devices never fails the process.
TEST(CudaDevices, CountIsNeverNegative) { EXPECT_GE(gpu::count_devices(), 0); }
