/*
 * Checks the progress counter, which is told the number of rows, advanced once for each row and
 * finished at the end. It calls a display function when the whole percentage changes, and
 * finishing adds a last 100 if the rows did not reach it. The clock can be passed in, so elapsed
 * time is tested without waiting.
 */
#include "filter/Progress.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

using Gwas::Progress;

namespace {

struct Shown {
    std::vector<std::uint32_t> percents;
    std::vector<double> seconds;
};

// Both ends are included, so steps(2, 100, 2) gives the 50 values from 2 to 100.
std::vector<std::uint32_t> steps(std::uint32_t from, std::uint32_t to, std::uint32_t by) {
    std::vector<std::uint32_t> v;
    for (auto p = from; p <= to; p += by) v.push_back(p);
    return v;
}

} // namespace

TEST(Progress, PercentsShownForRowCounts) {
    // With 50 rows each row adds 2 percent; with 200 rows the whole percentage changes on every
    // second row, which gives 100 displays.
    for (const auto& [rows, expected] : {std::pair{50, steps(2, 100, 2)}, std::pair{200, steps(1, 100, 1)}}) {
        Shown shown;
        std::size_t advances = 0, lastAdvance = 0;
        Progress p([&](std::uint32_t percent, double) {
            shown.percents.push_back(percent);
            // Remembers how many rows were done at the latest display. If finish() showed 100
            // again, the list of percentages would be one longer than expected.
            lastAdvance = advances;
        });
        p.start(rows);
        for (int r = 0; r < rows; ++r) {
            ++advances;
            p.advance();
        }
        p.finish();
        EXPECT_EQ(shown.percents, expected) << rows << " rows";
        EXPECT_EQ(lastAdvance, std::size_t(rows));
    }
}

TEST(Progress, FinishShowsHundredAndKeepsTheStoredPercent) {
    std::vector<std::uint32_t> shown;
    Progress p([&](std::uint32_t percent, double) { shown.push_back(percent); });
    p.start(400);
    // Ten of 400 rows are 2.5 percent, which is cut to 2.
    for (int r = 0; r < 10; ++r) p.advance();
    p.finish();
    EXPECT_EQ(shown.back(), 100u);
    EXPECT_EQ(p.percent(), 2u);
}

TEST(Progress, NoDisplayFunctionWritesNothing) {
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    Progress p;
    p.start(3);
    p.advance();
    EXPECT_EQ(p.percent(), 33u);  // the count goes on without a display
    p.finish();
    EXPECT_EQ(p.percent(), 33u);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST(Progress, MinutesAreWholeSecondsOverSixty) {
    std::time_t now = 1000;
    std::vector<double> seconds;
    // The clock captures now by reference, so the test moves time by changing that variable; 30
    // seconds must print as 0.5 minutes.
    Progress p([&](std::uint32_t, double s) { seconds.push_back(s); }, [&] { return now; });
    p.start(2);
    p.advance();  // 50 %, no whole second passed
    now += 30;
    p.advance();
    ASSERT_EQ(seconds.size(), 2u);
    std::ostringstream out;
    Gwas::showReadingProgress(out, 50, seconds[0]);
    Gwas::showReadingProgress(out, 100, seconds[1]);
    EXPECT_EQ(out.str(),
              "Reading data: 50% Completed, Time Elapsed 0 minute(s)\n"
              "Reading data: 100% Completed, Time Elapsed 0.5 minute(s)\n");
}
