// The pair engine's estimation on the planted-pair populations of make_epi_fixtures.R:
// effects against R's lm on the additive coefficients at the loci with the pairs'
// products (epi_lm.tsv), their standard errors and P-values against the delete-one
// jackknife of the same fit in R, the read-back of QTL and pairs in genome order, the
// pairs' variance shares against the hand formula, the "_2D_heritability" cells of each
// build family and the "_variance_components" block.
#include <gtest/gtest.h>

#include <cmath>
#include <iomanip>
#include <sstream>
#include <string>

#include "base/BuildFamily.h"
#include "interval/PairTestData.h"
#include "support/CaseName.h"
#include "support/ErrorText.h"

namespace {

// The value cells of an effect row behind its locus cells (one locus: 50 characters
// with the interval cell of 13): estimate, standard error, P-value.
std::array<std::string, 3> EffectCellsOf(const std::string& row, std::size_t loci) {
    std::array<std::string, 3> cells;
    for (std::size_t c = 0; c < 3; ++c) {
        std::string cell = row.substr(50 * loci + 12 * c, 12);
        cell.erase(cell.find_last_not_of(' ') + 1);
        cells[c] = cell;
    }
    return cells;
}

std::string Fixed4(double v) {
    std::ostringstream os;
    os << std::fixed << std::setprecision(4) << v;
    return os.str();
}

struct FitCase {
    std::string name;
    std::string dat, pop;
    int trait;
    std::string fit;
    std::vector<Locus> qtl;   // as the search leaves them
    std::vector<Pair> pairs;  // as the search leaves them
    std::vector<std::string> qtl_terms, pair_terms;  // lm terms in genome order
};
void PrintTo(const FitCase& c, std::ostream* os) { *os << c.name; }

class PairFit : public ::testing::TestWithParam<FitCase> {
protected:
    std::unique_ptr<data> pop = LoadNative(kBcMap, GetParam().dat);
    std::unique_ptr<MCIM_I> engine = ScanWithoutCofactors<MCIM_I>(*pop, 0, kJackknife);
    std::map<std::string, LmTerm> lm = EpiLmFits();

