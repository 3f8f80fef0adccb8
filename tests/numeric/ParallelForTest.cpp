// The parallel loop: every index once with its thread's scratch, one scratch per
// thread at most, the same result for any thread count, and an error of a body or
// of a setup thrown again on the calling thread.
#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <string>
#include <tuple>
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

// Runs cover every index once, in order, no longer than count / (8 threads) or the least
// length asked for (while the loop has twice that a thread), and end in runs of one index,
// whatever the count and the threads.
TEST(ParallelFor, TaperedRunsCoverEveryIndexAndShortenAtTheEnd) {
    for (const auto [count, threads, least] :
         {std::tuple{1250, 6, 1}, std::tuple{188, 6, 1}, std::tuple{188, 6, 8}, std::tuple{40, 6, 8},
          std::tuple{7, 6, 1}, std::tuple{1000, 1, 1}, std::tuple{0, 4, 8}, std::tuple{50000, 0, 1}}) {
        SCOPED_TRACE(std::to_string(count) + " indices, " + std::to_string(threads) + " threads, least " +
                     std::to_string(least));
        const std::vector<int> b = TaperedRuns(count, threads, least);
        ASSERT_EQ(b.front(), 0);
        ASSERT_EQ(b.back(), count);
        const int t = std::max(threads, 1);
        const int longest = std::max({1, count / (8 * t), std::min(least, count / (2 * t))});
        EXPECT_EQ(b.size() > 1 ? b[1] - b[0] : 0, count > 0 ? std::min(longest, std::max(1, count / (2 * t))) : 0);
        for (std::size_t k = 1; k < b.size(); ++k) {
            ASSERT_GE(b[k] - b[k - 1], 1);
            ASSERT_LE(b[k] - b[k - 1], longest);
            if (k > 1) EXPECT_LE(b[k] - b[k - 1], b[k - 1] - b[k - 2]);
        }
        if (count > 0) EXPECT_EQ(b[b.size() - 1] - b[b.size() - 2], 1);
    }
}
