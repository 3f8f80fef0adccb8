// Conditional genotype probabilities of the two-founder populations against R/qtl.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "data/GenetFunc.h"
#include "data/InputFlags.h"
#include "data/data_BC.h"
#include "data/data_DH.h"
#include "data/data_F2.h"
#include "data/data_RI.h"
#include "data/data_RI_sib.h"
#include "data/PopData.h"
#include "data/RqtlRows.h"
#include "support/ErrorText.h"
#include "support/CaseName.h"

namespace {

// One individual with the given calls on one chromosome, under a map function.
template <class Pop>
std::unique_ptr<PopData<Pop>> one_individual(int code, const std::vector<double>& positions, const std::string& calls,
                                             int map_func = 0) {
    auto pop = std::make_unique<PopData<Pop>>(code);
    InputFlags flags;
    flags.map_func = map_func;
    pop->set_input_flags(flags);
    pop->set_map({positions});
    pop->set_calls({{calls}});
    pop->AddCoeff();
    return pop;
}

std::unique_ptr<data> population_for(const std::string& cross, const std::vector<double>& positions,
                                     const std::string& calls, int map_func = 0) {
    if (cross == "bc") return one_individual<data_BC>(2, positions, calls, map_func);
    if (cross == "f2") return one_individual<data_F2>(5, positions, calls, map_func);
    if (cross == "riself") return one_individual<data_RI>(1, positions, calls, map_func);
    if (cross == "risib") return one_individual<data_RI_sib>(1, positions, calls, map_func);
    return one_individual<data_DH>(0, positions, calls, map_func);
}

class GenoProb : public ::testing::Test {};

// Probabilities at grid point j of a chromosome whose markers lie every `step` cM,
// with the calls given (missing calls at R/qtl's pseudomarkers).
dvec at_grid_point(const data& pop, const std::string& calls, int j, double step) {
    const int last = static_cast<int>(calls.size()) - 1;
    dvec p;
    if (j < last)
        pop.calcu_pk(p, 0, 0, j, j + 1, 0.0, GenetFunc::r(step, pop.Input_flags().map_func), calls[j]);
    else
        pop.calcu_pk(p, 0, 0, j - 1, j, GenetFunc::r(step, pop.Input_flags().map_func), 0.0, '.');
    return p;
}

std::vector<double> grid(double step, int points) {
    std::vector<double> positions;
    for (int k = 0; k < points; ++k) positions.push_back(k * step);
    return positions;
}

// The R/qtl rows: between and on the markers, with the middle marker missing or
// dominant, and dominant flanking markers. R/qtl walks through a pseudomarker every
// 2.5 cM, and under Kosambi's function or in recombinant inbred lines the fractions of
// successive steps do not compose to the fraction of the whole distance; so the map
// carries a marker without calls at each pseudomarker and the walk takes the same
// steps. A doubled-haploid population follows the backcross rows with the second
// homozygote in place of the heterozygote.
// R/qtl's genotyping-error probability of 1e-10 counts for calls of likelihood ~1e-5
// (double recombinants of an F2 in 10 cM): up to 5e-7 there, ~1e-9 elsewhere.
constexpr double kRqtlTol = 1e-6;

TEST_F(GenoProb, MatchesRqtl) {
    const auto rows = rqtl_rows();
    ASSERT_GT(rows.size(), 3000u);
    for (bool as_dh : {false, true}) {
        for (const auto& row : rows) {
            if (as_dh && row.cross != "bc") continue;
            const std::string cross = as_dh ? "dh" : row.cross;
            const RqtlCross map = as_dh ? RqtlCross{".AB", {0, 2, -1}} : rqtl_cross(row.cross);
            const int map_func = row.mapfun == "kosambi" ? 2 : 0;
            const double step = row.spacing / 4;  // R/qtl's positions: four steps per interval
            const int per_interval = 4;
            std::string calls(2 * per_interval + 1, '.');
            for (int m = 0; m < 3; ++m) calls[m * per_interval] = map.calls[row.code[m]];
            const auto pop = population_for(cross, grid(step, static_cast<int>(calls.size())), calls, map_func);
            const int j = static_cast<int>(std::lround(row.pos / step));
            const dvec p = at_grid_point(*pop, calls, j, step);
            double expected[3] = {0, 0, 0};
            for (int k = 0; k < 3; ++k)
                if (map.cls[k] >= 0) expected[map.cls[k]] = row.p[k];
            for (int k = 0; k < 3; ++k)
                ASSERT_NEAR(p[k], expected[k], kRqtlTol) << cross << " " << row.mapfun << " " << row.spacing << " calls "
                                                     << calls << " at " << row.pos << " class " << k;
        }
    }
}

// Without pseudomarkers the fraction of the whole distance enters at once: under
// Haldane's function a backcross or F2 gives R/qtl's values all the same.
TEST_F(GenoProb, HaldaneBackcrossAndF2NeedNoPseudomarkers) {
    int checked = 0;
    for (const auto& row : rqtl_rows()) {
        if (row.mapfun != "haldane" || (row.cross != "bc" && row.cross != "f2")) continue;
        const RqtlCross map = rqtl_cross(row.cross);
        std::string calls;
        for (int code : row.code) calls += map.calls[code];
        const double d = row.spacing;
        const auto pop = population_for(row.cross, {0, d, 2 * d}, calls);
        const int a = row.pos < d ? 0 : 1;
        const double left = row.pos - a * d;
        dvec p;
        pop->calcu_pk(p, 0, 0, a, a + 1, GenetFunc::r(left, 0), GenetFunc::r((a + 1) * d - row.pos, 0),
                      left == 0 ? calls[a] : '.');
        for (int k = 0; k < 3; ++k)
            if (map.cls[k] >= 0) {
                ASSERT_NEAR(p[map.cls[k]], row.p[k], kRqtlTol) << row.cross << " " << calls << " " << row.pos;
            }
        ++checked;
    }
    EXPECT_GT(checked, 1000);
}

// Two markers at 0 and 20 cM, the position at 5 cM, Haldane's map function (R/qtl,
// with its pseudomarkers every 5 cM).
struct FlankCase {
    const char* name;
    const char* cross;
    const char* calls;  // at 0, 5, 10, 15, 20 cM
    double p[3];
};

class Flanks : public ::testing::TestWithParam<FlankCase> {};

TEST_P(Flanks, MatchRqtl) {
    const auto& c = GetParam();
    const auto pop = population_for(c.cross, grid(5, 5), c.calls);
    const dvec p = at_grid_point(*pop, c.calls, 1, 5);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(p[k], c.p[k], 1e-7) << k;
}

INSTANTIATE_TEST_SUITE_P(R, Flanks, ::testing::Values(
    FlankCase{"BC_P1_F1", "bc", "A...H", {0.74875519, 0.25124481, 0}},
    FlankCase{"BC_P1_P1", "bc", "A...A", {0.99261686, 0.00738314, 0}},
    FlankCase{"F2_P1_P2", "f2", "A...B", {0.56063433, 0.37624171, 0.06312396}},
    FlankCase{"F2_F1_F1", "f2", "H...H", {0.01410766, 0.97178468, 0.01410766}},
    FlankCase{"F2_P1_F1", "f2", "A...H", {0.74322702, 0.25491800, 0.00185498}},
    FlankCase{"RIself_P1_P2", "riself", "A...B", {0.74551268, 0, 0.25448732}},
    FlankCase{"RIself_P1_P1", "riself", "A...A", {0.97415657, 0, 0.02584343}},
    FlankCase{"RIsib_P1_P2", "risib", "A...B", {0.73534173, 0, 0.26465827}},
    FlankCase{"RIsib_P1_P1", "risib", "A...A", {0.92258167, 0, 0.07741833}}),
    support::ByName());

TEST(GenoProbCases, SideLikelihoodsAndTheirProduct) {
    // Backcross to P1: P1 at fraction 0.1 on the left, F1 at 0.2 on the right.
    const auto bc = one_individual<data_BC>(2, {0, 30}, "AH");
    dvec L, R, p;
    bc->calcu_pL_bp(L, 0, 0, 0, 0.1, '.');
    bc->calcu_pR_bp(R, 0, 0, 1, 0.2, '.');
    EXPECT_NEAR(L[0], 0.9, 1e-15);
    EXPECT_NEAR(L[1], 0.1, 1e-15);
    EXPECT_NEAR(R[0], 0.2, 1e-15);
    EXPECT_NEAR(R[1], 0.8, 1e-15);
    bc->calcu_pk(p, 0, 0, 0, 1, 0.1, 0.2, '.');
    EXPECT_NEAR(p[0], 9.0 / 13, 1e-15);
    EXPECT_NEAR(p[1], 4.0 / 13, 1e-15);
    EXPECT_EQ(p[2], 0.0);
}

TEST(GenoProbCases, PositionCallsAndMissingInformation) {
    const auto f2 = one_individual<data_F2>(5, {0, 10, 20}, "A.B");
    dvec p;
    // On a P1 marker.
    f2->calcu_pk(p, 0, 0, 0, 1, 0.0, 0.1, 'A');
    EXPECT_EQ(p, (dvec{1, 0, 0}));
    // No marker on either side: the prior, then the prior narrowed by a dominant call.
    f2->calcu_pk(p, 0, 0, -1, 3, 0.2, 0.2, '.');
    EXPECT_EQ(p, (dvec{0.25, 0.5, 0.25}));
    f2->calcu_pk(p, 0, 0, -1, 3, 0.2, 0.2, 'C');
    EXPECT_NEAR(p[0], 1.0 / 3, 1e-15);
    EXPECT_NEAR(p[1], 2.0 / 3, 1e-15);
    EXPECT_EQ(p[2], 0.0);
    // Missing up to both chromosome ends: the prior.
    const auto blank = one_individual<data_F2>(5, {0, 10, 20}, "...");
    blank->calcu_pk(p, 0, 0, 1, 2, 0.05, 0.05, '.');
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(p[k], f2->_prior[k], 1e-15);
    // A fraction of 0.5 is accepted.
    EXPECT_NO_THROW(f2->calcu_pk(p, 0, 0, 0, 1, 0.5, 0.5, '.'));
}

// Calls that exclude every class give no probabilities, not NaN.
TEST(GenoProbCases, ContradictionsGiveZeros) {
    const auto bc = one_individual<data_BC>(2, {0, 10}, "AA");
    dvec p;
    bc->calcu_pk(p, 0, 0, 0, 1, 0.0, 0.1, 'B');  // a P2 call in a backcross to P1
    EXPECT_EQ(p, (dvec{0, 0, 0}));
    const auto f2 = one_individual<data_F2>(5, {0, 10}, "AB");
    f2->calcu_pk(p, 0, 0, 0, 1, 0.0, 0.0, '.');  // P1 and P2 at one locus
    EXPECT_EQ(p, (dvec{0, 0, 0}));
}

TEST(GenoProbCases, IllegalArgumentsAreRefused) {
    const auto f2 = one_individual<data_F2>(5, {0, 10}, "AB");
    const std::string illegal = "Illegal inputted parameters! data::calcu_pk";
    const double nan = std::numeric_limits<double>::quiet_NaN();
    dvec p;
    struct Case {
        int ind, c, a, b;
        double rL, rR;
    };
    for (const Case& k : {Case{0, 0, 0, 1, 0.5000001, 0.1}, Case{0, 0, 0, 1, 0.1, -0.01}, Case{0, 0, 0, 1, nan, 0.1},
                          Case{-1, 0, 0, 1, 0.1, 0.1}, Case{0, -1, 0, 1, 0.1, 0.1}, Case{0, 0, 0, -1, 0.1, 0.1},
                          Case{1, 0, 0, 1, 0.1, 0.1}, Case{0, 1, 0, 1, 0.1, 0.1}, Case{0, 0, 2, 3, 0.1, 0.1}})
        EXPECT_EQ(error_text([&] { f2->calcu_pk(p, k.ind, k.c, k.a, k.b, k.rL, k.rR, '.'); }), illegal)
            << k.ind << " " << k.c << " " << k.a << " " << k.b << " " << k.rL << " " << k.rR;
    // Plain data has no prior.
    PopData<data> plain(10);
    plain.set_map({{0, 10}});
    plain.set_calls({{"AB"}});
    EXPECT_EQ(error_text([&] { plain.calcu_pk(p, 0, 0, 0, 1, 0.1, 0.1, '.'); }), "Empty vector! MatFunc::comp_product");
}

}  // namespace