    void SetUp() override {
        const FitCase& c = GetParam();
        SetLoci(*engine, 0, {}, {});
        SetLoci(*engine, c.trait, c.qtl, c.pairs);
        engine->EstimateEffects(4);
    }
    const LmTerm& Lm(const std::string& term) const {
        const FitCase& c = GetParam();
        return lm.at(c.pop + " " + (c.trait == 0 ? "y" : "z") + " " + c.fit + " " + term);
    }
};

// The model has no random factor: its fixed effects are least squares on the additive
// coefficients and the aa products, and the jackknife tests them on the full fit.
TEST_P(PairFit, EffectsAreLeastSquaresWithTheAaProduct) {
    const FitCase& c = GetParam();
    const auto t = static_cast<std::size_t>(c.trait);
    ASSERT_EQ(engine->_a[t].size(), c.qtl_terms.size());
    ASSERT_EQ(engine->_aa[t].size(), c.pair_terms.size());
    EXPECT_EQ(engine->_epi_num[t], static_cast<int>(c.pair_terms.size()));
    EXPECT_NEAR(engine->_mu[t], Lm("mean").estimate, 1e-8);
    EXPECT_NEAR(engine->_var_P[t] * engine->_ve_share[t], Lm("V(e)").estimate, 1e-8);
    auto expect = [&](const dvec& eff, const dvec& p, const std::vector<std::string>& terms) {
        for (std::size_t k = 0; k < terms.size(); ++k) {
            SCOPED_TRACE(terms[k]);
            const LmTerm& ref = Lm(terms[k]);
            EXPECT_NEAR(eff[k], ref.estimate, 1e-8 * std::max(1.0, std::fabs(ref.estimate)));
            EXPECT_NEAR(p[k], ref.jackknife_p, 1e-5 * ref.jackknife_p);
        }
    };
    expect(engine->_a[t], engine->_a_p[t], c.qtl_terms);
    expect(engine->_aa[t], engine->_aa_p[t], c.pair_terms);
}

// Every locus with a significant effect has a row, in genome order, whose cells give the
// jackknife's standard error; the flags say which.
TEST_P(PairFit, RowsAndFlagsOfSignificantEffects) {
    const FitCase& c = GetParam();
    const auto t = static_cast<std::size_t>(c.trait);
    auto check = [&](const MCIM::Lines& rows, const ivec& flags, const std::vector<std::string>& terms,
                     std::size_t loci) {
        ASSERT_EQ(flags.size(), terms.size());
        std::size_t row = 1;  // after the header
        for (std::size_t k = 0; k < terms.size(); ++k) {
            SCOPED_TRACE(terms[k]);
            const LmTerm& ref = Lm(terms[k]);
            const bool significant = ref.jackknife_p < 0.05;
            EXPECT_EQ(flags[k], significant ? 1 : 0);
            if (!significant) continue;
            ASSERT_LT(row, rows.size());
            const auto cells = EffectCellsOf(rows[row++], loci);
            EXPECT_EQ(cells[0], Fixed4(ref.estimate));
            EXPECT_EQ(cells[1], Fixed4(ref.jackknife_se));
        }
        EXPECT_EQ(row, rows.size());
    };
    check(engine->_eff_1D_rows[t], engine->_qtl_sig[t], c.qtl_terms, 1);
    check(engine->_eff_2D_rows[t], engine->_epi_sig[t], c.pair_terms, 2);
    EXPECT_EQ(engine->_eff_2D_blocks[0][t], engine->_eff_2D_rows[t]);
}

// V(P) is the significant effects' variances plus V(e): a QTL's a^2 vA, a pair's aa^2 vA^2,
// with vA = 1 - f(Qq) - (f(QQ) - f(qq))^2 (1 in a DH, 1/4 in a backcross); every share
// is its part of V(P).
TEST_P(PairFit, PairSharesAreAaSquaredTimesTheSquaredAdditiveVariance) {
    const FitCase& c = GetParam();
    const auto t = static_cast<std::size_t>(c.trait);
    const double vA = c.pop == "DH" ? 1.0 : 0.25;
    auto part = [&](const std::string& term, double factor) {
        const LmTerm& ref = Lm(term);
        return ref.jackknife_p < 0.05 ? ref.estimate * ref.estimate * factor : 0.0;
    };
    double qtl = 0.0, pairs = 0.0;
    for (const std::string& term : c.qtl_terms) qtl += part(term, vA);
    for (const std::string& term : c.pair_terms) pairs += part(term, vA * vA);
    const double vp = qtl + pairs + Lm("V(e)").estimate;
    EXPECT_NEAR(engine->_var_P[t], vp, 1e-8 * vp);
    for (std::size_t k = 0; k < c.pair_terms.size(); ++k)
        EXPECT_NEAR(engine->_aa_h2[t][k], part(c.pair_terms[k], vA * vA) / vp, 1e-8) << c.pair_terms[k];
    EXPECT_NEAR(engine->_h2_A[t], qtl / vp, 1e-8);
    EXPECT_NEAR(engine->_h2_I[t], pairs / vp, 1e-8);
    EXPECT_NEAR(engine->_h2_A_AA[t], (qtl + pairs) / vp, 1e-8);
    EXPECT_NEAR(1.0 - engine->_ve_share[t], (qtl + pairs) / vp, 1e-8);
}

const std::vector<Pair> kPlantedPair{{kChr2At32, kChr3At10}};

INSTANTIATE_TEST_SUITE_P(
    Planted, PairFit,
    ::testing::Values(
        // Two QTL and one pair: the model's last columns a(2-3), a(3-2), aa.
        FitCase{"DH_two_QTL_one_pair", kDhEpiDat, "DH", 0, "two", {kChr3At10, kChr2At32}, kPlantedPair,
                {"a2", "a3"}, {"aa23"}},
        FitCase{"BC_two_QTL_one_pair", kBcEpiDat, "BC", 0, "two", {kChr3At10, kChr2At32}, kPlantedPair,
                {"a2", "a3"}, {"aa23"}},
        // Nothing of trait z is significant.
        FitCase{"DH_no_significant_pair", kDhEpiDat, "DH", 1, "two", {kChr2At32, kChr3At10}, kPlantedPair,
                {"a2", "a3"}, {"aa23"}},
        // Three QTL and two pairs, out of genome order: effects read back in genome order.
        FitCase{"DH_three_QTL_two_pairs", kDhEpiDat, "DH", 0, "three", {kChr3At10, kChr1At23, kChr2At32},
                {{kChr2At32, kChr3At10}, {kChr1At23, kChr2At32}}, {"a1", "a2", "a3"}, {"aa12", "aa23"}},
        FitCase{"BC_three_QTL_two_pairs", kBcEpiDat, "BC", 0, "three", {kChr2At32, kChr3At10, kChr1At23},
                {{kChr2At32, kChr3At10}, {kChr1At23, kChr2At32}}, {"a1", "a2", "a3"}, {"aa12", "aa23"}}),
    support::CaseNames([](const FitCase& c) { return c.name; }));

class DhPair : public ::testing::Test {
protected:
    std::unique_ptr<data> pop = LoadNative(kBcMap, kDhEpiDat);
    std::unique_ptr<MCIM_I> engine = ScanWithoutCofactors<MCIM_I>(*pop, 0, kJackknife);
};

// The pairs move with their first locus's place, their loci, positions and ranges
// together.
TEST_F(DhPair, PairsAreSortedWithTheirRanges) {
    SetLoci(*engine, 0, {kChr3At10, kChr1At23, kChr2At32}, {{kChr2At32, kChr3At10}, {kChr1At23, kChr2At32}});
    engine->EstimateEffects(4);
    EXPECT_EQ(engine->_qtl_interval[0], (ivec{3, 8, 11}));
    EXPECT_EQ(engine->_epi_interval[0][0], (ivec{3, 8}));
    EXPECT_EQ(engine->_epi_interval[0][1], (ivec{8, 11}));
    EXPECT_EQ(engine->_epi_range[0][0], (dvec{18.0, 28.0}));
    EXPECT_EQ(engine->_epi_range[0][3], (dvec{36.0, 14.0}));
}

// The pair row and the header as the report prints them (the jackknife's numbers of
// epi_lm.tsv: 0.8407, se 0.1061, P 4.82949e-13).
TEST_F(DhPair, PairRowAndHeader) {
    SetLoci(*engine, 0, {kChr2At32, kChr3At10}, kPlantedPair);
    engine->EstimateEffects(4);
    const MCIM::Lines& rows = engine->_eff_2D_rows[0];
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0],
              "QTL_i     interval_i   position_i  range_i        QTL_j     interval_j   position_j  range_j        "
              "AA          SE          P-Value     ");
    EXPECT_EQ(rows[1],
              "2-3       C2M3-C2M4    32.0        28.0-36.0      3-2       C3M2-C3M3    10.0        6.0-14.0       "
              "0.8407      0.1061      4.829e-013  ");
}

