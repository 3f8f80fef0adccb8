// The partial two-dimensional interval scan: the F of grid cells against R's lm/anova
// and R/qtl's scantwo (tests/fixtures/interval/pair_scan_rqtl.tsv, make_pair_scan.R),
// the permutation path against the plain one, thread counts, the grouping of the
// candidates, the cells no test reaches, critical values, and the runs that test
// nothing or cannot test.
#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

#include "interval/MCIM_I/PairTestData.h"
#include "numeric/StatFunc.h"
#include "support/ErrorText.h"
#include "support/Lcg.h"

namespace {

// A reference row: population, kind, Chr1 cM, Chr2 cM, F.
struct RefCell {
    std::string pop, kind;
    int x = 0, z = 0;
    double F = 0.0;
};

std::vector<RefCell> ReadRef() {
    std::ifstream in(KELS_FIXTURES "/interval/pair_scan_rqtl.tsv");
    std::string line;
    std::getline(in, line);
    std::getline(in, line);
    std::vector<RefCell> rows;
    for (RefCell r; in >> r.pop >> r.kind >> r.x >> r.z >> r.F;) rows.push_back(r);
    return rows;
}

double CellF(const MCIM_I& e, int r, int c) {
    const MCIM_I::GridIndex g(e._grid_interval_2D[0]);
    const double* F = e.CellF(0, g, r, c);
    return F ? *F : -1.0;
}

// Intervals (global numbers of their left markers) of bc_hk.map: Chr1 10-20 and 20-35 cM
// are 2 and 3, Chr2 15-30 and 30-40 are 7 and 8, Chr3 0-8 and 8-20 are 10 and 11.
// The background B of the reference: trait y's QTL column at Chr1 23 cM and, as the
// pairs' cofactor, the marker column of c3m2.
void SetBackground(PairEngine& p, int cells_cofactor_u = 0, double du = 0, int v = 0, double dv = 0) {
    p->_X_qtl[0] = {{p.Column(0, 3, 3.0)}};
    for (int u : {2, 3})
        for (int w : {7, 8}) {
            dmat cof{p.Column(0, 11, 0.0)};
            if (u == cells_cofactor_u && w == v) {
                cof.push_back(p.Column(0, u, du));
                cof.push_back(p.Column(0, v, dv));
            }
            p.slct->cofactors[{0, u, w}] = cof;
        }
}

struct PopCase {
    std::string name, ref, dat;
    int permutations;
};

class PairScanReference : public ::testing::TestWithParam<PopCase> {};

// Every cell of the candidates' rectangle against anova(lm(y ~ B), lm(y ~ B + a_x a_y));
// the adjacent candidate (10, 11) adds grid rows and columns whose cells no test reaches.
TEST_P(PairScanReference, GridCellsMatchLmAnova) {
    const PopCase& pc = GetParam();
    const auto d = LoadNative(kBcMap, pc.dat);
    PairEngine p(*d, pc.permutations);
    SetBackground(p);
    p.Candidates(0, {{2, 7}, {2, 8}, {3, 7}, {3, 8}, {10, 11}});
    p->Scan2D();
    int checked = 0;
    for (const RefCell& ref : ReadRef()) {
        if (ref.pop != pc.ref || ref.kind != "lm") continue;
        const int r = GridAt(*p.engine, *d, 0, 0, ref.x), c = GridAt(*p.engine, *d, 1, 1, ref.z);
        ASSERT_GE(r, 0);
        ASSERT_GE(c, 0);
        EXPECT_NEAR(CellF(*p.engine, r, c), ref.F, 1e-6 * std::max(1.0, ref.F)) << ref.x << " x " << ref.z;
        ++checked;
    }
    EXPECT_EQ(checked, 169);
    // Axis 0: 10 + 15 positions of intervals 2 and 3 and 8 of interval 10; axis 1: 15
    // + 10 of intervals 7 and 8 and 12 of interval 11.
    ASSERT_EQ(p->_grid_interval_2D[0][0].size(), 33u);
    ASSERT_EQ(p->_grid_interval_2D[0][1].size(), 37u);
    int untested = 0;
    for (int r = 0; r < 33; ++r)
        for (int c = 0; c < 37; ++c) untested += CellF(*p.engine, r, c) < 0.0;
    EXPECT_EQ(untested, 33 * 37 - 25 * 25);
    // intercept, QTL, cofactor and the pair's column
    EXPECT_EQ(p->_df_2D[0][0], 1.0);
    EXPECT_EQ(p->_df_2D[0][1], 96.0);
    if (pc.permutations > 0) {
        EXPECT_TRUE(p->_P_2D.empty());
        EXPECT_EQ(p->_permu_max_2D[0].size(), static_cast<std::size_t>(pc.permutations));
    } else {
        EXPECT_EQ(p->_P_2D[0].size(), 625u);
    }
}

// With both loci's additive columns in the background the cell's F is the interaction
// F of R/qtl's two-locus Haley-Knott model: scantwo(method = "hk", addcovar = B).
TEST_P(PairScanReference, CellWithItsLociInTheBackgroundMatchesScantwo) {
    const PopCase& pc = GetParam();
    const auto d = LoadNative(kBcMap, pc.dat);
    for (const RefCell& ref : ReadRef()) {
        if (ref.pop != pc.ref || ref.kind != "scantwo") continue;
        const int u = ref.x < 20 ? 2 : 3, v = ref.z < 30 ? 7 : 8;
        const double du = ref.x - d->Mk_pos(u), dv = ref.z - d->Mk_pos(v);
        PairEngine p(*d, pc.permutations);
        SetBackground(p, u, du, v, dv);
        p.Candidates(0, {{u, v}});
        p->Scan2D();
        const int r = GridAt(*p.engine, *d, 0, 0, ref.x), c = GridAt(*p.engine, *d, 1, 1, ref.z);
        EXPECT_NEAR(CellF(*p.engine, r, c), ref.F, 1e-6 * std::max(1.0, ref.F)) << ref.x << " x " << ref.z;
    }
}

INSTANTIATE_TEST_SUITE_P(Populations, PairScanReference,
                         ::testing::Values(PopCase{"bc", "bc", kBcDat, 0}, PopCase{"dh", "dh", kDhDat, 0},
                                           PopCase{"bc_permuted", "bc", kBcDat, 30},
                                           PopCase{"dh_permuted", "dh", kDhDat, 30}),
                         support::CaseNames([](const PopCase& c) { return c.name; }));


// The backgrounds differ by interval pair (a cofactor for the pairs of interval 2 only)
// and the jobs run on any number of threads: the grid, the P-values, the permutations'
// maxima and the degrees of freedom are the same to the last bit.
TEST(PairScan, ResultsDoNotDependOnTheThreadCount) {
    const auto d = LoadNative(kBcMap, kBcDat);
    const int threads = omp_get_max_threads();
    for (int permutations : {0, 40}) {
        auto run = [&](int n) {
            omp_set_num_threads(n);
            auto p = std::make_unique<PairEngine>(*d, permutations);
            (*p)->_X_qtl[0] = {{p->Column(0, 3, 3.0)}};
            for (int v : {7, 8}) p->slct->cofactors[{0, 2, v}] = {p->Column(0, 11, 0.0)};
            p->Candidates(0, {{1, 7}, {2, 8}, {3, 8}, {10, 11}});
            p->Candidates(1, {{2, 6}, {3, 7}});
            (*p)->Scan2D();
            return p;
        };
        const auto one = run(1), two = run(2), six = run(6);
        omp_set_num_threads(threads);
        for (const auto* other : {two.get(), six.get()}) {
            EXPECT_EQ((*one)->_F_2D, (*other)->_F_2D) << permutations;
            EXPECT_EQ((*one)->_F_2D_block, (*other)->_F_2D_block);
            EXPECT_EQ((*one)->_P_2D, (*other)->_P_2D);
            EXPECT_EQ((*one)->_permu_max_2D, (*other)->_permu_max_2D);
            EXPECT_EQ((*one)->_df_2D, (*other)->_df_2D);
        }
    }
}

// A group runs while the first intervals rise by at most 1 from one candidate to the
// next; the cross product of a group tests pairs no single candidate named, a pair of
// one interval or of adjacent intervals none.
TEST(PairScan, CandidatesFormGroupsWhoseCrossProductIsTested) {
    const auto d = LoadNative(kBcMap, kBcDat);
    PairEngine p(*d, 0);
    p.Candidates(0, {{5, 8}, {5, 10}, {6, 9}, {12, 14}, {13, 14}, {3, 2}, {9, 10}});
    int i = 0;
    ivec A, B;
    p->GroupCandidates(0, i, A, B);
    EXPECT_EQ(i, 3);
    EXPECT_EQ(A, (ivec{5, 6}));
    EXPECT_EQ(B, (ivec{8, 9, 10}));
    p->GroupCandidates(0, i, A, B);
    // 12, 13, then 3: a decrease continues the group, 9 after 3 starts the next
    EXPECT_EQ(i, 6);
    EXPECT_EQ(A, (ivec{3, 12, 13}));
    EXPECT_EQ(B, (ivec{2, 14}));
    EXPECT_EQ(p->TestedPairs(0), (std::vector<std::array<int, 2>>{
                                     {5, 8}, {5, 9}, {5, 10}, {6, 8}, {6, 9}, {6, 10}, {3, 14}, {12, 14}}));
}

// N = 100 maxima at level 0.05: the mean of the 95th and 96th smallest, and its P.
TEST(PairScanCritical, PermutationsGiveTheMeanOfTheTwoOrderStatistics) {
    const auto d = LoadNative(kBcMap, kBcDat);
    PairEngine p(*d, 100);
    p->SizeScan2D();
    dvec maxima(100);
    std::iota(maxima.begin(), maxima.end(), 1.0);
    support::Lcg lcg(7);
    for (std::size_t k = maxima.size(); k-- > 1;)
        std::swap(maxima[k], maxima[static_cast<std::size_t>(lcg.Uniform() * static_cast<double>(k + 1)) % (k + 1)]);
    p->_permu_max_2D[0] = maxima;
    p->_df_2D[0] = {1.0, 96.0};
    p->CriticalValue2D();
    EXPECT_EQ(p->_crit_2D[0][1], 95.5);
    EXPECT_NEAR(p->_crit_2D[0][0], StatFunc::fprob(1, 96, 95.5), 1e-12);
    // trait z ran no test: nothing is declared
    EXPECT_EQ(p->_crit_2D[1][0], 0.0);
    EXPECT_TRUE(std::isinf(p->_crit_2D[1][1]));
}

// Candidates of one interval or of adjacent intervals alone: the grid is laid, no test
// runs, and the trait has neither degrees of freedom nor a critical value, so no cell
// is a peak.
TEST(PairScan, OnlyIdenticalOrAdjacentIntervalsRunNoTest) {
    const auto d = LoadNative(kBcMap, kBcDat);
    for (int permutations : {0, 20}) {
        PairEngine p(*d, permutations);
        p.Candidates(0, {{2, 3}, {3, 3}});
        p->Scan2D();
        p->CriticalValue2D();
        EXPECT_EQ(p->_grid_interval_2D[0][0].size(), 25u);
        EXPECT_TRUE(p->_F_2D[0].empty());
        EXPECT_EQ(p->_df_2D[0][0], 0.0);
        EXPECT_TRUE(std::isinf(p->_crit_2D[0][1]));
        std::vector<std::array<ivec, 2>> idx, iv;
        std::vector<std::array<dvec, 2>> pos;
        p->PeakSearch2D(idx, iv, pos, false);
        EXPECT_TRUE(idx[0][0].empty());
    }
}

// A trait that is not mapped is skipped; a pair test with more background columns than
// the trait's observations allow gives F 0, with permutations or without.
TEST(PairScan, UnmappedTraitsAreSkippedAndTestsWithoutErrorDegreesGiveZero) {
    const auto d = LoadNative(kBcMap, kBcDat);
    for (int permutations : {0, 20}) {
        PairEngine p(*d, permutations);
        p->_design[1].not_mapped = "not mapped";
        p.Candidates(0, {{2, 7}});
        p.Candidates(1, {{2, 7}});
        support::Lcg lcg(3);
        dmat wide(98, dvec(100));
        for (dvec& col : wide)
            for (double& x : col) x = lcg.Uniform();
        p.slct->cofactors[{0, 2, 7}] = wide;
        ASSERT_EQ(error_text([&] { p->Scan2D(); }), "");
        p->CriticalValue2D();
        ASSERT_EQ(p->_F_2D[0].size(), 1u);
        for (double F : p->_F_2D[0][0]) EXPECT_EQ(F, 0.0);
        EXPECT_TRUE(p->_grid_interval_2D[1][0].empty());
        EXPECT_TRUE(p->_F_2D[1].empty());
        EXPECT_TRUE(std::isinf(p->_crit_2D[1][1]));
    }
}

// An error on a thread of the scan ends the scan with its message.
TEST(PairScan, AnErrorOnAThreadEndsTheScanWithItsMessage) {
    const auto d = LoadNative(kBcMap, kBcDat);
    for (int permutations : {0, 20}) {
        PairEngine p(*d, permutations);
        p.Candidates(0, {{1, 6}, {2, 7}, {3, 8}});
        p.slct->fail = [](int, int u, int) {
            if (u == 3) throw kels::Error("No cofactors for this pair!");
        };
        EXPECT_EQ(error_text([&] { p->Scan2D(); }), "No cofactors for this pair!");
    }
}

// The grid's need, checked before the scan: per cell its F, per test its P (without
// permutations), the blocks' table and the axes' positions; a need larger than the
// memory is refused with the amount and what lowers it.
TEST(PairScan, GridNeedIsCheckedBeforeTheScan) {
    const auto d = LoadNative(kBcMap, kBcDat);
    for (bool plots : {false, true}) {
        PairEngine p(*d, 0, IntervalSettings([&](RunSettings& s) { s.show_F = plots; }));
        // trait y: 10 x 15 cells, tested once; trait z: (10 + 15) x 10 cells, the pair (3, 8)
        // in both groups, on axes of 10 + 15 + 8 and 10 positions
        p.Candidates(0, {{2, 7}});
        p.Candidates(1, {{2, 8}, {3, 8}, {3, 8}, {10, 8}, {3, 8}});
        const MemoryNeed::Need need = p->Scan2DNeed();
        const double y = 150 * 8 + 150 * 8 + 1 * 1 * 4 + 25 * 16;
        const double z = 250 * 8 + 400 * 8 + 3 * 1 * 4 + 43 * 16;
        EXPECT_EQ(need.shared, plots ? y + z : std::max(y, z));
        const std::string message = error_text([&] { MemoryNeed::require(need, 100.0); });
        EXPECT_NE(message.find("The partial 2D scan of 250 grid cells in its largest trait needs"), std::string::npos)
            << message;
        EXPECT_NE(message.find("raise _walk_speed, or seek epistasis among the 1D QTL alone with -2d 0"),
                  std::string::npos)
            << message;
    }
}

}  // namespace
