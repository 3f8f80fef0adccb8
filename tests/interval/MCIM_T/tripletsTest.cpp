// The triplet search after the scan: peaks of the grid, support walks, the merging of
// triplet loci, the triplets among the loci found and the final selection.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "interval/MCIM_T/TripletTestData.h"
#include "numeric/StatFunc.h"

namespace {

// A hand-made grid of trait 0: per axis its (interval, cM) positions, every triple of
// interval places tested, F(x, y, z) the value of each cell.
void SetGrid(TripletEngine& p, const std::array<std::vector<std::pair<int, double>>, 3>& axes,
             const std::function<double(int, int, int)>& F, double crit, std::array<double, 2> df = {1.0, 50.0}) {
    p->SizeScan3D();
    for (std::size_t a = 0; a < 3; ++a)
        for (const auto& [iv, d] : axes[a]) {
            p->_grid_interval_3D[0][a].push_back(iv);
            p->_grid_dist_3D[0][a].push_back(d);
        }
    const MCIM_I::GridIndex g(p->_grid_interval_3D[0]);
    for (std::size_t i = 0; i < g.intervals[0].size(); ++i)
        for (std::size_t j = 0; j < g.intervals[1].size(); ++j)
            for (std::size_t k = 0; k < g.intervals[2].size(); ++k) {
                p->_F_3D_block[0].push_back({static_cast<int>(i), static_cast<int>(j), static_cast<int>(k)});
                std::vector<float> cells;
                for (int x = 0; x < g.count[0][i]; ++x)
                    for (int y = 0; y < g.count[1][j]; ++y)
                        for (int z = 0; z < g.count[2][k]; ++z) {
                            int gx = x, gy = y, gz = z;
                            for (std::size_t m = 0; m < i; ++m) gx += g.count[0][m];
                            for (std::size_t m = 0; m < j; ++m) gy += g.count[1][m];
                            for (std::size_t m = 0; m < k; ++m) gz += g.count[2][m];
                            cells.push_back(static_cast<float>(F(gx, gy, gz)));
                        }
                p->_F_3D[0].push_back(cells);
            }
    p->_crit_3D[0] = {0.0, crit};
    p->_df_3D[0] = df;
}

std::vector<std::pair<int, double>> Positions(int interval, int count) {
    std::vector<std::pair<int, double>> v;
    for (int k = 0; k < count; ++k) v.push_back({interval, static_cast<double>(k)});
    return v;
}

std::vector<std::array<int, 3>> Peaks(TripletEngine& p, bool threshold = true) {
    std::array<ivec, 3> idx, iv;
    std::array<dvec, 3> pos;
    p->PeakSearch3D(0, idx, iv, pos, threshold);
    std::vector<std::array<int, 3>> out;
    for (std::size_t k = 0; k < idx[0].size(); ++k) out.push_back({idx[0][k], idx[1][k], idx[2][k]});
    return out;
}

using Cells = std::vector<std::array<int, 3>>;

struct PeakCase {
    const char* name;
    // Axis-0 intervals (axes 1 and 2: one interval of 5 positions each), 5 positions each.
    std::vector<int> axis0;
    double filter_window;
    double crit;
    std::function<double(int, int, int)> F;
    Cells peaks;
};

class PeakCube : public ::testing::TestWithParam<PeakCase> {};

TEST_P(PeakCube, PeaksOfTheBox) {
    const PeakCase& c = GetParam();
    const auto d = LoadTriplets(kTriSmallDat);
    RunSettings s = kTripletSettings;
    s.filter_window = c.filter_window;
    TripletEngine p(*d, 0, s);
    std::vector<std::pair<int, double>> a0;
    for (int iv : c.axis0)
        for (const auto& x : Positions(iv, 5)) a0.push_back(x);
    SetGrid(p, {a0, Positions(6, 5), Positions(10, 5)}, c.F, c.crit);
    EXPECT_EQ(Peaks(p), c.peaks);
}

// A smooth hill with its top at (x0, 2, 2).
std::function<double(int, int, int)> Hill(int x0, double top) {
    return [=](int x, int y, int z) { return top - std::abs(x - x0) - 0.5 * std::abs(y - 2) - 0.25 * std::abs(z - 2); };
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PeakCube,
    ::testing::Values(
        PeakCase{"hill", {2}, 10, 3.0, Hill(1, 9.0), {{1, 2, 2}}},
        // Two cells of the same largest F are both peaks.
        PeakCase{"plateau", {2}, 10, 3.0,
                 [](int x, int y, int z) { return (y == 2 && z == 2 && (x == 1 || x == 3)) ? 9.0 : 2.0; },
                 {{1, 2, 2}, {3, 2, 2}}},
        // F equal to the critical value passes; F just below it does not.
        PeakCase{"at_critical", {2}, 10, 9.0, Hill(1, 9.0), {{1, 2, 2}}},
        PeakCase{"below_critical", {2}, 10, 9.0 + 1e-3, Hill(1, 9.0), {}},
        // A top below 1 is no peak, even alone in its box.
        PeakCase{"below_one", {2}, 10, 0.0, Hill(1, 0.9), {}},
        // Intervals 1 and 3 are no chain: the window of a cell of interval 1 stops at its
        // last position, so both intervals hold a peak.
        PeakCase{"chain_break", {1, 3}, 10, 0.0, [](int x, int, int) { return x == 4 ? 5.0 : x == 5 ? 8.0 : 1.5; },
                 {{4, 0, 0}, {4, 0, 1}, {4, 0, 2}, {4, 0, 3}, {4, 0, 4}, {4, 1, 0}, {4, 1, 1}, {4, 1, 2}, {4, 1, 3},
                  {4, 1, 4}, {4, 2, 0}, {4, 2, 1}, {4, 2, 2}, {4, 2, 3}, {4, 2, 4}, {4, 3, 0}, {4, 3, 1}, {4, 3, 2},
                  {4, 3, 3}, {4, 3, 4}, {4, 4, 0}, {4, 4, 1}, {4, 4, 2}, {4, 4, 3}, {4, 4, 4}, {5, 0, 0}, {5, 0, 1},
                  {5, 0, 2}, {5, 0, 3}, {5, 0, 4}, {5, 1, 0}, {5, 1, 1}, {5, 1, 2}, {5, 1, 3}, {5, 1, 4}, {5, 2, 0},
                  {5, 2, 1}, {5, 2, 2}, {5, 2, 3}, {5, 2, 4}, {5, 3, 0}, {5, 3, 1}, {5, 3, 2}, {5, 3, 3}, {5, 3, 4},
                  {5, 4, 0}, {5, 4, 1}, {5, 4, 2}, {5, 4, 3}, {5, 4, 4}}},
        // A filter window below the walk (h = 0): every cell that passes is a peak.
        PeakCase{"no_window", {2}, 0.5, 8.5, Hill(1, 9.0),
                 {{1, 1, 2}, {1, 2, 0}, {1, 2, 1}, {1, 2, 2}, {1, 2, 3}, {1, 2, 4}, {1, 3, 2}}}),
    [](const auto& info) { return std::string(info.param.name); });

// The support walk along each axis stops at the first cell whose P exceeds ten times
// the peak's, that cell included, or at the end of the peak's chain.
TEST(TripletSupport, WalkEndsPastTenTimesThePeaksP) {
    const auto d = LoadTriplets(kTriSmallDat);
    TripletEngine p(*d, 0);
    const std::array<double, 2> df{1.0, 50.0};
    const double F0 = 20.0, P0 = StatFunc::fprob(df[0], df[1], F0);
    // The F whose P is ten times the peak's, and F values just inside and outside it.
    double lo = 0.0, hi = F0;
    for (int it = 0; it < 200; ++it) {
        const double mid = (lo + hi) / 2;
        (StatFunc::fprob(df[0], df[1], mid) > 10 * P0 ? lo : hi) = mid;
    }
    const double inside = hi + 0.01, outside = lo - 0.01;
    // Axis 0 of interval 2 (Chr1 10 cM): peak at position 4, inside at 2-3, outside at 1.
    const double line0[] = {0.5, outside, inside, inside, F0, inside, inside, inside, inside, inside};
    SetGrid(p, {Positions(2, 10), Positions(6, 3), Positions(10, 3)},
            [&](int x, int y, int z) { return y == 1 && z == 1 ? line0[x] : 1.0; }, 1.0, df);
    p->_tri_idx[0] = {ivec{4}, ivec{1}, ivec{1}};
    p->_tri_interval[0] = {ivec{2}, ivec{6}, ivec{10}};
    p->_tri_pos[0] = {dvec{4}, dvec{1}, dvec{1}};
    p->SupportRange3D(0);
    const auto& r = p->_tri_range[0];
    // Interval 2 starts at 10 cM: the walk down ends at position 1 (11 cM), up at the
    // chain's end (19 cM); on the other axes the first step leaves the band.
    EXPECT_DOUBLE_EQ(r[0][0], 11.0);
    EXPECT_DOUBLE_EQ(r[1][0], 19.0);
    EXPECT_DOUBLE_EQ(r[2][0], 10.0);
    EXPECT_DOUBLE_EQ(r[3][0], 12.0);
}

// A locus with its range (cM from the chromosome start).
struct L {
    int interval;
    double pos, start, end;
};
using Triplet = std::array<L, 3>;

void SetLoci(TripletEngine& p, const std::vector<L>& qtl, const std::vector<std::array<L, 2>>& pairs,
             const std::vector<Triplet>& triplets) {
    auto& e = *p.engine;
    e._qtl_interval[0].clear();
    e._qtl_pos[0].clear();
    e._qtl_range[0] = {};
    for (const L& q : qtl) {
        e._qtl_interval[0].push_back(q.interval);
        e._qtl_pos[0].push_back(q.pos);
        e._qtl_range[0][0].push_back(q.start);
        e._qtl_range[0][1].push_back(q.end);
    }
    e._epi_interval[0] = {};
    e._epi_pos[0] = {};
    e._epi_range[0] = {};
    for (const auto& pr : pairs)
        for (std::size_t l = 0; l < 2; ++l) {
            e._epi_interval[0][l].push_back(pr[l].interval);
            e._epi_pos[0][l].push_back(pr[l].pos);
            e._epi_range[0][2 * l].push_back(pr[l].start);
            e._epi_range[0][2 * l + 1].push_back(pr[l].end);
        }
    e._tri_interval[0] = {};
    e._tri_pos[0] = {};
    e._tri_range[0] = {};
    for (const Triplet& t : triplets)
        for (std::size_t l = 0; l < 3; ++l) {
            e._tri_interval[0][l].push_back(t[l].interval);
            e._tri_pos[0][l].push_back(t[l].pos);
            e._tri_range[0][2 * l].push_back(t[l].start);
            e._tri_range[0][2 * l + 1].push_back(t[l].end);
        }
}

std::vector<std::array<int, 3>> TripletIntervals(const TripletEngine& p) {
    std::vector<std::array<int, 3>> out;
    const auto& iv = p->_tri_interval[0];
    for (std::size_t k = 0; k < iv[0].size(); ++k) out.push_back({iv[0][k], iv[1][k], iv[2][k]});
    return out;
}

struct MergeCase {
    const char* name;
    std::vector<L> qtl;
    std::vector<std::array<L, 2>> pairs;
    std::vector<Triplet> triplets;
    std::vector<Triplet> merged;
};

class MergeTriplets : public ::testing::TestWithParam<MergeCase> {};

TEST_P(MergeTriplets, LociSnapAndRepeatsGo) {
    const MergeCase& c = GetParam();
    const auto d = LoadTriplets(kTriSmallDat);
    TripletEngine p(*d, 0);
    SetLoci(p, c.qtl, c.pairs, c.triplets);
    p->MergeTriLoci();
    const auto& e = *p.engine;
    ASSERT_EQ(e._tri_interval[0][0].size(), c.merged.size());
    for (std::size_t k = 0; k < c.merged.size(); ++k)
        for (std::size_t l = 0; l < 3; ++l) {
            EXPECT_EQ(e._tri_interval[0][l][k], c.merged[k][l].interval) << k << " " << l;
            EXPECT_DOUBLE_EQ(e._tri_pos[0][l][k], c.merged[k][l].pos) << k << " " << l;
            EXPECT_DOUBLE_EQ(e._tri_range[0][2 * l][k], c.merged[k][l].start);
            EXPECT_DOUBLE_EQ(e._tri_range[0][2 * l + 1][k], c.merged[k][l].end);
        }
}

// Intervals: Chr1 1-3 (0, 10, 20 cM), Chr2 5-7, Chr3 9-11.
const L kA{2, 5.0, 13.0, 17.0}, kB{6, 5.0, 13.0, 17.0}, kC{10, 5.0, 12.0, 18.0};

using Tr = Triplet;

INSTANTIATE_TEST_SUITE_P(
    Cases, MergeTriplets,
    ::testing::Values(
        // A QTL whose range overlaps takes the locus, even when wider.
        MergeCase{"qtl_even_wider", {L{2, 7.0, 5.0, 25.0}}, {}, {Tr{kA, kB, kC}}, {Tr{L{2, 7.0, 5.0, 25.0}, kB, kC}}},
        // A QTL of another chromosome, whatever its range, does not.
        MergeCase{"qtl_elsewhere", {L{10, 5.0, 13.0, 17.0}}, {}, {Tr{L{1, 1.0, 0.0, 3.0}, kA, kB}},
                  {Tr{L{1, 1.0, 0.0, 3.0}, kA, kB}}},
        // A pair locus only when it is not wider.
        MergeCase{"pair_wider", {}, {{L{6, 3.0, 5.0, 25.0}, L{1, 1.0, 0.0, 3.0}}}, {Tr{kA, kB, kC}}, {Tr{kA, kB, kC}}},
        MergeCase{"pair_narrower", {}, {{L{6, 4.0, 14.0, 16.0}, L{1, 1.0, 0.0, 3.0}}}, {Tr{kA, kB, kC}},
                  {Tr{kA, L{6, 4.0, 14.0, 16.0}, kC}}},
        // With two triplets a locus ends on the last narrowing locus of any triplet: kB
        // takes (6, 4) and then the narrower (6, 6); the second triplet's (6, 4) then
        // takes (6, 6) too, which leaves it two loci in one, and it goes.
        MergeCase{"last_narrowing",
                  {},
                  {},
                  {Tr{kA, kB, kC}, Tr{L{1, 5.0, 3.0, 9.0}, L{6, 4.0, 14.0, 16.5}, L{6, 6.0, 14.5, 16.0}}},
                  {Tr{kA, L{6, 6.0, 14.5, 16.0}, kC}}},
        // Triplets of the same three intervals in another order and at other positions
        // are repeats: the later one stays.
        MergeCase{"repeat",
                  {},
                  {},
                  {Tr{L{3, 1.0, 20.0, 22.0}, L{5, 2.0, 1.0, 3.0}, L{10, 8.0, 17.0, 19.0}},
                   Tr{L{10, 2.0, 11.0, 13.0}, L{3, 8.0, 27.0, 29.0}, L{5, 8.0, 7.0, 9.0}}},
                  {Tr{L{10, 2.0, 11.0, 13.0}, L{3, 8.0, 27.0, 29.0}, L{5, 8.0, 7.0, 9.0}}}},
        // Two loci that merge onto one QTL leave a pair's column: the triplet goes.
        MergeCase{"degenerate", {L{6, 5.0, 10.0, 30.0}}, {}, {Tr{kA, L{6, 2.0, 11.0, 13.0}, L{6, 8.0, 17.0, 19.0}}},
                  {}},
        // Distinct loci of one interval stay.
        MergeCase{"one_interval", {}, {}, {Tr{kA, L{6, 2.0, 11.0, 13.0}, L{6, 8.0, 17.0, 19.0}}},
                  {Tr{kA, L{6, 2.0, 11.0, 13.0}, L{6, 8.0, 17.0, 19.0}}}}),
    [](const auto& info) { return std::string(info.param.name); });

// Triplets among the loci found: a pair with a third locus, a QTL or another pair's
// locus, tested stepwise against the QTL and pairs.
struct AmongCase {
    const char* name;
    std::vector<L> qtl;
    std::vector<std::array<L, 2>> pairs;
    std::vector<std::array<int, 3>> found;
};

class TripletsAmongLoci : public ::testing::TestWithParam<AmongCase> {};

TEST_P(TripletsAmongLoci, PairsWithAThirdLocus) {
    const AmongCase& c = GetParam();
    const auto d = LoadTriplets(kTriDat);
    TripletEngine p(*d, 0);
    SetLoci(p, c.qtl, c.pairs, {});
    auto& e = *p.engine;
    for (std::size_t q = 0; q < c.qtl.size(); ++q) e._X_qtl[0].push_back({p.Column(0, c.qtl[q].interval, c.qtl[q].pos)});
    for (const auto& pr : c.pairs) {
        dvec a = p.Column(0, pr[0].interval, pr[0].pos), b = p.Column(0, pr[1].interval, pr[1].pos);
        for (std::size_t i = 0; i < a.size(); ++i) a[i] *= b[i];
        e._epi_X[0].push_back({a});
    }
    p->TriAmongQTL();
    EXPECT_EQ(TripletIntervals(p), c.found);
}

const L kQ1{2, 5.0, 12.0, 18.0}, kQ3{10, 5.0, 12.0, 18.0}, kP2{6, 5.0, 12.0, 18.0};

INSTANTIATE_TEST_SUITE_P(
    Cases, TripletsAmongLoci,
    ::testing::Values(
        // The planted triplet: the pair (Chr1 15, Chr2 15) with the QTL Chr3 15.
        AmongCase{"planted", {kQ1, kQ3}, {{kQ1, kP2}}, {{2, 6, 10}}},
        // Its loci in genome order, whatever the pair's order.
        AmongCase{"genome_order", {kQ1, kQ3}, {{kP2, kQ1}}, {{2, 6, 10}}},
        // No pair, no triplet.
        AmongCase{"no_pair", {kQ1, kQ3, kP2}, {}, {}},
        // A pool of one pair only has two loci.
        AmongCase{"one_pair_only", {}, {{kQ1, kP2}}, {}},
        // A third locus next to a pair's interval is never combined with it.
        AmongCase{"neighbour", {kQ1, {7, 5.0, 22.0, 28.0}}, {{kQ1, kP2}}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
