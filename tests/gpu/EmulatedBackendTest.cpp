/*
 * Checks a GPU back end that is emulated on the host: device selection and memory accounting, the
 * bounds of copies and fills, failures planted in advance, and kernel launches. Memory and device
 * calls return their status directly, while a launch returns nothing and leaves its status to be
 * read with GetLastError. A kernel reaches the back end as a LaunchSpec, which holds the grid and
 * block shape, an untyped pointer to the kernel's arguments and one function per phase. The launch
 * tests count the threads that ran, so a refused launch must show both its status and a count that
 * did not move.
 */
#include "gpu/EmulatedBackend.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "gpu/FtestKernels.h"
#include "gpu/EmulatedDevice.h"

using gpu::EmulatedBackend;
using gpu_test::EmulatedDevice;
using Call = EmulatedBackend::Call;

namespace {

TEST(EmulatedDevices, CountSelectAndMemoryOfEachDevice) {
    EmulatedBackend none(0, 0);
    int count = -1;
    // The count starts at -1, so the 0 checked next shows that the query writes it even when it
    // returns an error.
    EXPECT_EQ(none.DeviceCount(&count), gpu::kErrorNoDevice);
    EXPECT_EQ(count, 0);
    void* p = nullptr;
    EXPECT_EQ(none.Malloc(&p, 16), gpu::kErrorNoDevice);

    EmulatedBackend three(3, 1000);
    EXPECT_EQ(three.DeviceCount(&count), gpu::kSuccess);
    EXPECT_EQ(count, 3);
    // Three devices have the indices 0 to 2, so 3 is the first one refused.
    EXPECT_EQ(three.SetDevice(3), gpu::kErrorInvalidDevice);
    EXPECT_EQ(three.SetDevice(2), gpu::kSuccess);
    // Shrinks device 2 alone from 1000 to 500 bytes. After 300 are taken 200 remain, so a request
    // for 201 fails by a single byte and leaves q null.
    three.SetMemory(2, 500);
    std::size_t free_bytes = 0, total = 0;
    ASSERT_EQ(three.MemGetInfo(&free_bytes, &total), gpu::kSuccess);
    EXPECT_EQ(free_bytes, 500u);
    ASSERT_EQ(three.Malloc(&p, 300), gpu::kSuccess);
    ASSERT_EQ(three.MemGetInfo(&free_bytes, &total), gpu::kSuccess);
    EXPECT_EQ(free_bytes, 200u);
    void* q = nullptr;
    EXPECT_EQ(three.Malloc(&q, 201), gpu::kErrorMemoryAllocation);
    EXPECT_EQ(q, nullptr);
    // Memory is per device: device 0 still has all of its own.
    ASSERT_EQ(three.SetDevice(0), gpu::kSuccess);
    ASSERT_EQ(three.MemGetInfo(&free_bytes, &total), gpu::kSuccess);
    EXPECT_EQ(free_bytes, 1000u);
    // The block belongs to device 2 although device 0 is current, and its bytes go back to device
    // 2. The peak keeps the highest use, 300, after the release.
    EXPECT_EQ(three.Free(p), gpu::kSuccess);
    EXPECT_EQ(three.BytesInUse(2), 0u);
    EXPECT_EQ(three.PeakBytes(2), 300u);
    // A pointer that was already freed is refused, while freeing null succeeds.
    EXPECT_EQ(three.Free(p), gpu::kErrorInvalidValue);
    EXPECT_EQ(three.Free(nullptr), gpu::kSuccess);
}

TEST(EmulatedDevices, CurrentDeviceAndLastErrorBelongToTheThread) {
    EmulatedBackend dev(2, 1000);
    ASSERT_EQ(dev.SetDevice(1), gpu::kSuccess);
    dev.Launch(gpu::LaunchSpec{});  // no body: refused
    int other_device = -1;
    gpu::Status other_error = -1;
    // The new thread sees device 0 and no error, although this thread has chosen device 1 and has
    // an error waiting. The join must come before the checks, since the thread writes to these
    // locals by reference.
    std::thread([&] {
        dev.GetDevice(&other_device);
        other_error = dev.GetLastError();
    }).join();
    EXPECT_EQ(other_device, 0);
    EXPECT_EQ(other_error, gpu::kSuccess);
    int mine = -1;
    dev.GetDevice(&mine);
    EXPECT_EQ(mine, 1);
    // Reading the last error also clears it, so the second read gives success.
    EXPECT_EQ(dev.GetLastError(), gpu::kErrorInvalidValue);
    EXPECT_EQ(dev.GetLastError(), gpu::kSuccess);
}

TEST(EmulatedDevices, CopiesAndFillsStayInsideLiveAllocations) {
    EmulatedBackend dev(1, 1 << 20);
    void* p = nullptr;
    ASSERT_EQ(dev.Malloc(&p, 64), gpu::kSuccess);
    auto* d = static_cast<unsigned char*>(p);
    // One byte longer than the device block, so the copy of 65 bytes is within bounds on the host
    // and can only be refused for its device side.
    std::vector<unsigned char> host(65, 7);
    EXPECT_EQ(dev.Memcpy(d, host.data(), 64, gpu::CopyKind::HostToDevice), gpu::kSuccess);
    EXPECT_EQ(dev.Memcpy(d, host.data(), 65, gpu::CopyKind::HostToDevice), gpu::kErrorInvalidValue);
    // The length fits the block but the offset does not: bytes 1 to 64 end one past the last byte,
    // 63.
    EXPECT_EQ(dev.Memcpy(d + 1, host.data(), 64, gpu::CopyKind::HostToDevice), gpu::kErrorInvalidValue);
    // The source of a device-to-host copy must lie in a live device allocation, and this one is
    // host memory.
    EXPECT_EQ(dev.Memcpy(host.data(), host.data() + 1, 8, gpu::CopyKind::DeviceToHost), gpu::kErrorInvalidValue);
    // 60 + 4 ends exactly at the block's 64 bytes; 60 + 5 goes one beyond. The copy back then
    // shows 7 at byte 59 and 0 from byte 60 on.
    EXPECT_EQ(dev.Memset(d + 60, 0, 4), gpu::kSuccess);
    EXPECT_EQ(dev.Memset(d + 60, 0, 5), gpu::kErrorInvalidValue);
    EXPECT_EQ(dev.Memcpy(host.data(), d, 64, gpu::CopyKind::DeviceToHost), gpu::kSuccess);
    EXPECT_EQ(host[59], 7);
    EXPECT_EQ(host[60], 0);
    ASSERT_EQ(dev.Free(p), gpu::kSuccess);
    EXPECT_EQ(dev.Memset(d, 0, 1), gpu::kErrorInvalidValue);
}

TEST(EmulatedDevices, InjectedFailuresHitTheNamedCallOnly) {
    EmulatedBackend dev(2, 1 << 20);
    // The number is the position of the call that fails, here the second Malloc. The failure is
    // used up by that call, so the third succeeds.
    dev.FailCall(Call::Malloc, 2, gpu::kErrorMemoryAllocation);
    dev.FailCall(Call::SetDevice, 1, gpu::kErrorInvalidDevice);
    void* a = nullptr;
    void* b = nullptr;
    void* c = nullptr;
    EXPECT_EQ(dev.Malloc(&a, 8), gpu::kSuccess);
    EXPECT_EQ(dev.Malloc(&b, 8), gpu::kErrorMemoryAllocation);
    EXPECT_EQ(dev.Malloc(&c, 8), gpu::kSuccess);
    EXPECT_EQ(dev.SetDevice(1), gpu::kErrorInvalidDevice);
    EXPECT_EQ(dev.SetDevice(1), gpu::kSuccess);
    // The failed call is counted too.
    EXPECT_EQ(dev.Calls(Call::Malloc), 3);
    // A reset releases what the current device holds.
    EXPECT_EQ(dev.DeviceReset(), gpu::kSuccess);
    // Device 1 is current here, so its reset leaves device 0 alone. The 16 bytes are a and c, 8
    // each; the failed request for b took nothing.
    EXPECT_EQ(dev.BytesInUse(0), 16u);
    ASSERT_EQ(dev.SetDevice(0), gpu::kSuccess);
    EXPECT_EQ(dev.DeviceReset(), gpu::kSuccess);
    EXPECT_EQ(dev.BytesInUse(0), 0u);
}

// Counts the threads that ran.
struct CountThreads {
    // Points at the caller's counter, which all threads share; the increment is atomic so that
    // none is lost if blocks run on several host threads.
    int* ran;
    void operator()(const gpu::ThreadCtx&) const {
#pragma omp atomic
        ++*ran;
    }
};

// Adapts the functor to the signature of a phase: the arguments come back from an untyped pointer,
// so LaunchSpec::args must point at a live CountThreads.
void RunCount(const void* args, const gpu::ThreadCtx& c, unsigned char*) { (*static_cast<const CountThreads*>(args))(c); }

struct ShapeCase {
    const char* name;
    gpu::Dim3 grid, block;
    std::size_t shared;
    // What GetLastError must give after the launch.
    gpu::Status status;
};

// Instances of this fixture are registered under the prefix Shapes/, which keeps them apart from
// the plain tests below that use the same suite name.
class EmulatedLaunch : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(EmulatedLaunch, ChecksTheDevicesLimits) {
    const auto& c = GetParam();
    EmulatedBackend dev(1, 1 << 20);
    int ran = 0;
    const CountThreads k{&ran};
    gpu::LaunchSpec s;
    s.name = "count";
    s.grid = c.grid;
    s.block = c.block;
    s.shared_bytes = c.shared;
    s.args = &k;
    s.phases[0] = RunCount;
    dev.Launch(s);
    EXPECT_EQ(dev.GetLastError(), c.status);
    // The leading 1LL makes the whole product 64 bits wide. FullBlock expects 3 * 2 * 1024 = 6144
    // threads, and a refused shape expects none.
    const long long threads = 1LL * c.grid.x * c.grid.y * c.grid.z * c.block.x * c.block.y * c.block.z;
    EXPECT_EQ(ran, c.status == gpu::kSuccess ? threads : 0);
}

// The shapes sit at a limit or just past it. 32 x 32 gives exactly 1024 threads, while 64 x 32
// gives 2048 and is refused although each side is within its own limit. Too much shared memory has
// a status different from that of a bad shape. The names become test names, so they must stay
// unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Shapes, EmulatedLaunch,
    ::testing::Values(ShapeCase{"FullBlock", {3, 2, 1}, {1024, 1, 1}, 0, gpu::kSuccess},
                      ShapeCase{"SquareBlock", {1, 1, 2}, {32, 32, 1}, 0, gpu::kSuccess},
                      ShapeCase{"AllSharedMemory", {2, 1, 1}, {4, 1, 1}, 48 * 1024, gpu::kSuccess},
                      ShapeCase{"TooManyThreads", {1, 1, 1}, {1025, 1, 1}, 0, gpu::kErrorInvalidConfiguration},
                      ShapeCase{"TooManyThreadsIn2D", {1, 1, 1}, {64, 32, 1}, 0, gpu::kErrorInvalidConfiguration},
                      ShapeCase{"BlockZBeyond64", {1, 1, 1}, {1, 1, 65}, 0, gpu::kErrorInvalidConfiguration},
                      ShapeCase{"GridXBeyondLimit", {2147483648u, 1, 1}, {1, 1, 1}, 0, gpu::kErrorInvalidConfiguration},
                      ShapeCase{"GridYBeyondLimit", {1, 65536, 1}, {1, 1, 1}, 0, gpu::kErrorInvalidConfiguration},
                      ShapeCase{"GridZBeyondLimit", {1, 1, 65536}, {1, 1, 1}, 0, gpu::kErrorInvalidConfiguration},
                      ShapeCase{"EmptyGrid", {0, 1, 1}, {1, 1, 1}, 0, gpu::kErrorInvalidConfiguration},
                      ShapeCase{"TooMuchSharedMemory", {1, 1, 1}, {1, 1, 1}, 48 * 1024 + 1, gpu::kErrorInvalidValue}),
    [](const auto& info) { return std::string(info.param.name); });

