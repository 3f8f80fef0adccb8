// Forward selection's device step (GPU builds) on emulated devices: where the steps run
// (more than 100 candidates of a single trait, forward only, full GPU build only), the
// device with the most free memory chosen and left current, the same model as the host
// step when the P-values are far from the level (also for a trait whose mean dwarfs its
// effects), and a failed kernel ending the run.
#include "base/BuildFamily.h"
#ifndef KELS_CPU_ONLY

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "ftest/FtestData.h"
#include "ftest/Hend3_ST.h"
#include "ftest/Hend3_ST_MV.h"
#include "gpu/CudaDevices.h"
#include "gpu/EmulatedDevice.h"
#include "gpu/SelectKernels.h"
#include "support/KeepGlobals.h"

using ftest_test::Lcg;
using ftest_test::Ones;
using gpu_test::EmulatedDevice;

namespace {

const bool kDeviceStep = gpu::ForwardOnDevice();

// k candidates of one column, the trait made of three of them (at positions 5, 40 and
// 77 when there are so many; of every one when every) on a mean of mean.
struct Candidates {
    dvec y;
    std::vector<dmat> c;
    Candidates(int k, double mean, bool every = false, std::uint64_t seed = 9) {
        const std::size_t n = 160;
        Lcg g(seed);
        for (int i = 0; i < k; ++i) c.push_back({g.Codes(n)});
        y.assign(n, mean);
        const struct {
            int at;
            double effect;
        } planted[] = {{5, 1.0}, {40, -0.8}, {77, 0.6}};
        for (const auto& p : planted)
            if (p.at < k)
                for (std::size_t i = 0; i < n; ++i) y[i] += p.effect * c[static_cast<std::size_t>(p.at)][0][i];
        if (every)
            for (const dmat& col : c)
                for (std::size_t i = 0; i < n; ++i) y[i] += col[0][i];
        for (double& v : y) v += g.Normal();
    }
};

struct Outcome {
    std::vector<int> selected;
    int device_steps = 0;
    std::string out;
};

// A selection with devices emulated devices (0: none counted) by the method, on a
// single-trait object or on a trait-group object of the trait twice.
Outcome Select(const Candidates& s, int devices, int method = 0, bool group = false,
           const std::function<void(gpu::EmulatedBackend&)>& prepare = {}) {
    support::KeepGlobals<int> keep{g_CudaDeviceCount};
    EmulatedDevice dev(std::max(devices, 1));
    if (prepare) prepare(*dev);
    g_CudaDeviceCount = devices;
    const double level = 1.0 - std::pow(0.95, 1.0 / static_cast<double>(s.c.size()));
    Outcome r;
    testing::internal::CaptureStdout();
    if (group) {
        auto t = ftest_test::Make<Hend3_ST_MV>(dmat{s.y, s.y}, {{Ones(s.y.size())}});
        r.selected = t->ModelSlct(s.c, level, level, method);
    } else {
        auto t = ftest_test::Make<Hend3_ST>(s.y, {{Ones(s.y.size())}});
        r.selected = t->ModelSlct(s.c, level, level, method);
    }
    r.out = testing::internal::GetCapturedStdout();
    r.device_steps =
        static_cast<int>(std::count(dev->Launches().begin(), dev->Launches().end(), std::string("d_MatMul_slct")));
    return r;
}

int ProgressLines(const std::string& out) {
    int lines = 0;
    for (std::size_t at = 0; (at = out.find("Selected:", at)) != std::string::npos; ++at) ++lines;
    return lines;
}

TEST(ForwardOnDevice, WhereTheStepsRun) {
    const struct {
        const char* name;
        int k, method;
        bool group, device;
    } cases[] = {
        {"100 candidates on the host", 100, 0, false, false},
        {"101 candidates on the device", 101, 0, false, kDeviceStep},
        {"backward elimination on the host", 101, 1, false, false},
        {"stepwise selection on the host", 101, 2, false, false},
        {"a trait group on the host", 150, 0, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // backward elimination keeps every candidate in one step
        const Candidates s(c.k, 0.0, c.method == 1);
        const Outcome r = Select(s, 1, c.method, c.group);
        if (c.device) {
            // every step, the last one (nothing entered) included
            EXPECT_EQ(r.device_steps, ProgressLines(r.out));
            EXPECT_GT(r.device_steps, 1);
        } else {
            EXPECT_EQ(r.device_steps, 0);
        }
        EXPECT_EQ(r.out.find("Device 0 is selected.") != std::string::npos, c.device) << r.out;
    }
    // without a device counted the full build selects on the host too
    EXPECT_EQ(Select(Candidates(101, 0.0), 0).device_steps, 0);
}

TEST(ForwardOnDevice, SameModelAsTheHostStepWhenPValuesAreFarFromTheLevel) {
    for (double mean : {0.0, 1000.0}) {
        SCOPED_TRACE("trait mean " + std::to_string(mean));
        const Candidates s(120, mean);
        const Outcome host = Select(s, 0), device = Select(s, 1);
        EXPECT_EQ(host.selected, (std::vector<int>{5, 40, 77}));
        EXPECT_EQ(device.selected, host.selected);
        EXPECT_EQ(device.device_steps, kDeviceStep ? 4 : 0);
    }
}

TEST(ForwardOnDevice, DeviceWithMostFreeMemoryIsChosenAndStaysCurrent) {
    constexpr std::size_t GiB = std::size_t{1} << 30;
    const struct {
        const char* name;
        std::size_t memory[3];
        int fail_query;  // the device whose free-memory query fails, or -1
        int chosen;
        const char* line;
    } cases[] = {
        {"most free memory", {GiB, 3 * GiB, 2 * GiB}, -1, 1, "Device 1 is selected. Its free memory space is  3072.00 MB.\n"},
        {"ties to the lowest number", {GiB, 3 * GiB, 3 * GiB}, -1, 1, "Device 1 is selected. Its free memory space is  3072.00 MB.\n"},
        {"all equal", {GiB, GiB, GiB}, -1, 0, "Device 0 is selected. Its free memory space is  1024.00 MB.\n"},
        {"a failed query skips the device", {GiB, 2 * GiB, 3 * GiB}, 2, 1,
         "cudaMemGetInfo failed!(status=1)Device 1 is selected. Its free memory space is  2048.00 MB.\n"},
    };
    support::KeepGlobals<int> keep{g_CudaDeviceCount};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EmulatedDevice dev(3);
        for (int d = 0; d < 3; ++d) dev->SetMemory(d, c.memory[d]);
        if (c.fail_query >= 0) dev->FailCall(gpu::EmulatedBackend::Call::MemGetInfo, c.fail_query + 1, gpu::kErrorInvalidValue);
        g_CudaDeviceCount = 3;
        testing::internal::CaptureStdout();
        EXPECT_EQ(Hend3_ST::SelectDevice(), c.chosen);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.line);
        int current = -1;
        dev->GetDevice(&current);
        EXPECT_EQ(current, c.chosen);
    }
}

