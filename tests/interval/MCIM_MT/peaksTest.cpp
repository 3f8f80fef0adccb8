// The multi-founder peak rule: the core's local maxima (window, ties, F below 1 only when
// alone, threshold) whose neighbourhood is strong: F at the adjacent scan positions and
// at the peak average at least the critical value, across interval and chromosome
// boundaries, over the values present at either end of the profile.
#include <gtest/gtest.h>

#include <string>

#include "interval/MCIM_MT/MultiwayTestData.h"
#include "support/CaseName.h"

namespace {

struct PeakCase {
    std::string name;
    dvec F;
    ivec intervals;  // of each scan position
    double crit;
    double filter_window;  // cM, with a walk of 1 cM
    bool threshold;
    ivec peaks;
};

class MultiwayPeaks : public ::testing::TestWithParam<PeakCase> {};

TEST_P(MultiwayPeaks, LocalMaximaWithAStrongNeighbourhood) {
    const PeakCase& c = GetParam();
    static const auto d = LoadNative(kMt4Map, kMt4Ril);
    MCIM_MT engine(*d, IntervalSettings([&](RunSettings& s) { s.filter_window = c.filter_window; }), nullptr);
    engine._trait_num = 1;
    engine._F_1D = {c.F};
    engine._grid_interval_1D = {c.intervals};
    engine._grid_dist_1D = {dvec(c.F.size(), 0.0)};
    engine._F_crit = {c.crit};
    imat idx, iv;
    dmat pos;
    engine.PeakSearch(idx, iv, pos, c.threshold);
    EXPECT_EQ(idx[0], c.peaks);
}

const ivec kOneInterval{1, 1, 1, 1, 1};

INSTANTIATE_TEST_SUITE_P(
    Rule, MultiwayPeaks,
    ::testing::Values(
        // 2 + 5 + 2 = 9 reaches 3 x 2.5 but not 3 x 3.5, though 5 passes 3.5
        PeakCase{"neighbourhood_reaches_the_critical_value", {1, 2, 5, 2, 1}, kOneInterval, 2.5, 10, true, {2}},
        PeakCase{"neighbourhood_below_the_critical_value", {1, 2, 5, 2, 1}, kOneInterval, 3.5, 10, true, {}},
        // the all-peaks pass holds the neighbourhood to the critical value too
        PeakCase{"all_peaks_keep_the_neighbourhood_rule", {1, 2, 5, 2, 1}, kOneInterval, 3.5, 10, false, {}},
        // at the list's ends the values present: (6 + 5) / 2 = 5.5, (4 + 7) / 2 = 5.5
        PeakCase{"first_and_last_positions_average_what_is_there", {6, 5, 1, 4, 7}, kOneInterval, 5.5, 1, true,
                 {0, 4}},
        PeakCase{"first_and_last_positions_below", {6, 5, 1, 4, 7}, kOneInterval, 5.6, 1, true, {}},
        // interval ids jump by 2 between positions 3 and 4: the window of 3 ends at 3, that
        // of 4 starts at 4; the neighbourhood still reads across (1 + 5 + 6 >= 3)
        PeakCase{"id_jump_closes_the_window", {1, 1, 1, 5, 6, 1, 1}, {1, 1, 1, 1, 3, 3, 3}, 1, 10, true, {3, 4}},
        PeakCase{"adjacent_intervals_share_a_window", {1, 1, 1, 5, 6, 1, 1}, {1, 1, 1, 1, 2, 2, 2}, 1, 10, true, {4}},
        // "_filter_window" below "_walk_speed": every window is its position alone
        PeakCase{"window_zero_threshold_and_neighbourhood_decide", {1, 2, 5, 2, 1}, kOneInterval, 2.5, 0.5, false,
                 {1, 2, 3}}),
    support::CaseNames([](const PeakCase& c) { return c.name; }));

}  // namespace