// The limits of a current NVIDIA device, as its properties give them; a test may set
// smaller ones, and then a launch is refused beyond them as on a device that has them.
TEST(EmulatedLaunch, ReportsTheDevicesLimitsAndEnforcesTheOnesItIsGiven) {
    EmulatedBackend none(0, 0);
    gpu::DeviceLimits l;
    EXPECT_EQ(none.Limits(&l), gpu::kErrorNoDevice);
    EmulatedBackend dev(1, 1 << 20);
    l = {};
    // Set to ones first, so that the grid limits checked below must have been written by the
    // query.
    l.grid = {1, 1, 1};
    ASSERT_EQ(dev.Limits(&l), gpu::kSuccess);
    EXPECT_EQ(l.threads_per_block, 1024u);
    EXPECT_EQ(std::vector<unsigned>({l.block.x, l.block.y, l.block.z}), std::vector<unsigned>({1024, 1024, 64}));
    EXPECT_EQ(std::vector<unsigned>({l.grid.x, l.grid.y, l.grid.z}), std::vector<unsigned>({2147483647u, 65535, 65535}));
    EXPECT_EQ(l.shared_bytes, 48u * 1024);

    gpu::DeviceLimits small;
    // Only the grid is narrowed; the other limits keep the defaults of DeviceLimits.
    small.grid = {4, 3, 2};
    dev.SetLimits(small);
    ASSERT_EQ(dev.Limits(&l), gpu::kSuccess);
    EXPECT_EQ(std::vector<unsigned>({l.grid.x, l.grid.y, l.grid.z}), std::vector<unsigned>({4, 3, 2}));
    int ran = 0;
    const CountThreads k{&ran};
    gpu::LaunchSpec s;
    s.name = "count";
    s.block = {2, 1, 1};
    s.args = &k;
    s.phases[0] = RunCount;
    // The first grid meets the limits exactly, and each of the others exceeds one dimension by one
    // block.
    for (const gpu::Dim3 grid : {gpu::Dim3{4, 3, 2}, gpu::Dim3{5, 1, 1}, gpu::Dim3{1, 4, 1}, gpu::Dim3{1, 1, 3}}) {
        s.grid = grid;
        dev.Launch(s);
        // Only the fitting grid has x equal to 4. Reading the error clears it, so each round sees
        // the status of its own launch.
        EXPECT_EQ(dev.GetLastError(), grid.x == 4 ? gpu::kSuccess : gpu::kErrorInvalidConfiguration) << grid.x;
    }
    // 24 blocks of 2 threads, 48 in all: the refused grids added nothing.
    EXPECT_EQ(ran, 4 * 3 * 2 * 2);
}

