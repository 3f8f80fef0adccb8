// The parallel loop: every index once with its thread's scratch, one scratch per
// thread at most, the same result for any thread count, and an error of a body or
// of a setup thrown again on the calling thread; shares of consecutive indices.
#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "numeric/ParallelFor.h"
#include "support/ErrorText.h"

namespace {

// The loop of squares with a scratch buffer per thread; counts the setups.
std::vector<double> Squares(int count, int threads, int* setups) {
    const int saved = omp_get_max_threads();
    omp_set_num_threads(threads);
    std::vector<double> out(count, -1.0);
    std::atomic<int> made{0};
    ParallelFor(
        count,
        [&] {
            ++made;
            return std::vector<double>(4, 0.0);
        },
        [&](std::vector<double>& scratch, int i) {
            scratch[0] = i;
            out[i] = scratch[0] * scratch[0];
        });
    omp_set_num_threads(saved);
    if (setups) *setups = made;
    return out;
}

}  // namespace

TEST(ParallelFor, EveryIndexOnceWithOneScratchPerThread) {
    int setups = 0;
    const std::vector<double> four = Squares(1000, 4, &setups);
    EXPECT_GE(setups, 1);
    EXPECT_LE(setups, 4);
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(four[i], static_cast<double>(i) * i) << i;
    EXPECT_EQ(Squares(1000, 1, nullptr), four);
    EXPECT_TRUE(Squares(0, 4, nullptr).empty());
}

TEST(ParallelFor, AnErrorReachesTheCaller) {
    EXPECT_EQ(error_text([] {
                  ParallelFor(100, [](int i) {
                      if (i == 37) throw kels::Error("index 37");
                  });
              }),
              "index 37");
    const auto no_scratch = []() -> int { throw kels::Error("no scratch"); };
    EXPECT_EQ(error_text([&] { ParallelFor(10, no_scratch, [](int&, int) {}); }), "no scratch");
}

// Shares run every index once, one thread in order; a thread held up at its first index
// has the rest of its share taken by the others; an error of a body or of a setup
// reaches the caller.
TEST(ParallelFor, SharesRunEveryIndexOnceAndAreTakenOver) {
    const int saved = omp_get_max_threads();
    for (const auto& [count, threads] : {std::pair{1250, 6}, std::pair{7, 6}, std::pair{1000, 1}, std::pair{0, 4},
                                        std::pair{100, 3}}) {
        SCOPED_TRACE(std::to_string(count) + " indices, " + std::to_string(threads) + " threads");
        omp_set_num_threads(threads);
        std::vector<std::atomic<int>> runs(static_cast<std::size_t>(count));
        std::vector<std::vector<int>> order(static_cast<std::size_t>(threads));
        std::atomic<int> setups{0}, done{0};
        ParallelShares(
            count, [&] { return ++setups; },
            [&](int&, int i) {
                const int me = omp_get_thread_num();
                // Thread 0 stalls at its first index until the others have run every other.
                const auto start = std::chrono::steady_clock::now();
                if (me == 0 && threads > 1 && count >= 100 && order[0].empty())
                    while (done < count - 1 && std::chrono::steady_clock::now() - start < std::chrono::seconds(20))
                        std::this_thread::yield();
                ++runs[static_cast<std::size_t>(i)];
                order[static_cast<std::size_t>(me)].push_back(i);
                ++done;
            });
        EXPECT_LE(setups, threads);
        for (int i = 0; i < count; ++i) ASSERT_EQ(runs[static_cast<std::size_t>(i)], 1) << i;
        // One thread runs them in order.
        if (threads == 1) {
            for (int i = 0; i < count; ++i) ASSERT_EQ(order[0][static_cast<std::size_t>(i)], i);
        }
        if (threads > 1 && count >= 100) {
            EXPECT_LE(order[0].size(), 1u);
        }
    }
    omp_set_num_threads(saved);
    EXPECT_EQ(error_text([] {
                  ParallelShares(
                      100, [] { return 0; },
                      [](int&, int i) {
                          if (i == 37) throw kels::Error("index 37");
                      });
              }),
              "index 37");
    const auto no_scratch = []() -> int { throw kels::Error("no scratch"); };
    EXPECT_EQ(error_text([&] { ParallelShares(10, no_scratch, [](int&, int) {}); }), "no scratch");
}
