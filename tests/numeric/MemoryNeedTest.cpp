#include "numeric/MemoryNeed.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "support/AddressLimit.h"
#include "support/ErrorText.h"

namespace {

TEST(MemoryNeed, BytesForPeople) {
    EXPECT_EQ(MemoryNeed::bytes_text(0), "0 bytes");
    EXPECT_EQ(MemoryNeed::bytes_text(1023), "1023 bytes");
    EXPECT_EQ(MemoryNeed::bytes_text(1536), "1.5 kB");
    EXPECT_EQ(MemoryNeed::bytes_text(3.0 * 1024 * 1024 * 1024), "3.0 GB");
    // 2147483647 permutations of 10240 SNPs' F values: 8 bytes each.
    EXPECT_EQ(MemoryNeed::bytes_text(2147483648.0 * 10240 * 8), "160.0 TB");
}

// The machine's memory is given to the check, so nothing is allocated. The message
// names the need, what the machine has and what lowers the need; when the threads'
// tables are what does not fit, it names the thread count and the most that fit.
TEST(MemoryNeed, MessageNamesTheAmountAndTheCause) {
    constexpr double kB = 1024.0;
    struct Case {
        const char* what;
        MemoryNeed::Need need;
        double available;
        const char* message;  // "" when the need fits
    };
    const Case cases[] = {
        {"fits exactly", {.what = "The scan", .shared = 2 * kB, .lower = "lower it"}, 2 * kB, ""},
        {"shared tables",
         {.what = "The scan", .shared = 4 * kB, .lower = "lower it"},
         2 * kB,
         "The scan needs 4.0 kB of memory, more than this machine has available (2.0 kB); lower it."},
        {"threads fit",
         {.what = "The scan", .shared = 1 * kB, .per_thread = 1 * kB, .threads = 3, .lower = "lower it"},
         4 * kB,
         ""},
        {"too many threads",
         {.what = "The 1D scan", .shared = 1 * kB, .per_thread = 1 * kB, .threads = 99999999,
          .lower = "lower _Permutation_times"},
         4 * kB,
         "The 1D scan needs 95.4 GB of memory, more than this machine has available (4.0 kB), as each of its "
         "99999999 threads holds 1.0 kB of tables: set OMP_NUM_THREADS to 3 or fewer, or lower "
         "_Permutation_times."},
        // Not even one thread fits: the sizes are the cause, not the threads.
        {"one thread too many",
         {.what = "The scan", .shared = 3 * kB, .per_thread = 2 * kB, .threads = 8, .lower = "lower it"},
         4 * kB,
         "The scan needs 19.0 kB of memory, more than this machine has available (4.0 kB); lower it."},
        {"one thread",
         {.what = "The scan", .shared = 1 * kB, .per_thread = 8 * kB, .threads = 1, .lower = "lower it"},
         4 * kB,
         "The scan needs 9.0 kB of memory, more than this machine has available (4.0 kB); lower it."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(error_text([&] { MemoryNeed::require(c.need, c.available); }), c.message) << c.what;
}

// More threads than the system lets a process start are refused with the most it does.
TEST(MemoryNeed, ThreadCountBeyondWhatTheSystemStarts) {
    EXPECT_EQ(error_text([] { MemoryNeed::require_threads(32765, 32765); }), "");
    EXPECT_EQ(error_text([] { MemoryNeed::require_threads(99999999, 32765); }),
              "OMP_NUM_THREADS asks for 99999999 threads, more than this system lets a process start (32765); set "
              "OMP_NUM_THREADS to 32765 or fewer.");
}

// What the process may have: the machine's memory, less where the address-space limit
// leaves less: a limit of 1 GB above what the process has mapped leaves about 1 GB (in a
// child process, so the limit stays there).
TEST(MemoryNeed, AvailableMemoryHonoursTheAddressSpaceLimit) {
    EXPECT_GT(MemoryNeed::available_bytes(), 0.0);
    EXPECT_EXIT(
        {
            if (!support::LimitAddressSpace(1 << 30)) std::exit(2);
            const double available = MemoryNeed::available_bytes();
            std::exit(available > 0.9 * (1 << 30) && available <= 1.0 * (1 << 30) ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
