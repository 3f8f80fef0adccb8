// The epistasis engine's two-dimensional scan on CPU threads: every pair's F against
// R's lm/anova with and without permutations, and the same F and maxima for any
// thread count.
#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <memory>
#include <string>

#include "snp/PairTestEngine.h"
#include "support/ErrorText.h"
#include "support/Lcg.h"

// ---- every pair's F against R ----

namespace {

struct RFixture : ::testing::Test {
    PairFixture fx = PairFixture::Read(std::string(KELS_FIXTURES) + "/snp_epistasis/pair_F.tsv");
    std::unique_ptr<SnpTestData> d;
    void SetUp() override {
        ASSERT_EQ(fx.codes.size(), 6u);
        ASSERT_EQ(fx.pairs.size(), 15u);
        ASSERT_EQ(fx.pairs_qtl2.size(), 15u);
        d = std::make_unique<SnpTestData>(std::vector<int>{4, 2}, static_cast<int>(fx.y.size()));
        d->AddTrait("y", fx.y);
    }
    std::unique_ptr<PairEngine> Scan(int permutations, int qtl = 0) {
        auto e = std::make_unique<PairEngine>(d.get(), fx.codes, RunSettings{.permutations = permutations});
        e->InitTraits(permutations);
        e->_snp_num = 6;
        e->SetQtl(0, {qtl}, {qtl}, {qtl});
        e->PairList(e->_pair_list);
        e->Scan2D();
        return e;
    }
    // want: R's F of every pair; df2: the error degrees of freedom of a pair typed on
    // every line the QTL leaves in.
    void ExpectR(const PairEngine& e, const std::vector<RPair>& want, double df2) {
        const PairGrid& g = e._pair_list[0];
        for (const RPair& r : want) {
            const std::int64_t k = g.Find(r.s1, r.s2);
            ASSERT_GE(k, 0);
            EXPECT_NEAR(e._F_2D[0][static_cast<std::size_t>(k)], r.F, 2e-7 * (1.0 + r.F)) << r.s1 << "," << r.s2;
            if (!e._P_2D[0].empty()) {
                EXPECT_NEAR(e._P_2D[0][static_cast<std::size_t>(k)], r.P, 1e-8 * r.P + 1e-14) << r.s1 << "," << r.s2;
            }
        }
        EXPECT_EQ(e._df1_2D[0], 1.0);
        EXPECT_EQ(e._df2_2D[0], df2);
    }
};

}  // namespace

// The QTL at SNP 0 (typed everywhere) leaves the pairs typed everywhere to the runs by
// first SNP and those with a missing genotype to the batched test; the QTL at SNP 2
// (untyped on three lines) sends every pair to the batched test without those lines.
TEST_F(RFixture, EveryPairGetsRsFWithAndWithoutPermutations) {
    for (int permutations : {0, 40})
        for (int qtl : {0, 2}) {
            SCOPED_TRACE(std::to_string(permutations) + " permutations, QTL at SNP " + std::to_string(qtl));
            const auto e = Scan(permutations, qtl);
            ExpectR(*e, qtl == 0 ? fx.pairs : fx.pairs_qtl2, qtl == 0 ? 27.0 : 24.0);
            EXPECT_EQ(e->_P_2D[0].empty(), permutations > 0);
            if (permutations == 0) continue;
            ASSERT_EQ(e->_permu_max_2D[0].size(), 40u);
            for (double m : e->_permu_max_2D[0]) EXPECT_GT(m, 0.0);
        }
}

TEST_F(RFixture, PlantedPairIsTheOnlyPeakAboveTheFdrThreshold) {
    const auto e = Scan(0);
    e->CriticalValue2D();
    e->PeakSearch2D(e->_peak_cell_2D, e->_pair_snp, true);
    EXPECT_EQ(e->_pair_snp[0], (imat{{1}, {3}}));
    // its cell: row of SNP 1, column of SNP 3
    EXPECT_EQ(e->_peak_cell_2D[0], (imat{{1}, {2}}));
}

// ---- the same F and maxima for any thread count ----

TEST(PairScanThreads, SameGridAndMaximaForOneTwoAndSixThreads) {
    const int n = 70, S = 14;
    support::Lcg g(29);
    std::vector<std::vector<double>> codes(S);
    for (auto& c : codes) c = g.Signs(n);
    for (int i : {2, 9, 33}) codes[4][i] = std::nan("");
    codes[11][60] = std::nan("");
    dvec y(n);
    for (int i = 0; i < n; ++i) y[i] = codes[1][i] + codes[5][i] * codes[8][i] + g.Normal();
    SnpTestData d{{8, 6}, n};
    d.AddTrait("y", y);
    const int saved = omp_get_max_threads();
    for (int permutations : {0, 30}) {
        std::vector<std::vector<float>> F;
        dmat P, maxima;
        for (int threads : {1, 2, 6}) {
            omp_set_num_threads(threads);
            PairEngine e(&d, codes);
            e.InitTraits(permutations);
            e._snp_num = S;
            e.SetQtl(0, {1}, {0}, {2});
            e.PairList(e._pair_list);
            e.Scan2D();
            F.push_back(e._F_2D[0]);
            P.push_back(e._P_2D[0]);
            maxima.push_back(permutations > 0 ? e._permu_max_2D[0] : dvec{});
        }
        for (std::size_t r = 1; r < F.size(); ++r) {
            EXPECT_EQ(F[r], F[0]) << permutations << " permutations";
            EXPECT_EQ(P[r], P[0]) << permutations << " permutations";
            EXPECT_EQ(maxima[r], maxima[0]) << permutations << " permutations";
        }
    }
    omp_set_num_threads(saved);
}

TEST(PairScanThreads, AnErrorInAWorkerThreadReachesTheCaller) {
    // A SNP whose codes are shorter than the trait: the thread that codes it throws, the
    // others finish, and the message comes out of the scan on the calling thread.
    SnpTestData d{{6}, 8};
    d.AddTrait("y", {1, 2, 3, 4, 5, 6, 7, 9});
    std::vector<std::vector<double>> codes(6, dvec(8, 1.0));
    codes[4].resize(5);
    for (int permutations : {0, 20}) {
        PairEngine e(&d, codes);
        e.InitTraits(permutations);
        e._snp_num = 6;
        e.SetQtl(0, {}, {}, {});
        e.PairList(e._pair_list);
        EXPECT_EQ(error_text([&] { e.Scan2D(); }), "The genotype codes are shorter than the trait! MCIM_S::PackCodes");
    }
}
