// Effects of QTL, pairs and triplets against least squares (tri_lm.tsv,
// make_tri_fixtures.R), the triplets' variance shares by hand, and the predictions of a
// triplet effect.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "interval/MCIM_T/TripletTestData.h"

namespace {

struct LmTerm {
    double estimate, se, jackknife_se, jackknife_p;
};

std::map<std::string, LmTerm> TriLmFits() {
    std::ifstream in(KELS_FIXTURES "/interval/tri_lm.tsv");
    std::string line;
    std::getline(in, line);
    std::getline(in, line);
    std::map<std::string, LmTerm> fits;
    while (std::getline(in, line)) {
        std::istringstream row(line);
        std::string fit, term;
        LmTerm v{};
        row >> fit >> term >> v.estimate >> v.se >> v.jackknife_se >> v.jackknife_p;
        fits[fit + " " + term] = v;
    }
    return fits;
}

// The planted loci of trait y: QTL at Chr1 15 and Chr3 15 cM, the pair (Chr1 15, Chr2
// 15) and the triplet of all three (intervals 2, 6 and 10, 5 cM into each). The loci
// are given out of genome order; the estimation sorts them.
void SetPlanted(MCIM_T& e) {
    e._qtl_interval[0] = {10, 2};
    e._qtl_pos[0] = {5.0, 5.0};
    e._qtl_range[0] = {dvec{22.0, 12.0}, dvec{28.0, 18.0}};
    e._epi_interval[0] = {ivec{2}, ivec{6}};
    e._epi_pos[0] = {dvec{5.0}, dvec{5.0}};
    e._epi_range[0] = {dvec{12.0}, dvec{18.0}, dvec{12.0}, dvec{18.0}};
    // Stored with the third locus first: the row writes them in interval order.
    e._tri_interval[0] = {ivec{10}, ivec{2}, ivec{6}};
    e._tri_pos[0] = {dvec{5.0}, dvec{5.0}, dvec{5.0}};
    e._tri_range[0] = {dvec{22.0}, dvec{28.0}, dvec{12.0}, dvec{18.0}, dvec{12.0}, dvec{18.0}};
}

class TripletFit : public ::testing::Test {
protected:
    std::unique_ptr<data> pop = LoadTriplets(kTriDat);
    TripletEngine p{*pop, 0};
    std::map<std::string, LmTerm> lm = TriLmFits();

    void SetUp() override {
        SetPlanted(*p.engine);
        p->EstimateEffects(4);
    }
};

// No random factor: the fixed effects are least squares on the additive columns and the
// aa and aaa products, and the jackknife tests them on the full fit.
TEST_F(TripletFit, EffectsAreLeastSquaresWithTheAaaProduct) {
    const MCIM_T& e = *p.engine;
    EXPECT_EQ(e._tri_num[0], 1);
    EXPECT_NEAR(e._mu[0], lm.at("planted mean").estimate, 1e-8);
    const std::pair<double, double> got[] = {{e._a[0][0], e._a_p[0][0]},
                                             {e._a[0][1], e._a_p[0][1]},
                                             {e._aa[0][0], e._aa_p[0][0]},
                                             {e._aaa[0][0], e._aaa_p[0][0]}};
    const char* terms[] = {"a1", "a3", "aa12", "aaa123"};
    for (std::size_t k = 0; k < 4; ++k) {
        const LmTerm& ref = lm.at(std::string("planted ") + terms[k]);
        EXPECT_NEAR(got[k].first, ref.estimate, 1e-8) << terms[k];
        EXPECT_NEAR(got[k].second, ref.jackknife_p, 1e-5 * ref.jackknife_p) << terms[k];
    }
    EXPECT_NEAR(e._var_P[0] * e._ve_share[0], lm.at("planted V(e)").estimate, 1e-8);
}

// aaa^2 vA^3 of a significant triplet, with vA = 1 - f(Qq) - (f(QQ) - f(qq))^2 = 1 in a
// DH; the totals add the triplet's share.
TEST_F(TripletFit, TripletShareIsTheEffectSquaredTimesVaCubed) {
    const MCIM_T& e = *p.engine;
    const double a1 = lm.at("planted a1").estimate, a3 = lm.at("planted a3").estimate;
    const double aa = lm.at("planted aa12").estimate, aaa = lm.at("planted aaa123").estimate;
    const double vp = a1 * a1 + a3 * a3 + aa * aa + aaa * aaa + lm.at("planted V(e)").estimate;
    EXPECT_NEAR(e._var_P[0], vp, 1e-8 * vp);
    EXPECT_NEAR(e._aaa_h2[0][0], aaa * aaa / vp, 1e-8);
    EXPECT_NEAR(e._h2_T[0], aaa * aaa / vp, 1e-8);
    EXPECT_NEAR(e._h2_A_AA_AAA[0], (a1 * a1 + a3 * a3 + aa * aa + aaa * aaa) / vp, 1e-8);
    EXPECT_NEAR(1.0 - e._ve_share[0], e._h2_A_AA_AAA[0], 1e-8);
}

// The row lists its loci in interval order, each with its own position and range.
TEST_F(TripletFit, RowListsTheLociInIntervalOrder) {
    const auto& rows = p->_eff_3D_rows[0];
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].substr(0, 10), "QTL_i     ");
    const std::string& row = rows[1];
    EXPECT_EQ(row.substr(0, 3), "1-2");
    EXPECT_NE(row.find("2-2"), std::string::npos);
    EXPECT_LT(row.find("2-2"), row.find("3-2"));
    EXPECT_NE(row.find("12.0-18.0"), std::string::npos);
    EXPECT_NE(p->_herit_3D_txt[0].find("_3D_heritability"), std::string::npos);
}

// aaa = 1 on three loci and no other effect: the best line is QQ everywhere (+1), the
// worst has qq at the first of the three and QQ at the others (-1).
TEST(TripletPrediction, AaaOfOneGivesPlusAndMinusOne) {
    const auto d = LoadTriplets(kTriDat);
    TripletEngine p(*d, 0);
    auto& e = *p.engine;
    e._tri_interval[0] = {ivec{2}, ivec{6}, ivec{10}};
    e._tri_pos[0] = {dvec{5.0}, dvec{5.0}, dvec{5.0}};
    e._tri_range[0] = {dvec{12.0}, dvec{18.0}, dvec{12.0}, dvec{18.0}, dvec{12.0}, dvec{18.0}};
    e._tri_num.assign(2, 0);
    e._tri_num[0] = 1;
    e._qtl_num.assign(2, 0);
    e._a.assign(2, {});
    e._a_p.assign(2, {});
    e._aaa = {{1.0}, {}};
    e._aaa_p = {{0.0}, {}};
    e._tri_sig = {{1}, {}};
    e.PredictLines();
    EXPECT_DOUBLE_EQ(e._val_P1[0], 1.0);
    EXPECT_DOUBLE_EQ(e._val_P2[0], -1.0);
    EXPECT_DOUBLE_EQ(e._val_SL_max[0], 1.0);
    EXPECT_DOUBLE_EQ(e._val_SL_min[0], -1.0);
    EXPECT_EQ(e._pred_interval[0], (ivec{2, 6, 10}));
    EXPECT_EQ(e._gen_SL_max[0], (ivec{0, 0, 0}));
    EXPECT_EQ(e._gen_SL_min[0], (ivec{1, 0, 0}));
}

}  // namespace
