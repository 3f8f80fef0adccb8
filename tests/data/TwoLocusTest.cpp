// Transition matrices, priors and homozygote shares of the two-founder population
// classes (the classes are thin wrappers of these matrices).
#include "data/TwoLocus.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "data/data_BC.h"
#include "data/data_BxFy.h"
#include "data/data_DH.h"
#include "data/data_F2.h"
#include "data/data_IF2.h"
#include "data/data_RI.h"
#include "data/data_RIBC.h"
#include "data/data_RIX.h"
#include "data/data_RI_sib.h"
#include "data/data_Silkworm_BC1.h"
#include "data/data_Silkworm_F2.h"
#include "data/data_Silkworm_FB4.h"
#include "data/PopData.h"
#include "support/CaseName.h"

namespace {

// Symbols: P1 A, P2 B, F1 H, F1P1 C, F1P2 D.
struct Made {
    // Held through the base class, so one table can mix population classes; the prior is kept
    // beside it because it is read from the concrete type.
    std::unique_ptr<data> pop;
    std::vector<double> prior;
    data* operator->() const { return pop.get(); }
};

// Returns a recipe, not an object: the population is built when the returned function is called,
// so the case tables hold no populations and each call gives a fresh one. The code and gen are
// captured by value because the arguments are gone by the time a test runs.
template <class Pop>
std::function<Made()> make(int code, std::vector<int> gen = {}) {
    return [code, gen] {
        auto pop = std::make_unique<PopData<Pop>>(code, gen);
        // No genotypes are needed, only the symbols in the order P1, P2, F1, F1P1, F1P2, which let
        // Trans_mat read a call such as 'C'.
        pop->set_calls({}, "ABHCD");
        pop->AddCoeff();
        // Copied while pop still has its concrete type; the next line moves it into a base pointer
        // and leaves pop empty.
        std::vector<double> prior = pop->_prior;
        return Made{std::move(pop), prior};
    };
}

struct ClassCase {
    const char* name;
    std::function<Made()> make;
    std::vector<double> prior;
    double homo;
};

// BxFy applies its generation list from left to right: 0 selfs, 1 and 2 backcross to P1 and P2, -1
// doubles. For {1, 0} the backcross gives (0.5, 0.5, 0), and selfing then sends a quarter of the
// heterozygotes to each homozygote: (0.5 + 0.125, 0.25, 0.125). For {2, -1}, (0, 0.5, 0.5) becomes
// (0.25, 0, 0.75). In each row homo is prior[0] + prior[2].
const ClassCase kClasses[] = {
    {"DH", make<data_DH>(0, {-1}), {0.5, 0, 0.5}, 1.0},
    {"RI", make<data_RI>(1, std::vector<int>(10, 0)), {0.5, 0, 0.5}, 1.0},
    {"RI_sib", make<data_RI_sib>(1, std::vector<int>(10, 0)), {0.5, 0, 0.5}, 1.0},
    {"BC_P1", make<data_BC>(2, {1}), {0.5, 0.5, 0}, 0.5},
    {"BC_P2", make<data_BC>(3, {2}), {0, 0.5, 0.5}, 0.5},
    {"RIBC_P1", make<data_RIBC>(7, {-3}), {0.5, 0.5, 0}, 0.5},
    {"RIBC_P2", make<data_RIBC>(8, {-4}), {0, 0.5, 0.5}, 0.5},
    {"Silkworm_BC1", make<data_Silkworm_BC1>(2, {1}), {0.5, 0.5, 0}, 0.5},
    {"F2", make<data_F2>(5, {0}), {0.25, 0.5, 0.25}, 0.5},
    {"IF2", make<data_IF2>(6, {-2}), {0.25, 0.5, 0.25}, 0.5},
    {"RIX", make<data_RIX>(9, {-5}), {0.25, 0.5, 0.25}, 0.5},
    {"Silkworm_F2", make<data_Silkworm_F2>(5, {0}), {0.25, 0.5, 0.25}, 0.5},
    {"Silkworm_FB4", make<data_Silkworm_FB4>(5, {0}), {0.25, 0.5, 0.25}, 0.5},
    {"BxFy_F3", make<data_BxFy>(4, {0, 0}), {0.375, 0.25, 0.375}, 0.75},
    {"BxFy_B1F", make<data_BxFy>(4, {1, 0}), {0.625, 0.25, 0.125}, 0.75},
    {"BxFy_B2D", make<data_BxFy>(4, {2, -1}), {0.25, 0, 0.75}, 1.0},
};

class PopulationClass : public ::testing::TestWithParam<ClassCase> {};

TEST_P(PopulationClass, PriorAndHomozygoteShare) {
    const auto pop = GetParam().make();
    const auto& prior = pop.prior;
    ASSERT_EQ(prior.size(), 3u);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(prior[k], GetParam().prior[k], 1e-15) << k;
    EXPECT_NEAR(pop->Homo_freq(), GetParam().homo, 1e-15);
}

// A row of a class the population holds is a distribution over the classes reached.
TEST_P(PopulationClass, RowsOfHeldClassesSumToOne) {
    const auto pop = GetParam().make();
    const auto& prior = pop.prior;
    dmat m;
    for (double r : {0.0, 0.01, 0.1, 0.25, 0.4, 0.5}) {
        pop->Trans_mat(m, r, '.');
        ASSERT_EQ(m.size(), 3u);
        for (int i = 0; i < 3; ++i) {
            ASSERT_EQ(m[i].size(), 3u);
            for (double x : m[i]) EXPECT_GE(x, 0.0);
            // A class the population cannot hold has no distribution to check: the middle row of
            // DH is all zeros, so its sum is 0.
            if (prior[i] > 0) {
                EXPECT_NEAR(m[i][0] + m[i][1] + m[i][2], 1.0, 1e-14) << "r " << r << " row " << i;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(All, PopulationClass, ::testing::ValuesIn(kClasses),
                         support::ByName());

// A full matrix at a fraction, or one restricted by a call.
struct MatCase {
    const char* name;
    std::function<Made()> make;
    double r;
    // The call at the second locus; it zeroes the columns of the classes it rules out, and '.'
    // rules out none.
    char sym;
    // Row i is the class at the first locus, column j the class at the second. A restricted row is
    // not rescaled: row 0 of the F2 sums to 0.81 under 'A' but to 1 under '.'.
    TwoLocus::Mat3 expected;
};

class TransitionMatrix : public ::testing::TestWithParam<MatCase> {};

TEST_P(TransitionMatrix, MatchesTheCross) {
    const auto& c = GetParam();
    dmat m;
    c.make().pop->Trans_mat(m, c.r, c.sym);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_NEAR(m[i][j], c.expected[i][j], 1e-15) << i << "," << j;
}

// With r = 0.1 this is 1/6, the share of selfed inbred lines whose two loci come from different
// parents.
constexpr double s_ri = 0.2 / 1.2;  // 2r / (1 + 2r) at r = 0.1
constexpr double h4 = 0.05;         // r / 2 at r = 0.1

// In an F2 both gametes can recombine: QQ stays QQ with 0.9 * 0.9 = 0.81, and Qq stays Qq when
// neither or both do, 0.81 + 0.01. IF2 has the same shape with s_ri in place of r. In Silkworm_F2
// only one gamete recombines, so QQ cannot become qq. RI_sib uses 4r / (1 + 6r) = 0.25. A call
// treated as missing leaves the matrix full, as '.' does; Silkworm_BC1 reads B as the heterozygote
// and H as missing, the reverse of BC_P1.
INSTANTIATE_TEST_SUITE_P(Cases, TransitionMatrix, ::testing::Values(
    MatCase{"F2_unlinked", make<data_F2>(5), 0.5, '.', {{{0.25, 0.5, 0.25}, {0.25, 0.5, 0.25}, {0.25, 0.5, 0.25}}}},
    MatCase{"F2_complete_linkage", make<data_F2>(5), 0, '.', {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}},
    MatCase{"F2_r01", make<data_F2>(5), 0.1, '.', {{{0.81, 0.18, 0.01}, {0.09, 0.82, 0.09}, {0.01, 0.18, 0.81}}}},
    MatCase{"F2_P1_call", make<data_F2>(5), 0.1, 'A', {{{0.81, 0, 0}, {0.09, 0, 0}, {0.01, 0, 0}}}},
    MatCase{"F2_F1_call", make<data_F2>(5), 0.1, 'H', {{{0, 0.18, 0}, {0, 0.82, 0}, {0, 0.18, 0}}}},
    // A dominant call allows two classes (see the closing notes: not the homozygote alone).
    MatCase{"F2_F1P1_call", make<data_F2>(5), 0.1, 'C', {{{0.81, 0.18, 0}, {0.09, 0.82, 0}, {0.01, 0.18, 0}}}},
    MatCase{"F2_F1P2_call", make<data_F2>(5), 0.1, 'D', {{{0, 0.18, 0.01}, {0, 0.82, 0.09}, {0, 0.18, 0.81}}}},
    MatCase{"IF2_r01", make<data_IF2>(6), 0.1, '.',
            {{{(1 - s_ri) * (1 - s_ri), 2 * s_ri * (1 - s_ri), s_ri * s_ri},
              {s_ri * (1 - s_ri), s_ri * s_ri + (1 - s_ri) * (1 - s_ri), s_ri * (1 - s_ri)},
              {s_ri * s_ri, 2 * s_ri * (1 - s_ri), (1 - s_ri) * (1 - s_ri)}}}},
    MatCase{"DH_r01", make<data_DH>(0), 0.1, '.', {{{0.9, 0, 0.1}, {0, 0, 0}, {0.1, 0, 0.9}}}},
    MatCase{"DH_F1_call_is_missing", make<data_DH>(0), 0.1, 'H', {{{0.9, 0, 0.1}, {0, 0, 0}, {0.1, 0, 0.9}}}},
    MatCase{"DH_F1P1_call", make<data_DH>(0), 0.1, 'C', {{{0.9, 0, 0}, {0, 0, 0}, {0.1, 0, 0}}}},
    MatCase{"RI_r01", make<data_RI>(1), 0.1, '.', {{{1 - s_ri, 0, s_ri}, {0, 0, 0}, {s_ri, 0, 1 - s_ri}}}},
    MatCase{"RI_sib_r01", make<data_RI_sib>(1), 0.1, 'B', {{{0, 0, 0.25}, {0, 0, 0}, {0, 0, 0.75}}}},
    MatCase{"BC_P1_r01", make<data_BC>(2), 0.1, '.', {{{0.9, 0.1, 0}, {0.1, 0.9, 0}, {0, 0, 0}}}},
    MatCase{"BC_P1_F1P2_is_missing", make<data_BC>(2), 0.1, 'D', {{{0.9, 0.1, 0}, {0.1, 0.9, 0}, {0, 0, 0}}}},
    MatCase{"BC_P1_P2_call_is_missing", make<data_BC>(2), 0.1, 'B', {{{0.9, 0.1, 0}, {0.1, 0.9, 0}, {0, 0, 0}}}},
    MatCase{"BC_P1_F1_call", make<data_BC>(2), 0.1, 'H', {{{0, 0.1, 0}, {0, 0.9, 0}, {0, 0, 0}}}},
    MatCase{"BC_P2_P1_call_is_missing", make<data_BC>(3), 0.1, 'A', {{{0, 0, 0}, {0, 0.9, 0.1}, {0, 0.1, 0.9}}}},
    MatCase{"BC_P2_P2_call", make<data_BC>(3), 0.1, 'B', {{{0, 0, 0}, {0, 0, 0.1}, {0, 0, 0.9}}}},
    MatCase{"RIBC_P1_r01", make<data_RIBC>(7), 0.1, '.', {{{1 - s_ri, s_ri, 0}, {s_ri, 1 - s_ri, 0}, {0, 0, 0}}}},
    MatCase{"RIBC_P2_r01", make<data_RIBC>(8), 0.1, '.', {{{0, 0, 0}, {0, 1 - s_ri, s_ri}, {0, s_ri, 1 - s_ri}}}},
    MatCase{"Silkworm_BC1_P2_call", make<data_Silkworm_BC1>(2), 0.1, 'B', {{{0, 0.1, 0}, {0, 0.9, 0}, {0, 0, 0}}}},
    MatCase{"Silkworm_BC1_F1_call_is_missing", make<data_Silkworm_BC1>(2), 0.1, 'H',
            {{{0.9, 0.1, 0}, {0.1, 0.9, 0}, {0, 0, 0}}}},
    MatCase{"Silkworm_F2_r01", make<data_Silkworm_F2>(5), 0.1, '.', {{{0.9, 0.1, 0}, {0.05, 0.9, 0.05}, {0, 0.1, 0.9}}}},
    MatCase{"Silkworm_FB4_r01", make<data_Silkworm_FB4>(5), 0.1, '.',
            {{{(1 - h4) * 0.9, h4 * 0.9 + (1 - h4) * 0.1, h4 * 0.1},
              {0.9 * h4 / 2 + h4 * (1 - h4), h4 * 0.1 + (1 - h4) * 0.9, 0.9 * h4 / 2 + h4 * (1 - h4)},
              {h4 * 0.1, h4 * 0.9 + (1 - h4) * 0.1, (1 - h4) * 0.9}}}},
    // One generation string step gives the matrix of that cross.
    MatCase{"BxFy_F_is_F2", make<data_BxFy>(4, {0}), 0.1, '.', {{{0.81, 0.18, 0.01}, {0.09, 0.82, 0.09}, {0.01, 0.18, 0.81}}}},
    MatCase{"BxFy_B1_is_BC", make<data_BxFy>(4, {1}), 0.1, '.', {{{0.9, 0.1, 0}, {0.1, 0.9, 0}, {0, 0, 0}}}},
    MatCase{"BxFy_B2_is_BC", make<data_BxFy>(4, {2}), 0.1, '.', {{{0, 0, 0}, {0, 0.9, 0.1}, {0, 0.1, 0.9}}}},
    MatCase{"BxFy_D_is_DH", make<data_BxFy>(4, {-1}), 0.1, '.', {{{0.9, 0, 0.1}, {0, 0, 0}, {0.1, 0, 0.9}}}},
    MatCase{"BxFy_F_P2_call", make<data_BxFy>(4, {0}), 0.1, 'B', {{{0, 0, 0.01}, {0, 0, 0.09}, {0, 0, 0.81}}}}),
    support::ByName());

// Forty generations of selfing fix the lines: the homozygous rows become those of
// recombinant inbred lines, 2r / (1 + 2r) (Haldane and Waddington 1931).
TEST(BxFyChain, ManySelfingGenerationsReachTheRILMatrix) {
    // The first step gives an F2, half of it heterozygous, and each later step halves that share;
    // 2^-40, about 9e-13, is left, far below the tolerance of 1e-9.
    const auto pop = make<data_BxFy>(4, std::vector<int>(40, 0))();
    dmat m;
    for (double r : {0.05, 0.2, 0.45}) {
        pop->Trans_mat(m, r, '.');
        const double s = 2 * r / (1 + 2 * r);
        EXPECT_NEAR(m[0][0], 1 - s, 1e-9);
        EXPECT_NEAR(m[0][2], s, 1e-9);
        EXPECT_NEAR(m[2][0], s, 1e-9);
        EXPECT_NEAR(pop->Homo_freq(), 1.0, 1e-9);
    }
}

// The chain is cached per fraction: asking again, or from several threads, gives the
// same matrix bit for bit.
TEST(BxFyChain, RepeatedAndConcurrentCallsAgree) {
    const auto pop = make<data_BxFy>(4, {1, 0, 0})();
    std::vector<dmat> first(50);
    // This pass runs on one thread and covers the fractions 0 to 0.49, so the parallel loop
    // repeats requests that the same object has already answered once.
    for (int k = 0; k < 50; ++k) pop->Trans_mat(first[k], 0.01 * k, '.');
    // One int for each k lets the threads write to separate elements; vector<bool> would pack
    // several flags into one byte and make those writes race.
    std::vector<int> mismatches(200, 0);
#pragma omp parallel for num_threads(4)
    for (int k = 0; k < 200; ++k) {
        dmat m;
        // For equal k % 50 the product is the same double as in the first pass, so the matrices
        // can be compared exactly; each fraction comes up four times.
        pop->Trans_mat(m, 0.01 * (k % 50), '.');
        mismatches[k] = m != first[k % 50];
    }
    for (int k = 0; k < 200; ++k) EXPECT_EQ(mismatches[k], 0) << k;
}

}  // namespace