TEST(ForwardOnDevice, CurrentDeviceAfterASelection) {
    if (!kDeviceStep) GTEST_SKIP() << "no device step in this build";
    support::KeepGlobals<int> keep{g_CudaDeviceCount};
    EmulatedDevice dev(3);
    dev->SetMemory(2, std::size_t{2} << 30);
    g_CudaDeviceCount = 3;
    const Candidates s(101, 0.0);
    auto t = ftest_test::Make<Hend3_ST>(s.y, {{Ones(s.y.size())}});
    testing::internal::CaptureStdout();
    t->ModelSlct(s.c, 0.001, 0.001, 0);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("Device 2 is selected."), std::string::npos);
    int current = -1;
    dev->GetDevice(&current);
    EXPECT_EQ(current, 2);
    // the selection's buffers are given back
    EXPECT_EQ(dev->BytesInUse(2), 0u);
}

TEST(ForwardOnDevice, FailedKernelEndsTheRun) {
    if (!kDeviceStep) GTEST_SKIP() << "no device step in this build";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const Candidates s(101, 0.0);
    EXPECT_EXIT(Select(s, 1, 0, false,
                       [](gpu::EmulatedBackend& dev) { dev.FailLaunch("ker_SVDCMP_slct", gpu::kErrorLaunchFailure); }),
                ::testing::ExitedWithCode(1),
                "^CUDA error at src.g_F_test:[0-9]+ code=719\\(cudaErrorLaunchFailure\\) \"ker_SVDCMP_slct\" \n$");
}

}  // namespace

#endif
