// SNP codings: fixed numbers per call, with the hemizygous rule.
#include <gtest/gtest.h>

#include <memory>

#include "data/PopData.h"
#include "support/ErrorText.h"
#include "support/CaseName.h"
#include "base/BuildFamily.h"

namespace {

// One marker per chromosome, named by the short names; individuals 0..6 carry the
// calls P1, P2, F1, F1P1, F1P2, missing and an unknown symbol.
std::unique_ptr<PopData<data>> snp_data(const std::vector<std::string>& snames, const std::string& symbols = "ABHCD") {
    auto pop = std::make_unique<PopData<data>>(11, std::vector<int>{0});
    std::vector<std::vector<double>> map(snames.size(), std::vector<double>{0});
    pop->set_map(map, snames);
    std::vector<std::vector<std::string>> calls(snames.size(), {"A", "B", "H", "C", "D", ".", "Q"});
    pop->set_calls(calls, symbols);
    return pop;
}

struct SnpCase {
    const char* chr;
    dvec additive, dominance;  // by call: P1, P2, F1, F1P1, F1P2, ".", other
};

class SnpCoding : public ::testing::TestWithParam<SnpCase> {};
const auto kChromosomeNames = support::CaseNames([](const SnpCase& c) { return support::Label("chromosome", c.chr); });

TEST_P(SnpCoding, CodesEveryCall) {
    const auto& c = GetParam();
    auto pop = snp_data({c.chr});
    dvec a, d;
    pop->SNP_a_coeff(a, 0, 0, 0);
    pop->SNP_d_coeff(d, 0, 0, 0);
    EXPECT_EQ(a, c.additive);
    EXPECT_EQ(d, c.dominance);
}

#ifdef KELS_CPU_ONLY
// The CPU-only build codes every chromosome alike, dominance as -0.5 / 0.5.
INSTANTIATE_TEST_SUITE_P(CpuOnly, SnpCoding, ::testing::Values(
    SnpCase{"1", {1, -1, 0, 1, -1, 0, 0}, {-0.5, -0.5, 0.5, -0.5, -0.5, 0, 0}},
    SnpCase{"Z", {1, -1, 0, 1, -1, 0, 0}, {-0.5, -0.5, 0.5, -0.5, -0.5, 0, 0}},
    SnpCase{"x", {1, -1, 0, 1, -1, 0, 0}, {-0.5, -0.5, 0.5, -0.5, -0.5, 0, 0}}),
    kChromosomeNames);
#else
INSTANTIATE_TEST_SUITE_P(Gpu, SnpCoding, ::testing::Values(
    SnpCase{"1", {1, -1, 0, 1, -1, 0, 0}, {0, 0, 1, 0, 0, 0, 0}},
    SnpCase{"Z2", {1, -1, 0, 1, -1, 0, 0}, {0, 0, 1, 0, 0, 0, 0}},
    SnpCase{"X1", {1, -1, 0, 1, -1, 0, 0}, {0, 0, 1, 0, 0, 0, 0}},
    SnpCase{"x", {0.5, -0.5, 0, 0.5, -0.5, 0, 0}, {0, 0, 0, 0, 0, 0, 0}},
    SnpCase{"X", {0.5, -0.5, 0, 0.5, -0.5, 0, 0}, {0, 0, 0, 0, 0, 0, 0}},
    SnpCase{"z", {0.5, -0.5, 0, 0.5, -0.5, 0, 0}, {0, 0, 0, 0, 0, 0, 0}},
    SnpCase{"Z", {0.5, -0.5, 0, 0.5, -0.5, 0, 0}, {0, 0, 0, 0, 0, 0, 0}}),
    kChromosomeNames);

// The all-line codings follow every line's individual.
TEST(SnpCodingAllLines, FollowEveryLine) {
    auto pop = snp_data({"1"});
    pop->_used_ind = {{0}};
    pop->_obs_ind = {{2, 1, 2, 0}};
    dvec a, d;
    pop->SNP_a_coeff_obs(a, 0, 0, 0);
    pop->SNP_d_coeff_obs(d, 0, 0, 0);
    EXPECT_EQ(a, (dvec{0, -1, 0, 1}));
    EXPECT_EQ(d, (dvec{1, 0, 1, 0}));
}
#endif

// Only P1 and P2 defined: every other call, heterozygote-like ones included, codes 0.
TEST(SnpCodingSymbols, UndefinedSymbolsCodeZero) {
    auto pop = snp_data({"1"}, "AB");
    dvec a;
    pop->SNP_a_coeff(a, 0, 0, 0);
    EXPECT_EQ(a, (dvec{1, -1, 0, 0, 0, 0, 0}));
}

TEST(SnpMissing, ListsKeptLinesMissingAnySnp) {
    PopData<data> pop(11, {0});
    pop.set_map({{0, 10, 20}, {0, 10}});
    pop.set_calls({{"A.A", "AAA", "..A", "AAA"}, {"AB", "A.", "AA", ".."}});
    pop._used_ind = {{3, 2, 1, 0}};
    ivec out{99};
    pop.SNP_miss_ind(out, 0, {});
    EXPECT_TRUE(out.empty());
    pop.SNP_miss_ind(out, 0, {0, 1});  // chromosome 0, markers 0 and 1
    EXPECT_EQ(out, (ivec{1, 3}));      // individual 2 misses both, listed once
    pop.SNP_miss_ind(out, 0, {4, 3});  // chromosome 1
    EXPECT_EQ(out, (ivec{0, 2}));
    EXPECT_EQ(error_text([&] { pop.SNP_miss_ind(out, 0, {5}); }), "SNP number out of range! data::SNP_miss_ind");
}

}  // namespace
