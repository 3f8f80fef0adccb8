/*
 * Checks the text for the time used and, in GPU builds, the count of usable CUDA devices.
 */
#include "driver/Driver.h"

#include <gtest/gtest.h>

#include "support/CudaDevicesHere.h"
#include "base/BuildFamily.h"

namespace {

// Hours don't roll over into days: 90061 = 25 * 3600 + 60 + 1 gives 25:1:1.
TEST(TimeUsed, HoursMinutesSecondsWithoutLeadingZeros) {
    EXPECT_EQ(time_used(307), "Time used: 0:5:7");
    EXPECT_EQ(time_used(3725), "Time used: 1:2:5");
    EXPECT_EQ(time_used(0), "Time used: 0:0:0");
    EXPECT_EQ(time_used(90061), "Time used: 25:1:1");
}

#ifndef KELS_CPU_ONLY
// Only the pair 9999, 9999 rules the devices out: 9999 with 0 still counts one. A negative count
// becomes 0.
TEST(CudaDevices, EmulationDeviceAndFailedCountsMeanNone) {
    EXPECT_EQ(usable_cuda_devices(2, 8, 0), 2);
    EXPECT_EQ(usable_cuda_devices(3, 9999, 9999), 0);
    EXPECT_EQ(usable_cuda_devices(1, 9999, 0), 1);
    EXPECT_EQ(usable_cuda_devices(0, 8, 0), 0);
    EXPECT_EQ(usable_cuda_devices(-1, 8, 0), 0);
}

// Start-up finds the machine's devices (none without a driver).
TEST(CudaDevices, StartUpCountsTheDevicesOfTheMachine) {
    const auto here = support::CudaDevicesHere();
    if (!here) GTEST_SKIP() << "CUDA_VISIBLE_DEVICES chooses the devices";
    EXPECT_EQ(cuda_device_count(), *here);
}
#endif

}  // namespace
