// Additive and dominance coefficients at markers and at test positions.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>

#include "data/GenetFunc.h"
#include "data/data_BC.h"
#include "data/data_DH.h"
#include "data/data_F2.h"
#include "data/PopData.h"
#include "data/RqtlRows.h"

namespace {

template <class Pop>
std::unique_ptr<PopData<Pop>> make(int code, const std::vector<std::vector<double>>& map,
                                   const std::vector<std::vector<std::string>>& calls,
                                   const std::string& symbols = "ABHCD") {
    auto pop = std::make_unique<PopData<Pop>>(code);
    pop->set_map(map);
    pop->set_calls(calls, symbols);
    pop->AddCoeff();
    return pop;
}

// Calls that name one class give fixed coefficients; others take the expectation.
TEST(MarkerCoefficients, ExactCallsAndExpectations) {
    const double r = GenetFunc::haldance(10);
    auto f2 = make<data_F2>(5, {{0, 10}, {0}}, {{"AB", "HA", ".A", "A."}, {"A", "B", "H", "."}});
    struct Case {
        int ind, c, i;
        double a, d;
    };
    const double het = 2 * r * (1 - r), hom = (1 - r) * (1 - r), rec = r * r;
    for (const Case& k : {Case{0, 0, 0, 1, -0.5}, Case{0, 0, 1, -1, -0.5}, Case{1, 0, 0, 0, 0.5},
                          // a missing call at the first marker takes the right side alone, at the
                          // last marker the left side alone: P = ((1-r)^2, 2r(1-r), r^2)
                          Case{2, 0, 0, hom - rec, (het - hom - rec) / 2}, Case{3, 0, 1, hom - rec, (het - hom - rec) / 2},
                          // one marker on the chromosome: the prior
                          Case{3, 1, 0, 0, 0}}) {
        EXPECT_NEAR(f2->Coeff_a(k.ind, k.c, k.i), k.a, 1e-15) << k.ind << " " << k.c << " " << k.i;
        EXPECT_NEAR(f2->Coeff_d(k.ind, k.c, k.i), k.d, 1e-15) << k.ind << " " << k.c << " " << k.i;
    }
    // A backcross to P1 without information: prior (0.5, 0.5, 0).
    auto bc = make<data_BC>(2, {{0}}, {{"."}});
    EXPECT_EQ(bc->Coeff_a(0, 0, 0), 0.5);
    EXPECT_EQ(bc->Coeff_d(0, 0, 0), 0.0);
    // With only P1 and P2 defined, a heterozygote-like call is no call.
    auto dh = make<data_DH>(0, {{0}}, {{"H"}}, "AB");
    EXPECT_EQ(dh->Coeff_a(0, 0, 0), 0.0);
    EXPECT_EQ(dh->Coeff_d(0, 0, 0), -0.5);
}

// A missing or dominant middle marker of an F2 (R/qtl, Haldane, on the marker).
TEST(MarkerCoefficients, MissingAndDominantMarkersMatchRqtl) {
    int checked = 0;
    for (const auto& row : rqtl_rows()) {
        if (row.cross != "f2" || row.mapfun != "haldane" || row.pos != row.spacing) continue;
        if (row.code[1] != 0 && row.code[1] < 4) continue;
        std::string calls;
        for (int code : row.code) calls += rqtl_cross("f2").calls[code];
        auto pop = make<data_F2>(5, {{0, row.spacing, 2 * row.spacing}}, {{calls}});
        EXPECT_NEAR(pop->Coeff_a(0, 0, 1), row.p[0] - row.p[2], 1e-6) << calls;
        EXPECT_NEAR(pop->Coeff_d(0, 0, 1), (row.p[1] - row.p[0] - row.p[2]) / 2, 1e-6) << calls;
        ++checked;
    }
    EXPECT_EQ(checked, 3 * 25);
}

// One vector per marker in global order over the kept lines, an individual listed
// once per kept line.
TEST(MarkerCoefficients, PerMarkerListsFollowTheKeptLines) {
    auto pop = make<data_F2>(5, {{0, 10, 20}, {0, 15}}, {{"AB.", "HHA", "BAB"}, {"AB", ".H", "BB"}});
    pop->_used_ind = {{2, 0, 2}};
    dmat a, d;
    pop->Coeff_a_mk(0, a);
    pop->Coeff_d_mk(0, d);
    ASSERT_EQ(a.size(), 5u);
    ASSERT_EQ(d.size(), 5u);
    int m = 0;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < pop->Mk_num_chr(c); ++i, ++m) {
            ASSERT_EQ(a[m].size(), 3u);
            for (int p = 0; p < 3; ++p) {
                EXPECT_EQ(a[m][p], pop->Coeff_a(pop->_used_ind[0][p], c, i));
                EXPECT_EQ(d[m][p], pop->Coeff_d(pop->_used_ind[0][p], c, i));
            }
        }
    EXPECT_EQ(a[0], (dvec{-1, 1, -1}));
}

// Coefficients at every R/qtl position of an F2 (Haldane, 10 cM), all call
// combinations at once as the kept lines. R/qtl's error probability (1e-10) moves a
// double recombinant's coefficient by about 1e-6.
TEST(PositionCoefficients, MatchRqtl) {
    std::map<double, std::vector<RqtlRow>> by_pos;
    for (const auto& row : rqtl_rows())
        if (row.cross == "f2" && row.mapfun == "haldane" && row.spacing == 10) by_pos[row.pos].push_back(row);
    ASSERT_EQ(by_pos.size(), 9u);
    for (const auto& [pos, rows] : by_pos) {
        std::vector<std::string> calls;
        for (const auto& row : rows) {
            std::string s;
            for (int code : row.code) s += rqtl_cross("f2").calls[code];
            calls.push_back(s);
        }
        auto pop = make<data_F2>(5, {{0, 10, 20}}, {calls});
        const int left = pos < 10 ? 0 : 1;
        const double rL = GenetFunc::haldance(pos - 10 * left), rR = GenetFunc::haldance(10 * (left + 1) - pos);
        dvec a, d;
        pop->Coeff_a_pos(a, 0, 0, left, rL, rR);
        pop->Coeff_d_pos(d, 0, 0, left, rL, rR);
        ASSERT_EQ(a.size(), rows.size());
        ASSERT_EQ(d.size(), rows.size());
        for (std::size_t k = 0; k < rows.size(); ++k) {
            EXPECT_NEAR(a[k], rows[k].p[0] - rows[k].p[2], 2e-6) << calls[k] << " at " << pos;
            EXPECT_NEAR(d[k], (rows[k].p[1] - rows[k].p[0] - rows[k].p[2]) / 2, 2e-6) << calls[k] << " at " << pos;
        }
    }
}

// On the left marker the position takes the marker's own call.
TEST(PositionCoefficients, OnTheLeftMarkerItsCallCounts) {
    auto pop = make<data_BC>(2, {{0, 10}}, {{"AH", "HA", ".A"}});
    dvec a;
    pop->Coeff_a_pos(a, 0, 0, 0, 0.0, GenetFunc::haldance(10));
    EXPECT_EQ(a[0], 1.0);
    EXPECT_EQ(a[1], 0.0);
    EXPECT_NEAR(a[2], 1 - GenetFunc::haldance(10), 1e-15);  // P(QQ) from the P1 call on the right
}

}  // namespace
