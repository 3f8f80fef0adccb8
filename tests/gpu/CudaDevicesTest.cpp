#include "gpu/CudaDevices.h"

#include <gtest/gtest.h>

#include "gpu/Backend.h"
#include "support/CudaDevicesHere.h"
#include "base/BuildFamily.h"

// The count is the machine's: none in the CPU-only build or without a driver (every GPU
// step then runs on the CPU). A second count agrees, so a failed first query leaves no
// error behind.
TEST(CudaDevices, CountsTheDevicesOfTheMachine) {
    const auto here = support::CudaDevicesHere();
    if (!here) GTEST_SKIP() << "CUDA_VISIBLE_DEVICES chooses the devices";
    EXPECT_EQ(gpu::count_devices(), *here);
    EXPECT_EQ(gpu::count_devices(), *here);
}

#ifndef KELS_CPU_ONLY
// The program's back end is the CUDA runtime: it names statuses as the device interface
// does and counts the devices the start-up counts (none on a machine without a driver).
TEST(CudaDevices, RuntimeBackEndNamesAndCounts) {
    gpu::Backend& b = gpu::backend();
    for (gpu::Status s : {0, 1, 2, 3, 9, 35, 100, 101, 209, 700, 719, 12345})
        EXPECT_STREQ(b.ErrorName(s), gpu::KnownErrorName(s)) << s;
    int count = -1;
    const gpu::Status status = b.DeviceCount(&count);
    EXPECT_EQ(count, gpu::count_devices());
    EXPECT_EQ(status == gpu::kSuccess, count > 0);
}
#else
TEST(CudaDevices, CpuOnlyBuildHasNoDevice) {
    int count = -1;
    EXPECT_EQ(gpu::backend().DeviceCount(&count), gpu::kErrorNoDevice);
    EXPECT_EQ(count, 0);
}
#endif
