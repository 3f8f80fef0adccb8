// The pair engine's report: the trait block with the pair sections and the edge cases of
// their conditions, the plots of every build, the prediction loci with pairs (locus
// equality within 1e-6 cM), the superior lines with pairs against every line, and the
// individuals' pair values with the residual tables conditioned on them.
#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <sstream>
#include <string>

#include "interval/PairTestData.h"
#include "predict/GenotypeLabels.h"
#include "support/CaseName.h"

namespace {

// The planted pair of dh_epi.dat estimated with its two loci as QTL (trait y); trait z
// without loci.
class PairTraitBlock : public ::testing::Test {
protected:
    std::unique_ptr<data> pop = LoadNative(kBcMap, kDhEpiDat);
    std::unique_ptr<MCIM_I> engine = ScanWithoutCofactors<MCIM_I>(*pop, 0, kJackknife);

    void SetUp() override {
        engine->_settings.show_all_peaks = true;
        SetLoci(*engine, 0, {kChr2At32, kChr3At10}, {{kChr2At32, kChr3At10}});
        engine->_all_peaks_1D_txt = {"_all_peaks_1D\n", ""};
        engine->_all_peaks_2D_txt = {"_all_peaks_2D\n", ""};
        engine->EstimateEffects(4);
        engine->PredictSuperior();
    }
    // Trait t's block of the report without plots.
    std::string TraitBlock(int t) {
        std::ostringstream os;
        engine->OutResult(os, 4, 15, false, false);
        const std::string out = os.str();
        const auto begin = out.find("_trait " + std::to_string(t + 1) + " ");
        const auto end = out.find("_trait " + std::to_string(t + 2) + " ");
        return out.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
    }
    std::string Lines(const MCIM::Lines& rows) {
        std::string text;
        for (const std::string& row : rows) text += row + "\n";
        return text;
    }
};

// The variance components, the QTL sections, then the pair sections: all peaks of the
// two-dimensional scan, "_2D_effect", "_2D_heritability"; the superior lines last.
TEST_F(PairTraitBlock, TraitBlockWithPairSections) {
    ASSERT_EQ(engine->_eff_2D_rows[0].size(), 2u);
    const std::string want = "_trait 1 y\n\n" + engine->_var_comp_txt[0] + "\n" + "_all_peaks_1D\n" + "_1D_effect\n" +
                             Lines(engine->_eff_1D_rows[0]) + "\n" + engine->_herit_1D_txt[0] + "\n" +
                             "_all_peaks_2D\n" + "_2D_effect\n" + Lines(engine->_eff_2D_rows[0]) + "\n" +
                             engine->_herit_2D_txt[0] + "\n" + engine->_superior_txt[0] + "\n";
    EXPECT_EQ(TraitBlock(0), want);
    EXPECT_EQ(engine->_herit_2D_txt[0].rfind("_2D_heritability\nQTL_i     QTL_j     h^2(aa)        \n2-3       3-2"
                                             "       0.",
                                             0),
              0u)
        << engine->_herit_2D_txt[0];
}

// Without the two-dimensional scan ("-2d 0") no "_all_peaks_2D", whatever the flags.
TEST_F(PairTraitBlock, NoAllPeaks2DWithoutTheScan) {
    engine->_settings.scan_2d = false;
    const std::string block = TraitBlock(0);
    EXPECT_EQ(block.find("_all_peaks_2D"), std::string::npos);
    EXPECT_NE(block.find("_2D_effect\n"), std::string::npos);
}

// A trait without QTL and pairs: no variance components, no pair sections.
TEST_F(PairTraitBlock, TraitWithoutLoci) {
    EXPECT_EQ(TraitBlock(1), "_trait 2 z\n\n\n\n\n");
}

// Trait z with the loci of y, where none is significant.
class TraitBlockNoneSignificant : public PairTraitBlock {
protected:
    void SetUp() override {
        SetLoci(*engine, 1, {kChr2At32, kChr3At10}, {{kChr2At32, kChr3At10}});
        PairTraitBlock::SetUp();
    }
};

// Pairs of which none is significant: no "_2D_effect" table, but the empty line and the
// (empty) "_2D_heritability" text with its end of line; the variance components print.
TEST_F(TraitBlockNoneSignificant, PairSections) {
    ASSERT_EQ(engine->_epi_sig[1], (ivec{0}));
    ASSERT_EQ(engine->_eff_1D_rows[1].size(), 1u);
    const std::string want = "_trait 2 z\n\n" + engine->_var_comp_txt[1] + "\n" + "\n" + engine->_herit_1D_txt[1] +
                             "\n" + "\n\n" + engine->_superior_txt[1] + "\n";
    EXPECT_EQ(TraitBlock(1), want);
    EXPECT_EQ(engine->_herit_2D_txt[1], "");
}

// The pair engine writes its plots in every build (the core's engines only in the GPU
// builds): "_plot_QTL" and, with the two-dimensional scan, "_plot_epistasis"; without the
// scan ("-2d 0") no "_plot_epistasis", whatever the flags.
TEST_F(PairTraitBlock, PlotsInEveryBuild) {
    engine->_F_crit = {3.5, 3.5};
    engine->_grid_interval_1D = {{8}, {8}};
    engine->_grid_dist_1D = {{2.0}, {2.0}};
    engine->_F_1D = {{12.0}, {1.0}};
    engine->_grid_interval_2D = {{{8}, {11}}, {{}, {}}};
    engine->_grid_dist_2D = {{{2.0}, {2.0}}, {{}, {}}};
    engine->_crit_2D = {{0.01, 9.5}, {0.0, 0.0}};
    for (bool scan_2d : {true, false}) {
        engine->_settings.scan_2d = scan_2d;
        std::ostringstream os;
        engine->OutResult(os, 4, 15, false, true);
        const std::string out = os.str();
        EXPECT_NE(out.find("_trait 1 y\n\n_plot_QTL\n_critical_value 3.5\n_interval 8 ;\n"), std::string::npos)
            << out.substr(0, 300);
        EXPECT_EQ(out.find(";\n\n_plot_epistasis\n_critical_value 9.5\n_interval_x 11 ;\n") != std::string::npos,
                  scan_2d)
            << out.substr(0, 400);
        EXPECT_EQ(out.find("_plot_epistasis"), out.rfind("_plot_epistasis"));  // trait z has no grid
    }
}

// The individuals' values add each pair's aa times the product of its loci's
// coefficients; the residual tables conditioned on a pair take its values off the trait.
TEST_F(PairTraitBlock, IndividualValuesAndResidualsWithPairs) {
    engine->_settings.out_residuals = true;
    ChangeInputFlags(*pop, [](InputFlags& f) { f.est_ind_ratio = 1.0; });
    engine->EstimateIndividuals();
    dvec x2, x3;
    engine->PositionCoeff(x2, 0, kChr2At32.interval, kChr2At32.pos);
    engine->PositionCoeff(x3, 0, kChr3At10.interval, kChr3At10.pos);
    const double a2 = engine->_a[0][0], aa = engine->_aa[0][0];
    ASSERT_GE(engine->_a_p[0][1], 0.05);
    EXPECT_EQ(engine->_a[0][1], 0.0);  // dropped: not significant
    ASSERT_EQ(engine->_res_pair_val[0].size(), 1u);
    for (std::size_t o = 0; o < 150; ++o) {
        EXPECT_NEAR(engine->_res_pair_val[0][0][o], aa * x2[o] * x3[o], 1e-12);
        EXPECT_NEAR(engine->_res_pred[0][o], a2 * x2[o] + aa * x2[o] * x3[o], 1e-12);
    }
    EXPECT_NE(engine->_ind_txt[0].find("\nEntry      G              2-3            2-3/3-2        \nP1 "),
              std::string::npos)
        << engine->_ind_txt[0].substr(0, 400);
    std::ostringstream os;
    engine->OutResiduals(os, 4);
    const std::string out = os.str();
    std::smatch m;
    ASSERT_TRUE(std::regex_search(out, m, std::regex("_conditioned_on_Epistasis_1_trait_1\n[^\n]*\n *I001 +(-?[0-9.]+) *;")))
        << out.substr(0, 300);
    std::ostringstream want;
    want << std::fixed;
    want.precision(4);
    want << engine->_design[0].Y[0] - aa * x2[0] * x3[0];
    EXPECT_EQ(m[1].str(), want.str());
    EXPECT_EQ(out.find("_conditioned_on_Epistasis_2_"), std::string::npos);
}

// ---------------------------------------------------------------- prediction loci

struct LociCase {
    std::string name;
    std::vector<Locus> qtl;
    std::vector<Pair> pairs;
    ivec loci;                  // interval of every prediction locus
    std::array<ivec, 2> index;  // each pair's loci among them
};

class PredictionLoci : public ::testing::TestWithParam<LociCase> {};

TEST_P(PredictionLoci, QtlThenEachNewPairLocus) {
    const LociCase& c = GetParam();
    std::unique_ptr<data> pop = LoadNative(kBcMap, kDhEpiDat);
    MCIM_I engine(*pop, kJackknife, nullptr);
    engine._trait_num = 1;
    SetLoci(engine, 0, c.qtl, c.pairs);
    engine._epi_num = {static_cast<int>(c.pairs.size())};
    engine.EnumGenotypes();
    EXPECT_EQ(engine._pred_interval[0], c.loci);
    EXPECT_EQ(engine._pred_pairs[0][0], c.index[0]);
    EXPECT_EQ(engine._pred_pairs[0][1], c.index[1]);
    EXPECT_EQ(engine._geno_P1[0], ivec(c.loci.size(), kQQ));
    EXPECT_EQ(engine._geno_P2[0], ivec(c.loci.size(), kqq));
    EXPECT_EQ(engine._geno_F1[0], ivec(c.loci.size(), kQq));
}

const Locus kOther8{8, 5.0, 33.0, 37.0};
const Locus kNear8{8, 2.0 + 5e-7, 28.0, 36.0};  // one locus with kChr2At32: within 1e-6 cM
const Locus kApart8{8, 2.0 + 2e-6, 28.0, 36.0};

INSTANTIATE_TEST_SUITE_P(
    Pairs, PredictionLoci,
    ::testing::Values(
        LociCase{"every_pair_locus_a_QTL", {kChr2At32, kChr3At10}, {{kChr2At32, kChr3At10}}, {8, 11}, {{{0}, {1}}}},
        LociCase{"same_interval_other_position", {kChr2At32}, {{kOther8, kChr2At32}}, {8, 8}, {{{1}, {0}}}},
        LociCase{"locus_of_two_pairs_added_once",
                 {kChr2At32},
                 {{kChr3At10, kChr2At32}, {kChr1At23, kChr3At10}},
                 {8, 11, 3},
                 {{{1, 2}, {0, 1}}}},
        LociCase{"within_the_tolerance_one_locus", {kChr2At32}, {{kNear8, kChr3At10}}, {8, 11}, {{{0}, {1}}}},
        LociCase{"beyond_the_tolerance_two_loci", {kChr2At32}, {{kApart8, kChr3At10}}, {8, 8, 11}, {{{1}, {2}}}},
        LociCase{"no_QTL_and_no_pairs", {}, {}, {}, {}}),
    support::CaseNames([](const LociCase& c) { return c.name; }));

// The superior lines with pairs are the best and worst of every homozygous line over the
// QTL and the pair locus that is no QTL.
TEST(PairSuperiorLines, BestOfEveryLine) {
    std::unique_ptr<data> pop = LoadNative(kBcMap, kDhEpiDat);
    auto engine = ScanWithoutCofactors<MCIM_I>(*pop, 0, kJackknife);
    SetLoci(*engine, 0, {kChr2At32, kChr3At10}, {{kChr2At32, kChr3At10}, {kChr1At23, kChr3At10}});
    SetLoci(*engine, 1, {}, {});
    engine->_qtl_num = {2, 0};
    engine->_epi_num = {2, 0};
    engine->_a = {{0.5, -0.3}, {}};
    engine->_a_p = {{0.01, 0.01}, {}};
    engine->_aa = {{-0.9, 0.4}, {}};
    engine->_aa_p = {{0.01, 0.01}, {}};
    engine->PredictSuperior();
    // Loci 2-3 (QTL), 3-2 (QTL), 1-3; x = 1 for QQ, -1 for qq.
    auto value = [](const ivec& codes) {
        auto x = [&](int l) { return codes[l] == kQQ ? 1.0 : -1.0; };
        return 0.5 * x(0) - 0.3 * x(1) - 0.9 * x(0) * x(1) + 0.4 * x(2) * x(1);
    };
    double best = -1e9, worst = 1e9;
    ivec best_codes, worst_codes;
    for (int line = 0; line < 8; ++line) {
        const ivec codes{line & 1 ? kqq : kQQ, line & 2 ? kqq : kQQ, line & 4 ? kqq : kQQ};
        const double v = value(codes);
        if (v > best) best = v, best_codes = codes;
        if (v < worst) worst = v, worst_codes = codes;
    }
    EXPECT_EQ(engine->_pred_interval[0], (ivec{8, 11, 3}));
    EXPECT_NEAR(engine->_val_SL_max[0], best, 1e-12);
    EXPECT_NEAR(engine->_val_SL_min[0], worst, 1e-12);
    EXPECT_EQ(engine->_gen_SL_max[0], best_codes);
    EXPECT_EQ(engine->_gen_SL_min[0], worst_codes);
    EXPECT_NEAR(engine->_val_P1[0], value({kQQ, kQQ, kQQ}), 1e-12);
    EXPECT_NEAR(engine->_val_P2[0], value({kqq, kqq, kqq}), 1e-12);
    EXPECT_NE(engine->_superior_txt[0].find("\n1-3       "), std::string::npos) << engine->_superior_txt[0];
    EXPECT_EQ(engine->_superior_txt[1], "");
}

}  // namespace
