// The partial three-dimensional interval scan: the F of grid cells against R's
// lm/anova (tests/fixtures/interval/tri_scan_lm.tsv, make_tri_fixtures.R) with and
// without permutations, the grouping of the candidates and the triples tested, thread
// counts, and a trait whose candidates test nothing.
#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "interval/MCIM_T/TripletTestData.h"
#include "numeric/MemoryNeed.h"
#include "support/ErrorText.h"

namespace {

struct RefCell {
    int x1, x2, x3;
    double F;
};

std::vector<RefCell> ReadRef() {
    std::ifstream in(KELS_FIXTURES "/interval/tri_scan_lm.tsv");
    std::string line;
    std::getline(in, line);
    std::getline(in, line);
    std::vector<RefCell> rows;
    for (RefCell r{}; in >> r.x1 >> r.x2 >> r.x3 >> r.F;) rows.push_back(r);
    return rows;
}

const RunSettings kWalk2 = [] {
    RunSettings s = kTripletSettings;
    s.walk_speed = 2.0;
    return s;
}();

// The grid position of axis a at cM x of chromosome c (from 0).
int GridAt(const MCIM_T& e, const data& d, int a, int c, int x) {
    const ivec& iv = e._grid_interval_3D[0][a];
    for (std::size_t k = 0; k < iv.size(); ++k)
        if (d.Chr_of_mk(iv[k]) == c && std::fabs(d.Mk_pos(iv[k]) + e._grid_dist_3D[0][a][k] - x) < 1e-9)
            return static_cast<int>(k);
    return -1;
}

double CellF(const MCIM_T& e, int x, int y, int z) {
    const float* F = e.CellF3D(0, e.GridOf(0), x, y, z);
    return F ? static_cast<double>(*F) : -1.0;
}

// The background of the reference: the QTL at Chr1 15 cM and the pair (Chr1 15, Chr2 15).
void SetBackground(TripletEngine& p) {
    const dvec a1 = p.Column(0, 2, 5.0), a2 = p.Column(0, 6, 5.0);
    dvec aa(a1.size());
    for (std::size_t i = 0; i < aa.size(); ++i) aa[i] = a1[i] * a2[i];
    p->_X_qtl[0] = {{a1}};
    p->_epi_X[0] = {{aa}};
}

class TripletScanReference : public ::testing::TestWithParam<int> {};

// Every cell of the reference against anova(lm(y ~ B), lm(y ~ B + c1 c2 c3)); the
// candidate (1, 2, 9) puts interval 2 of Chr1 on axis 1, where no triple is tested.
TEST_P(TripletScanReference, GridCellsMatchLmAnova) {
    const int permutations = GetParam();
    const auto d = LoadTriplets(kTriSmallDat, kWalk2);
    TripletEngine p(*d, permutations, kWalk2);
    SetBackground(p);
    p.Candidates(0, {{1, 2, 9}, {2, 5, 9}, {2, 6, 10}, {3, 7, 11}});
    p->SizeScan3D();
    p->Scan3D(0);
    int checked = 0;
    for (const RefCell& ref : ReadRef()) {
        const int x = GridAt(*p.engine, *d, 0, 0, ref.x1), y = GridAt(*p.engine, *d, 1, 1, ref.x2),
                  z = GridAt(*p.engine, *d, 2, 2, ref.x3);
        ASSERT_TRUE(x >= 0 && y >= 0 && z >= 0) << ref.x1 << " " << ref.x2 << " " << ref.x3;
        // Cells keep their F as floats.
        EXPECT_NEAR(CellF(*p.engine, x, y, z), ref.F, 1e-6 * std::max(1.0, ref.F))
            << ref.x1 << " x " << ref.x2 << " x " << ref.x3;
        ++checked;
    }
    EXPECT_EQ(checked, 2250);
    // Axes: 5 positions per interval (1, 2, 3; 2, 5, 6, 7; 9, 10, 11).
    ASSERT_EQ(p->_grid_interval_3D[0][0].size(), 15u);
    ASSERT_EQ(p->_grid_interval_3D[0][1].size(), 20u);
    ASSERT_EQ(p->_grid_interval_3D[0][2].size(), 15u);
    int untested = 0;
    for (int x = 0; x < 15; ++x)
        for (int y = 0; y < 20; ++y)
            for (int z = 0; z < 15; ++z) untested += CellF(*p.engine, x, y, z) < 0.0;
    EXPECT_EQ(untested, 15 * 5 * 15);
    // intercept, QTL, pair and the triplet's column
    EXPECT_EQ(p->_df_3D[0][0], 1.0);
    EXPECT_EQ(p->_df_3D[0][1], 56.0);
    if (permutations > 0) {
        EXPECT_TRUE(p->_P_3D.empty());
        EXPECT_EQ(p->_permu_max_3D[0].size(), static_cast<std::size_t>(permutations));
    } else {
        EXPECT_EQ(p->_P_3D[0].size(), 27u * 125u);
    }
}

INSTANTIATE_TEST_SUITE_P(Permutations, TripletScanReference, ::testing::Values(0, 30));

// A group runs while the axis-0 intervals rise by at most 1 from one candidate to the
// next; its axis lists are crossed in full.
TEST(TripletScan, CandidatesFormGroupsByTheirFirstInterval) {
    const auto d = LoadTriplets(kTriSmallDat);
    TripletEngine p(*d, 0);
    p.Candidates(0, {{3, 6, 10}, {3, 7, 11}, {4, 7, 10}, {9, 5, 2}});
    int i = 0;
    std::array<ivec, 3> axes;
    p->GroupCandidates3D(0, i, axes);
    EXPECT_EQ(i, 3);
    EXPECT_EQ(axes[0], (ivec{3, 4}));
    EXPECT_EQ(axes[1], (ivec{6, 7}));
    EXPECT_EQ(axes[2], (ivec{10, 11}));
    p->GroupCandidates3D(0, i, axes);
    EXPECT_EQ(i, 4);
    EXPECT_EQ(axes[0], (ivec{9}));
}

struct TripleCase {
    std::array<int, 3> triple;
    bool tested;
};

class TestedTriple : public ::testing::TestWithParam<TripleCase> {};

// A triple is tested when no two of its intervals are one or adjacent: r - q > 1 and
// s - r > 1.
TEST_P(TestedTriple, OnlyTriplesOfSeparateIntervals) {
    const auto d = LoadTriplets(kTriSmallDat);
    TripletEngine p(*d, 0);
    p.Candidates(0, {GetParam().triple});
    const auto tested = p->TestedTriples(0);
    EXPECT_EQ(tested.size(), GetParam().tested ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, TestedTriple,
                         ::testing::Values(TripleCase{{3, 5, 7}, true}, TripleCase{{3, 5, 6}, false},
                                           TripleCase{{3, 4, 9}, false}, TripleCase{{3, 9, 10}, false},
                                           TripleCase{{3, 3, 9}, false}));

// The jobs run on any number of threads: cells, P-values, maxima, degrees of freedom
// and peaks are the same to the last bit.
TEST(TripletScan, ResultsDoNotDependOnTheThreadCount) {
    const auto d = LoadTriplets(kTriSmallDat);
    const int threads = omp_get_max_threads();
    for (int permutations : {0, 40}) {
        auto run = [&](int n) {
            omp_set_num_threads(n);
            auto p = std::make_unique<TripletEngine>(*d, permutations, kWalk2);
            SetBackground(*p);
            p->slct->cofactors[{0, 2, 6, 10}] = {p->Column(0, 11, 0.0)};
            p->Candidates(0, {{1, 5, 9}, {2, 6, 10}, {3, 7, 11}});
            (*p)->SizeScan3D();
            (*p)->Scan3D(0);
            (*p)->CriticalValue3D(0);
            (*p)->PeakSearch3D(0, (*p)->_tri_idx[0], (*p)->_tri_interval[0], (*p)->_tri_pos[0], false);
            return p;
        };
        const auto one = run(1), two = run(2), four = run(4);
        omp_set_num_threads(threads);
        for (const auto* other : {two.get(), four.get()}) {
            EXPECT_EQ((*one)->_F_3D, (*other)->_F_3D) << permutations;
            EXPECT_EQ((*one)->_P_3D, (*other)->_P_3D);
            EXPECT_EQ((*one)->_permu_max_3D, (*other)->_permu_max_3D);
            EXPECT_EQ((*one)->_df_3D, (*other)->_df_3D);
            EXPECT_EQ((*one)->_crit_3D, (*other)->_crit_3D);
            EXPECT_EQ((*one)->_tri_idx, (*other)->_tri_idx);
        }
        EXPECT_FALSE((*one)->_tri_idx[0][0].empty());
    }
}

// Candidates whose triples are all adjacent test nothing: degrees of freedom 0, no
// critical value to pass, no peak.
TEST(TripletScan, ATraitWithoutTestDeclaresNothing) {
    const auto d = LoadTriplets(kTriSmallDat);
    TripletEngine p(*d, 0);
    p.Candidates(0, {{1, 2, 9}, {5, 6, 7}});
    p->SizeScan3D();
    p->Scan3D(0);
    p->CriticalValue3D(0);
    EXPECT_EQ(p->_df_3D[0][0], 0.0);
    EXPECT_TRUE(std::isinf(p->_crit_3D[0][1]));
    p->PeakSearch3D(0, p->_tri_idx[0], p->_tri_interval[0], p->_tri_pos[0], true);
    EXPECT_TRUE(p->_tri_idx[0][0].empty());
    EXPECT_TRUE(p->_P_3D[0].empty());
}

// The tested cells' need, checked before the scan: per cell its F as a float and, without
// permutations, its P twice, per tested triple its key, per axis position its place; one
// trait's at a time, every trait's when the plots keep them; a need larger than the
// memory is refused with the amount and what lowers it.
TEST(TripletScan, CellNeedIsCheckedBeforeTheScan) {
    const auto d = LoadTriplets(kTriDat);
    for (bool plots : {false, true}) {
        SCOPED_TRACE(plots);
        TripletEngine p(*d, 0, IntervalSettings([&](RunSettings& s) {
            s.map_epistasis = true;
            s.show_F = plots;
        }));
        // y: one triple of 10 x 10 x 10 cells; z: the group {1, 2} x {5, 6} x {9, 10},
        // eight triples of 1000 cells, 60 axis positions
        p.Candidates(0, {{1, 5, 9}});
        p.Candidates(1, {{1, 5, 9}, {2, 6, 10}});
        const MemoryNeed::Need need = p->Scan3DNeed();
        const double y = 1000 * 20 + 1 * 36 + 30 * 16;
        const double z = 8000 * 20 + 8 * 36 + 60 * 16;
        EXPECT_EQ(need.shared, plots ? y + z : std::max(y, z));
        const std::string message = error_text([&] { MemoryNeed::require(need, 100.0); });
        EXPECT_NE(message.find("The partial 3D scan of 8000 grid cells in its largest trait needs"), std::string::npos)
            << message;
        EXPECT_NE(message.find("raise _walk_speed, or seek triplets among the loci found"), std::string::npos)
            << message;
    }
    // Nothing is needed when no trait tests a triple.
    TripletEngine none(*d, 0);
    none.Candidates(0, {{1, 2, 3}});
    EXPECT_EQ(none->Scan3DNeed().shared, 0.0);
}

}  // namespace
