// Pair peaks and support ranges on hand-made grids, the merging of pair loci, the
// selection among the QTL's pairs (tests/fixtures/interval/pair_among_lm.tsv, R's
// lm/anova) and the whole pair search on a planted pair (tests/fixtures/interval/
// dh_pair.dat, make_pair_scan.R).
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iomanip>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "interval/MCIM_I/PairTestData.h"
#include "numeric/StatFunc.h"
#include "support/CaseName.h"

namespace {

constexpr double kUntested = std::numeric_limits<double>::quiet_NaN();

// A grid position: interval and cM from its left marker.
struct At {
    int interval;
    double d;
};

const data& Bc() {
    static const auto d = LoadNative(kBcMap, kBcDat);
    return *d;
}

// Trait y's grid by hand: its rows and columns and F row after row, kUntested in every
// cell of an interval pair no test reached; degrees of freedom 1 and 96, critical F crit.
void SetGrid(MCIM_I& e, const std::vector<At>& rows, const std::vector<At>& cols, const dmat& F, double crit = 0.0) {
    e.SizeScan2D();
    e._crit_2D.assign(static_cast<std::size_t>(e._trait_num), {0.0, 0.0});
    imat& iv = e._grid_interval_2D[0];
    dmat& dist = e._grid_dist_2D[0];
    for (const At& r : rows) {
        iv[0].push_back(r.interval);
        dist[0].push_back(r.d);
    }
    for (const At& c : cols) {
        iv[1].push_back(c.interval);
        dist[1].push_back(c.d);
    }
    const MCIM_I::GridIndex g(iv);
    e._F_2D_block[0].assign(g.intervals[0].size(), ivec(g.intervals[1].size(), -1));
    for (std::size_t r = 0; r < rows.size(); ++r)
        for (std::size_t c = 0; c < cols.size(); ++c) {
            if (std::isnan(F[r][c])) continue;
            const int pr = g.place[0][r], pc = g.place[1][c];
            int& b = e._F_2D_block[0][pr][pc];
            if (b < 0) {
                b = static_cast<int>(e._F_2D[0].size());
                e._F_2D[0].emplace_back(static_cast<std::size_t>(g.count[0][pr]) * g.count[1][pc], 0.0);
            }
            e._F_2D[0][b][static_cast<std::size_t>(g.offset[0][r]) * g.count[1][pc] + g.offset[1][c]] = F[r][c];
        }
    e._df_2D[0] = {1.0, 96.0};
    e._crit_2D[0] = {StatFunc::fprob(1, 96, crit), crit};
}

using Cells = std::vector<std::array<int, 2>>;

struct PeakCase {
    std::string name;
    std::vector<At> rows, cols;
    dmat F;
    double filter_window;
    bool use_threshold;
    double crit;
    Cells peaks;
};

class PairPeaks : public ::testing::TestWithParam<PeakCase> {};

TEST_P(PairPeaks, TestedCellsThatNoTestedCellOfTheirWindowBeats) {
    const PeakCase& c = GetParam();
    PairEngine p(Bc(), 0, IntervalSettings([&](RunSettings& s) { s.filter_window = c.filter_window; }));
    SetGrid(*p.engine, c.rows, c.cols, c.F, c.crit);
    std::vector<std::array<ivec, 2>> idx, iv;
    std::vector<std::array<dvec, 2>> pos;
    p->PeakSearch2D(idx, iv, pos, c.use_threshold);
    Cells found;
    for (std::size_t k = 0; k < idx[0][0].size(); ++k) {
        found.push_back({idx[0][0][k], idx[0][1][k]});
        EXPECT_EQ(iv[0][0][k], c.rows[idx[0][0][k]].interval);
        EXPECT_EQ(pos[0][1][k], c.cols[idx[0][1][k]].d);
    }
    EXPECT_EQ(found, c.peaks);
    EXPECT_TRUE(idx[1][0].empty());
}

// Intervals of bc_hk.map: 1, 2, 3 on Chr1 (ids 1 and 3 are no neighbours), 6, 7, 8 on Chr2.
const std::vector<At> kChain{{1, 8}, {1, 9}, {3, 0}, {3, 1}};
const dmat kChainF{{2, 1}, {3, 1}, {9, 1}, {1, 1}};

INSTANTIATE_TEST_SUITE_P(
    Grids, PairPeaks,
    ::testing::Values(
        PeakCase{"plateau", {{1, 0}, {1, 1}, {1, 2}}, {{6, 0}, {6, 1}, {6, 2}},
                 {{1, 2, 1}, {2, 5, 5}, {1, 2, 1}}, 10, false, 0, {{1, 1}, {1, 2}}},
        // the window stops where the interval ids jump by more than 1
        PeakCase{"chain_break", kChain, {{6, 0}, {6, 1}}, kChainF, 10, false, 0, {{1, 0}, {2, 0}}},
        PeakCase{"threshold_reached", kChain, {{6, 0}, {6, 1}}, kChainF, 10, true, 9, {{2, 0}}},
        PeakCase{"threshold_missed", kChain, {{6, 0}, {6, 1}}, kChainF, 10, true, 9.5, {}},
        // h = 0: every tested cell reaching the critical F, below 1 too; untested none
        PeakCase{"window_0",
                 {{1, 0}, {1, 1}},
                 {{6, 0}, {6, 1}, {8, 0}},
                 {{0.5, 0.2, kUntested}, {3, 0.1, kUntested}},
                 0.5, true, 0.15, {{0, 0}, {0, 1}, {1, 0}}},
        // below 1 alone among tested cells: a peak; with a tested rival in the window: none
        PeakCase{"weak_among_untested", {{1, 0}, {2, 0}}, {{6, 0}, {7, 0}}, {{0.4, kUntested}, {kUntested, kUntested}},
                 10, false, 0, {{0, 0}}},
        PeakCase{"weak_with_a_rival", {{1, 0}, {2, 0}}, {{6, 0}, {7, 0}}, {{0.4, kUntested}, {kUntested, 0.3}}, 10,
                 false, 0, {}}),
    support::CaseNames([](const PeakCase& c) { return c.name; }));

// A peak's P0 and a neighbour's P of exactly 10 P0 at df 1 and 96 (found by bisection on
// StatFunc::fprob).
constexpr double kPeakF = 4.2343000000000401;
constexpr double kTenTimesP = 0.646767772602722;

struct WalkCase {
    std::string name;
    double below;  // F of the row below the peak
    std::array<double, 4> range;
};

class PairWalks : public ::testing::TestWithParam<WalkCase> {};

// Rows: interval 1 at 0-4 cM, then interval 3 (another chain); columns: interval 6 at
// 0-3 cM, then interval 7, whose cells no test reached. The peak at (2, 2).
TEST_P(PairWalks, StopPastTenTimesThePeaksPOrAtTheChainEnd) {
    const WalkCase& c = GetParam();
    ASSERT_EQ(StatFunc::fprob(1, 96, kTenTimesP), 10.0 * StatFunc::fprob(1, 96, kPeakF));
    PairEngine p(Bc(), 0);
    const double x = kUntested;
    SetGrid(*p.engine, {{1, 0}, {1, 1}, {1, 2}, {1, 3}, {1, 4}, {3, 0}}, {{6, 0}, {6, 1}, {6, 2}, {6, 3}, {7, 0}},
            {{0.1, 0.1, 0.01, 0.1, x},
             {0.1, 0.1, c.below, 0.1, x},
             {0.1, 0.3, kPeakF, 2.0, x},
             {0.1, 0.1, 3.0, 0.1, x},
             {0.1, 0.1, 2.0, 0.1, x},
             {0.1, 0.1, 9.0, 0.1, x}});
    p->_epi_idx.assign(2, {});
    p->_epi_idx[0] = {ivec{2}, ivec{2}};
    p->SupportRange2D();
    const auto& r = p->_epi_range[0];
    ASSERT_EQ(r[0].size(), 1u);
    EXPECT_EQ((std::array<double, 4>{r[0][0], r[1][0], r[2][0], r[3][0]}), c.range);
}

INSTANTIATE_TEST_SUITE_P(
    Walks, PairWalks,
    // row 0 (P above) is the start; rows up to the chain's end; columns from 1 (P above)
    // to the first untested cell, Chr2 15 cM
    ::testing::Values(WalkCase{"ten_times_continues", kTenTimesP, {0, 4, 1, 15}},
                      WalkCase{"above_ten_times_stops", kTenTimesP - 1e-9, {1, 4, 1, 15}}),
    support::CaseNames([](const WalkCase& c) { return c.name; }));

// ---- merging of pair loci ----

struct Pair {
    int iv1;
    double pos1, s1, e1;
    int iv2;
    double pos2, s2, e2;
    bool operator==(const Pair&) const = default;
};

void SetPairs(MCIM_I& e, const std::vector<Pair>& pairs) {
    e._epi_interval.assign(2, {});
    e._epi_pos.assign(2, {});
    e._epi_range.assign(2, {});
    for (const Pair& x : pairs) {
        e._epi_interval[0][0].push_back(x.iv1);
        e._epi_interval[0][1].push_back(x.iv2);
        e._epi_pos[0][0].push_back(x.pos1);
        e._epi_pos[0][1].push_back(x.pos2);
        for (std::size_t k = 0; k < 4; ++k) e._epi_range[0][k].push_back(std::array{x.s1, x.e1, x.s2, x.e2}[k]);
    }
}

std::vector<Pair> PairsOf(const MCIM_I& e) {
    std::vector<Pair> out;
    const auto& r = e._epi_range[0];
    for (std::size_t k = 0; k < e._epi_interval[0][0].size(); ++k)
        out.push_back({e._epi_interval[0][0][k], e._epi_pos[0][0][k], r[0][k], r[1][k], e._epi_interval[0][1][k],
                       e._epi_pos[0][1][k], r[2][k], r[3][k]});
    return out;
}

void SetQtl(PairEngine& p, const std::vector<std::array<double, 4>>& qtl) {
    for (const auto& q : qtl) {
        p->_qtl_interval[0].push_back(static_cast<int>(q[0]));
        p->_qtl_pos[0].push_back(q[1]);
        p->_qtl_range[0][0].push_back(q[2]);
        p->_qtl_range[0][1].push_back(q[3]);
        p->_X_qtl[0].push_back({p.Column(0, static_cast<int>(q[0]), q[1])});
    }
}

// The first QTL of the chromosome whose range meets the locus's wins, not the closest.
TEST(PairLoci, LocusMovesOntoTheFirstOverlappingQtlOfItsChromosome) {
    PairEngine p(Bc(), 0);
    SetQtl(p, {{1, 5, 2, 14}, {2, 1, 9, 13}});
    int iv = 2;
    double pos = 1.5, s = 10, e = 12;
    EXPECT_TRUE(p->MatchQTL1D(0, iv, pos, s, e));
    EXPECT_EQ((std::array<double, 4>{double(iv), pos, s, e}), (std::array<double, 4>{1, 5, 2, 14}));
    iv = 7, pos = 3, s = 16, e = 20;
    EXPECT_FALSE(p->MatchQTL1D(0, iv, pos, s, e));
    EXPECT_EQ(iv, 7);
}

// A locus takes the narrowest overlapping range of the pairs' loci on its chromosome,
// the later of equal widths, its own pair's included.
TEST(PairLoci, LocusTakesTheNarrowestOverlappingPairLocus) {
    PairEngine p(Bc(), 0);
    SetPairs(*p.engine, {{7, 3, 16, 22, 10, 2, 0, 5}, {7, 4, 17, 21, 11, 1, 8, 12}, {7, 6, 20, 24, 11, 5, 12, 14}});
    int iv = 7;
    double pos = 3, s = 16, e = 22;
    p->MatchLocus2D(0, iv, pos, s, e);
    EXPECT_EQ((std::array<double, 4>{double(iv), pos, s, e}), (std::array<double, 4>{7, 6, 20, 24}));
}

struct MergeCase {
    std::string name;
    std::vector<std::array<double, 4>> qtl;
    std::vector<Pair> pairs, merged;
};

class PairMerging : public ::testing::TestWithParam<MergeCase> {};

TEST_P(PairMerging, LociMoveAndDuplicatesAndCollapsedPairsGo) {
    const MergeCase& c = GetParam();
    PairEngine p(Bc(), 0);
    SetQtl(p, c.qtl);
    SetPairs(*p.engine, c.pairs);
    p->MergeEpiLoci();
    EXPECT_EQ(PairsOf(*p.engine), c.merged);
}

INSTANTIATE_TEST_SUITE_P(
    Pairs, PairMerging,
    ::testing::Values(
        // the same two loci crossed, one position 3e-7 cM off: the first pair goes
        MergeCase{"crossed_duplicates",
                  {},
                  {{1, 3, 1, 3, 6, 5, 3, 7}, {6, 5, 3, 7, 1, 3.0000003, 3.0000003, 5}},
                  {{6, 5, 3, 7, 1, 3.0000003, 3.0000003, 5}}},
        // both loci of the first pair move onto one QTL: it goes; two loci of one
        // interval that stay apart are kept
        MergeCase{"collapsing_pair",
                  {{1, 5, 0, 20}},
                  {{1, 3, 1, 5, 2, 2, 11, 13}, {11, 2, 10, 12, 11, 9, 16, 18}},
                  {{11, 2, 10, 12, 11, 9, 16, 18}}},
        MergeCase{"moved_onto_qtl", {{3, 3, 21, 26}}, {{3, 4, 22, 25, 8, 2, 31, 33}}, {{3, 3, 21, 26, 8, 2, 31, 33}}}),
    support::CaseNames([](const MergeCase& c) { return c.name; }));

// ---- the final selection ----

// The QTL list is rebuilt in the keys' text order (interval 10 before 8), one QTL per
// locus: met with two ranges it keeps a one-dimensional QTL's range, else the narrower,
// and the pairs' loci take the united values.
TEST(PairSelection, QtlListFollowsTheKeysAndUnitesEachLocus) {
    PairEngine p(Bc(), 0);
    SetQtl(p, {{8, 2, 31, 33}, {10, 4, 2, 6}});
    SetPairs(*p.engine, {{10, 4.0000002, 3, 5, 7, 3, 17, 19}});
    p->EpiModelSlct();
    EXPECT_EQ(p->_qtl_interval[0], (ivec{10, 7, 8}));
    EXPECT_EQ(p->_qtl_pos[0], (dvec{4, 3, 2}));
    EXPECT_EQ(p->_qtl_range[0][0], (dvec{2, 17, 31}));
    EXPECT_EQ(p->_qtl_range[0][1], (dvec{6, 19, 33}));
    EXPECT_EQ(p->_X_qtl[0].size(), 3u);
    // a single pair stays without a test
    EXPECT_EQ(PairsOf(*p.engine), (std::vector<Pair>{{10, 4, 2, 6, 7, 3, 17, 19}}));
    ASSERT_EQ(p->_epi_X[0].size(), 1u);
    const dvec a = p.Column(0, 10, 4), b = p.Column(0, 7, 3);
    for (std::size_t i = 0; i < a.size(); ++i) EXPECT_EQ(p->_epi_X[0][0][0][i], a[i] * b[i]);

    // a locus of two pairs with two ranges: the narrower
    PairEngine q(Bc(), 0);
    SetPairs(*q.engine, {{7, 3, 16, 20, 10, 4, 2, 6}, {3, 2, 21, 23, 7, 3, 17, 19}});
    q->EpiModelSlct();
    EXPECT_EQ(q->_qtl_interval[0], (ivec{10, 3, 7}));
    EXPECT_EQ(q->_qtl_range[0][0], (dvec{2, 21, 17}));
    for (const Pair& x : PairsOf(*q.engine)) {
        if (x.iv1 == 7) EXPECT_EQ(x.s1, 17);
        if (x.iv2 == 7) EXPECT_EQ(x.s2, 17);
    }
}

// Without the 2D scan the pairs of trait y's three QTL are tested at 1 - (1 - level)^(1/3):
// the pair with the smallest P of R's first step (pair_among_lm.tsv) enters just above
// it and not just below.
TEST(PairSelection, PairsAmongThreeQtlAreTestedAtTheLevelForThree) {
    std::ifstream in(KELS_FIXTURES "/interval/pair_among_lm.tsv");
    std::string line;
    std::getline(in, line);
    std::getline(in, line);
    int best_i = -1, best_j = -1, i = 0, j = 0;
    double best = 2.0, P = 0.0;
    while (in >> i >> j >> P)
        if (P < best) {
            best = P;
            best_i = i;
            best_j = j;
        }
    ASSERT_GE(best_i, 0);
    for (double factor : {0.99, 1.01}) {
        const double level = 1.0 - std::pow(1.0 - factor * best, 3.0);
        PairEngine p(Bc(), 0, IntervalSettings([&](RunSettings& s) {
                         s.scan_2d = false;
                         s.SL_QTL = level;
                     }));
        SetQtl(p, {{3, 3, 20, 26}, {8, 2, 31, 34}, {10, 4, 2, 6}});
        p->Search2D();
        const auto pairs = PairsOf(*p.engine);
        if (factor < 1.0) {
            EXPECT_TRUE(pairs.empty());
            continue;
        }
        ASSERT_FALSE(pairs.empty());
        const ivec qtl{3, 8, 10};
        EXPECT_EQ(pairs[0].iv1, qtl[best_i]);
        EXPECT_EQ(pairs[0].iv2, qtl[best_j]);
        // the pairs of the search among QTL are final, their columns made
        EXPECT_EQ(p->_epi_X[0].size(), pairs.size());
        EXPECT_EQ(p->_qtl_interval[0], qtl);
    }
}


// The whole pair search on a planted aa pair Chr2 32 x Chr3 4 cM without main effects
// (dh_pair.dat), with the candidates a pair selector would propose around it: the pair
// is found near its loci, its loci are QTL of the list to the last digit, and the grid
// stays only for the plots.
TEST(PairSearch, FindsThePlantedPairAndKeepsItsLociAmongTheQtl) {
    const auto d = LoadNative(kBcMap, KELS_FIXTURES "/interval/dh_pair.dat");
    for (bool plots : {false, true}) {
        PairEngine p(*d, 0, IntervalSettings([&](RunSettings& s) {
                         s.show_F = plots;
                         s.show_all_peaks = true;
                     }));
        p.slct->candidates = {{ivec{7, 7, 8, 8}, ivec{10, 11, 10, 11}}};
        p->Search();
        const auto pairs = PairsOf(*p.engine);
        ASSERT_EQ(pairs.size(), 1u);
        EXPECT_NEAR(d->Mk_pos(pairs[0].iv1) + pairs[0].pos1, 32.0, 3.0);
        EXPECT_EQ(d->Chr_of_mk(pairs[0].iv1), 1);
        EXPECT_NEAR(d->Mk_pos(pairs[0].iv2) + pairs[0].pos2, 4.0, 3.0);
        EXPECT_EQ(d->Chr_of_mk(pairs[0].iv2), 2);
        for (const Pair& x : pairs)
            for (const auto& [iv, pos, s, e] : {std::array<double, 4>{double(x.iv1), x.pos1, x.s1, x.e1},
                                                std::array<double, 4>{double(x.iv2), x.pos2, x.s2, x.e2}}) {
                bool found = false;
                for (std::size_t q = 0; q < p->_qtl_interval[0].size(); ++q)
                    found |= p->_qtl_interval[0][q] == iv && p->_qtl_pos[0][q] == pos &&
                             p->_qtl_range[0][0][q] == s && p->_qtl_range[0][1][q] == e;
                EXPECT_TRUE(found) << iv << " at " << pos;
            }
        EXPECT_EQ(p->_X_qtl[0].size(), p->_qtl_interval[0].size());
        EXPECT_EQ(p->_epi_X[0].size(), 1u);
        EXPECT_EQ(p->_F_2D[0].empty(), !plots);
        EXPECT_EQ(p->_all_peaks_2D_txt[0].rfind("_all_peaks_2D\n_critical_value ", 0), 0u);
    }
}


// ---- the grid and its peaks as the report prints them ----

// The plot prints every grid position and cell, 0 where no test ran, in the stream's
// format; the all-peaks block lists the peaks with their cells and F.
TEST(PairReport, PlotAndAllPeaksPrintTheGrid) {
    PairEngine p(Bc(), 0);
    SetGrid(*p.engine, {{1, 2}, {3, 0}}, {{7, 3}, {7, 4}}, {{1.5, 5.25}, {kUntested, kUntested}}, 3.5);
    std::ostringstream plot;
    plot << std::fixed << std::setprecision(2);
    p->OutPlotEpistasis(0, plot);
    EXPECT_EQ(plot.str(),
              "_plot_epistasis\n_critical_value 3.50\n_interval_x 7 7 ;\n_interval_y 1 3 ;\n"
              "_distance_x 3.00 4.00 ;\n_distance_y 2.00 0.00 ;\n1.50 5.25 ;\n0.00 0.00 ;\n\n");
    // a trait without a grid prints nothing
    std::ostringstream none;
    p->OutPlotEpistasis(1, none);
    EXPECT_EQ(none.str(), "");

    p->_all_peak_idx_2D.assign(2, {});
    p->_all_peak_interval_2D.assign(2, {});
    p->_all_peak_pos_2D.assign(2, {});
    p->PeakSearch2D(0, p->_all_peak_idx_2D[0], p->_all_peak_interval_2D[0], p->_all_peak_pos_2D[0], false);
    p->OutAllPeaks2D();
    EXPECT_EQ(p->_all_peaks_2D_txt[0],
              "_all_peaks_2D\n_critical_value 3.50\n"
              "QTL_i     interval_i   position_i  QTL_j     interval_j   position_j  \n"
              "1-1       C1M1-C1M2    2.0         2-2       C2M2-C2M3    19.0        5.25      \n\n");
    EXPECT_EQ(p->_all_peaks_2D_txt[1], "");
}

}  // namespace