// A trait with QTL and no pair has no "_2D_effect" header, rows or heritability text,
// and no pair shares.
TEST_F(DhPair, QtlWithoutPairs) {
    SetLoci(*engine, 0, {kChr2At32}, {});
    engine->EstimateEffects(4);
    EXPECT_EQ(engine->_epi_num[0], 0);
    EXPECT_TRUE(engine->_eff_2D_rows[0].empty());
    EXPECT_TRUE(engine->_epi_sig[0].empty());
    EXPECT_EQ(engine->_herit_2D_txt[0], "");
    EXPECT_EQ(engine->_h2_I[0], 0.0);
    EXPECT_EQ(engine->_h2_A_AA[0], engine->_h2_A[0]);
    EXPECT_EQ(engine->_eff_1D_rows[0].size(), 2u);
}

// "_2D_heritability" of a pair whose row is shown: its share when its P-value is below
// "_SL_effect" and, in the GPU builds, above 0.001; "---" otherwise.
struct HeritCase {
    std::string name;
    double p, share;
    std::string cpu, gpu;
};

class PairHeritabilityCell : public ::testing::TestWithParam<HeritCase> {};

TEST_P(PairHeritabilityCell, ByBuildFamily) {
    const HeritCase& c = GetParam();
    std::unique_ptr<data> pop = LoadNative(kBcMap, kDhEpiDat);
    auto engine = ScanWithoutCofactors<MCIM_I>(*pop, 0, kJackknife);
    SetLoci(*engine, 0, {kChr2At32, kChr3At10}, kPlantedPair);
    engine->EstimateEffects(4);
    engine->_aa_p[0][0] = c.p;
    engine->_aa_h2[0][0] = c.share;
    engine->Out1DHeritability(4, 15);
    const std::string cell = kFamily.herit_min_share > 0.0 ? c.gpu : c.cpu;
    EXPECT_EQ(engine->_herit_2D_txt[0], "_2D_heritability\nQTL_i     QTL_j     h^2(aa)        \n"
                                        "2-3       3-2       " + cell + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Cells, PairHeritabilityCell,
    ::testing::Values(HeritCase{"significant", 0.01, 0.25, "0.2500         ", "0.2500         "},
                      HeritCase{"significant_below_0_001", 0.01, 0.0008, "0.0008         ", "---            "},
                      HeritCase{"P_at_the_level", 0.05, 0.25, "---            ", "---            "}),
    support::CaseNames([](const HeritCase& c) { return c.name; }));

// The shares of "_variance_components": the totals, then each kind of locus with an
// effect table and the additive totals with the aa pairs.
TEST_F(DhPair, VarianceComponentsWithPairShares) {
    SetLoci(*engine, 0, {kChr2At32, kChr3At10}, kPlantedPair);
    engine->EstimateEffects(4);
    std::ostringstream want;
    want << std::fixed << std::left << std::setprecision(4);
    want << "_variance_components ( population mean: " << engine->_mu[0]
         << "\tphenotypic variance: " << engine->_var_P[0] << "\tTotal Heritability: " << 1.0 - engine->_ve_share[0]
         << " )\n";
    auto line = [&](std::initializer_list<std::string> labels, std::initializer_list<double> values) {
        for (const std::string& l : labels) want << std::setw(15) << l;
        want << "\n";
        for (double v : values) want << std::setw(15) << v;
        want << "\n";
    };
    const double A = engine->_h2_A[0], I = engine->_h2_I[0];
    line({"h^2(A)", "h^2(I)", "V(e)/V(P)"}, {A, I, engine->_ve_share[0]});
    line({"h^2(A)", "h^2(I)", "h^2(A+AA)"}, {A, I, engine->_h2_A_AA[0]});
    EXPECT_EQ(engine->_var_comp_txt[0], want.str());
    EXPECT_GT(I, 0.2);
    // A trait without QTL and pairs: the totals, then an empty line of labels and values.
    const std::string& none = engine->_var_comp_txt[1];
    EXPECT_EQ(none.substr(none.size() - 3), "\n\n\n") << none;
    EXPECT_NE(none.find("h^2(A)         h^2(I)         V(e)/V(P)      \n0.0000         0.0000         1.0000"),
              std::string::npos)
        << none;
}

// A failed estimation names the trait and what failed.
TEST_F(DhPair, FailedEstimationNamesTheTrait) {
    SetLoci(*engine, 1, {kChr2At32}, kPlantedPair);
    engine->_epi_pos[1][1].clear();  // a pair list shorter than the others
    EXPECT_EQ(error_text([&] { engine->EstimateEffects(4); }),
              "The genetic effects of trait \"z\" could not be estimated: a computation failed. (Can not rearrange "
              "this vector! MatFunc::RearrangeVec)");
}

}  // namespace
