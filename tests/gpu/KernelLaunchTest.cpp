#include "gpu/KernelLaunch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "gpu/EmulatedDevice.h"
#include "support/ErrorText.h"

using gpu_test::EmulatedDevice;

namespace {

// Every thread counts a visit of its block (by its index in the whole grid) and checks
// that it sees the whole grid's size.
struct RecordBlocks {
    int* visits;
    int* wrong_grid;
    gpu::Dim3 whole;
    void operator()(const gpu::ThreadCtx& c) const {
        const std::size_t at = (static_cast<std::size_t>(c.block.z) * whole.y + c.block.y) * whole.x + c.block.x;
#pragma omp atomic
        ++visits[at];
        if (c.grid_dim.x != whole.x || c.grid_dim.y != whole.y || c.grid_dim.z != whole.z) {
#pragma omp atomic
            ++*wrong_grid;
        }
    }
};

struct SplitCase {
    const char* name;
    gpu::Dim3 whole;
    gpu::Dim3 limits;  // the device's grid limits; x 0: a current device's
    std::size_t launches;
};

class GridInParts : public ::testing::TestWithParam<SplitCase> {};

// A grid within the device's limits is one launch; beyond them it is run in parts of
// at most the limit along every dimension, and every block of the whole grid runs once,
// with its own index and the whole grid's size, whichever part it falls in. The last
// two cases are real grids at and one block beyond a current device's 65 535 blocks
// along y.
TEST_P(GridInParts, EveryBlockRunsOnceWithItsIndexInTheWholeGrid) {
    const auto& c = GetParam();
    EmulatedDevice dev;
    if (c.limits.x > 0) {
        gpu::DeviceLimits l;
        l.grid = c.limits;
        dev->SetLimits(l);
    }
    const std::size_t blocks = std::size_t{c.whole.x} * c.whole.y * c.whole.z;
    std::vector<int> visits(blocks, 0);
    int wrong_grid = 0;
    const RecordBlocks k{visits.data(), &wrong_grid, c.whole};
    gpu::LaunchSpec s;
    s.name = "record";
    s.block = {2, 1, 1};
    s.args = &k;
    s.phases[0] = &gpu::HostBody<RecordBlocks>;
    gpu::LaunchGrid(s, {c.whole.x, c.whole.y, c.whole.z}, "test", 1);
    EXPECT_EQ(dev->Launches().size(), c.launches);
    EXPECT_EQ(std::count(visits.begin(), visits.end(), 2), static_cast<std::ptrdiff_t>(blocks));
    EXPECT_EQ(wrong_grid, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Grids, GridInParts,
    ::testing::Values(SplitCase{"WithinTheLimits", {5, 4, 3}, {0, 0, 0}, 1},
                      SplitCase{"AtTheLimitsOnEveryDimension", {3, 2, 2}, {3, 2, 2}, 1},
                      SplitCase{"OneBlockBeyondOnY", {3, 3, 2}, {3, 2, 2}, 2},
                      SplitCase{"BeyondOnX", {7, 1, 1}, {3, 2, 2}, 3},
                      SplitCase{"BeyondOnEveryDimension", {7, 5, 3}, {3, 2, 2}, 3 * 3 * 2},
                      SplitCase{"RealDeviceAtItsLimitOnY", {1, 65535, 1}, {0, 0, 0}, 1},
                      SplitCase{"RealDeviceOneBeyondItsLimitOnY", {1, 65536, 1}, {0, 0, 0}, 2}),
    [](const auto& info) { return std::string(info.param.name); });

// A whole grid whose block index would not fit the index of one dimension is refused
// before anything is launched.
TEST(GridInParts, MoreBlocksThanAnIndexCountsThrows) {
    EmulatedDevice dev;
    gpu::LaunchSpec s;
    s.name = "record";
    const std::size_t too_many = std::size_t{std::numeric_limits<unsigned>::max()} + 1;
    EXPECT_EQ(error_text([&] { gpu::LaunchGrid(s, {1, too_many, 1}, "test", 1); }),
              "The grid of kernel record has more blocks along a dimension than 4294967295!");
    EXPECT_TRUE(dev->Launches().empty());
}

// The device's limits come from its properties: a failed query ends the run like any
// failed device call, naming the query.
TEST(GridInParts, FailedPropertiesQueryEndsTheRun) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            EmulatedDevice dev;
            dev->FailCall(gpu::EmulatedBackend::Call::Limits, 1, gpu::kErrorInvalidDevice);
            gpu::LaunchSpec s;
            s.name = "record";
            gpu::LaunchGrid(s, {1, 1, 1}, "src\\g_F_test", 42);
        },
        ::testing::ExitedWithCode(1),
        "^CUDA error at src.g_F_test:42 code=101\\(cudaErrorInvalidDevice\\) \"cudaGetDeviceProperties\\(&prop, device\\)\" \n$");
}

}  // namespace