TEST(EmulatedLaunch, InjectedKernelFailureRunsNothing) {
    EmulatedBackend dev(1, 1 << 20);
    // The failure is tied to the kernel's name and is spent by the first launch of that name.
    dev.FailLaunch("count", gpu::kErrorLaunchFailure);
    int ran = 0;
    const CountThreads k{&ran};
    gpu::LaunchSpec s;
    s.name = "count";
    s.grid = {4, 1, 1};
    s.block = {8, 1, 1};
    s.args = &k;
    s.phases[0] = RunCount;
    dev.Launch(s);
    // Synchronizing reports the error without clearing it, so GetLastError still finds it.
    EXPECT_EQ(dev.DeviceSynchronize(), gpu::kErrorLaunchFailure);
    EXPECT_EQ(dev.GetLastError(), gpu::kErrorLaunchFailure);
    EXPECT_EQ(ran, 0);
    // The same spec now runs, 4 blocks of 8 threads.
    dev.Launch(s);
    EXPECT_EQ(dev.GetLastError(), gpu::kSuccess);
    EXPECT_EQ(ran, 32);
    // The log of launches holds the failed one as well.
    EXPECT_EQ(dev.Launches(), (std::vector<std::string>{"count", "count"}));
}

// Runs one half of the transposition for one thread. What Load puts in the block's shared memory
// must survive until Store reads it in the next phase.
template <class E>
void TransposePhase(const void* args, const gpu::ThreadCtx& c, unsigned char* shared, int phase) {
    const auto& k = *static_cast<const gpu::Transpose<E>*>(args);
    if (phase == 0)
        k.Load(c, shared);
    else
        k.Store(c, shared);
}

// The transposition needs its barrier: every thread of a block stores what another
// thread loaded, so it comes out right only when the first phase of all threads runs
// before the second. Both orientations of the grid, on shapes that are not multiples of
// the tile.
TEST(EmulatedLaunch, TwoPhaseTransposeOnTilesAndEdges) {
    EmulatedDevice dev;
    for (bool rows_on_x : {true, false}) {
        const std::size_t rows = 37, cols = 21;
        std::vector<float> host(rows * cols);
        // Each element holds its own index, so a misplaced one shows up in the comparison.
        for (std::size_t i = 0; i < host.size(); ++i) host[i] = static_cast<float>(i);
        void* in = nullptr;
        void* out = nullptr;
        ASSERT_EQ(dev->Malloc(&in, host.size() * sizeof(float)), gpu::kSuccess);
        ASSERT_EQ(dev->Malloc(&out, host.size() * sizeof(float)), gpu::kSuccess);
        ASSERT_EQ(dev->Memcpy(in, host.data(), host.size() * sizeof(float), gpu::CopyKind::HostToDevice), gpu::kSuccess);
        const gpu::Transpose<float> k{static_cast<float*>(out), static_cast<const float*>(in), rows, cols, rows_on_x};
        gpu::LaunchSpec s;
        s.name = "ker_transpose";
        // Rounds down and adds one, which covers the partial tile at the edge; an exact multiple
        // would get one tile more than it needs.
        const unsigned along_rows = rows / gpu::kTile + 1, along_cols = cols / gpu::kTile + 1;
        // The grid must follow the same rows_on_x that the kernel was given, or tiles would be
        // addressed along the wrong dimension.
        s.grid = rows_on_x ? gpu::Dim3{along_rows, along_cols, 1} : gpu::Dim3{along_cols, along_rows, 1};
        s.block = {gpu::kTile, gpu::kTile, 1};
        s.static_shared_bytes = gpu::Transpose<float>::kSharedBytes;
        s.args = &k;
        // A phase function receives no phase number, so each lambda fixes its own.
        s.phases[0] = [](const void* a, const gpu::ThreadCtx& c, unsigned char* sh) { TransposePhase<float>(a, c, sh, 0); };
        s.phases[1] = [](const void* a, const gpu::ThreadCtx& c, unsigned char* sh) { TransposePhase<float>(a, c, sh, 1); };
        dev->Launch(s);
        ASSERT_EQ(dev->GetLastError(), gpu::kSuccess);
        std::vector<float> back(host.size());
        ASSERT_EQ(dev->Memcpy(back.data(), out, back.size() * sizeof(float), gpu::CopyKind::DeviceToHost), gpu::kSuccess);
        // The output has cols lines of rows elements. Row 2, column 3 is host[2 * 21 + 3] =
        // host[45] and must be found at back[3 * 37 + 2] = back[113].
        for (std::size_t r = 0; r < rows; ++r)
            for (std::size_t c = 0; c < cols; ++c) ASSERT_EQ(back[c * rows + r], host[r * cols + c]) << r << " " << c;
        dev->Free(in);
        dev->Free(out);
    }
}

}  // namespace
