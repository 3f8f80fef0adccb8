// The triplet engine's three-dimensional scan: every triplet's F against R's lm/anova
// with and without permutations, on a background whose loci are typed everywhere and
// on one with a QTL untyped on some lines; permutation maxima; the same F values and
// maxima for any thread count.
#include <gtest/gtest.h>
#include <omp.h>

#include <memory>
#include <string>

#include "snp/TripletTestEngine.h"

namespace {

struct RTripletF : ::testing::Test {
    TripletFixture fx = TripletFixture::Read(std::string(KELS_FIXTURES) + "/snp_triplets/triplet_F.tsv");
    std::unique_ptr<SnpTestData> d;
    void SetUp() override {
        ASSERT_EQ(fx.codes.size(), 7u);
        ASSERT_EQ(fx.A.size(), 35u);
        ASSERT_EQ(fx.B.size(), 35u);
        d = std::make_unique<SnpTestData>(std::vector<int>{4, 3}, static_cast<int>(fx.y.size()));
        d->AddTrait("y", fx.y);
        d->_flags.scan_3d = true;
    }
    // The scan with the QTL at SNP qtl and the pair (1, 4) as background.
    std::unique_ptr<TripletEngine> Scan(int qtl, int permutations) {
        auto e = std::make_unique<TripletEngine>(d.get(), fx.codes, RunSettings{.permutations = permutations});
        e->InitTraits(permutations);
        TripletEngine::Loci l;
        l.qtl = {qtl};
        l.qtl_start = {qtl};
        l.qtl_end = {qtl};
        l.pairs = {{1}, {4}};
        l.pair_ranges = {{1}, {1}, {4}, {4}};
        e->SetLoci({l});
        e->Scan();
        return e;
    }
    void ExpectR(const TripletEngine& e, const std::vector<RTriplet>& R, double df2) {
        const TripletList& l = e._triplet_list[0];
        ASSERT_EQ(l.size(), 35u);
        for (const RTriplet& r : R) {
            const std::int64_t k = l.Find(r.s1, r.s2, r.s3);
            ASSERT_GE(k, 0);
            const auto K = static_cast<std::size_t>(k);
            EXPECT_NEAR(e._F_3D[0][K], r.F, 2e-6 * (1.0 + r.F)) << r.s1 << "," << r.s2 << "," << r.s3;
            if (!e._P_3D[0].empty()) {
                EXPECT_NEAR(e._P_3D[0][K], r.P, 1e-6 * r.P + 1e-14) << r.s1 << r.s2 << r.s3;
            }
        }
        EXPECT_EQ(e._df1_3D[0], 1.0);
        EXPECT_EQ(e._df2_3D[0], df2);
    }
};

}  // namespace

TEST_F(RTripletF, WithoutPermutationsEveryTripletGetsRsF) {
    ExpectR(*Scan(0, 0), fx.A, 36.0);
    // a QTL untyped on three lines: every test leaves them out
    ExpectR(*Scan(2, 0), fx.B, 33.0);
}

TEST_F(RTripletF, WithPermutationsTheObservedFIsRsF) {
    // typed background: runs by the first two SNPs, and the batch test for the
    // triplets of SNPs 2 and 5; untyped QTL: the batch test for every triplet
    for (int qtl : {0, 2}) {
        const auto e = Scan(qtl, 40);
        ExpectR(*e, qtl == 0 ? fx.A : fx.B, qtl == 0 ? 36.0 : 33.0);
        ASSERT_EQ(e->_permu_max_3D[0].size(), 40u);
        for (double m : e->_permu_max_3D[0]) EXPECT_GT(m, 0.0);
    }
}

TEST(TripletScanThreads, SameFValuesAndMaximaForOneTwoAndFourThreads) {
    const int n = 60, S = 12;
    auto codes = SimulatedCodes(n, S, 6, 31, {4, 9});
    support::Lcg g(5);
    dvec y(n);
    for (int i = 0; i < n; ++i) y[i] = codes[1][i] + codes[2][i] * codes[7][i] * codes[10][i] + g.Normal();
    SnpTestData d{{6, 6}, n};
    d._flags.scan_3d = true;
    d.AddTrait("y", y);
    const int saved = omp_get_max_threads();
    for (int qtl : {1, 4})
        for (int permutations : {0, 30}) {
            std::vector<std::vector<float>> F;
            dmat P, maxima;
            for (int threads : {1, 2, 4}) {
                omp_set_num_threads(threads);
                TripletEngine e(&d, codes);
                e.InitTraits(permutations);
                TripletEngine::Loci l;
                l.qtl = {qtl};
                l.qtl_start = l.qtl_end = {qtl};
                e.SetLoci({l});
                e.Scan();
                F.push_back(e._F_3D[0]);
                P.push_back(e._P_3D[0]);
                maxima.push_back(permutations > 0 ? e._permu_max_3D[0] : dvec{});
            }
            for (std::size_t r = 1; r < F.size(); ++r) {
                EXPECT_EQ(F[r], F[0]) << qtl << " " << permutations;
                EXPECT_EQ(P[r], P[0]) << qtl << " " << permutations;
                EXPECT_EQ(maxima[r], maxima[0]) << qtl << " " << permutations;
            }
        }
    omp_set_num_threads(saved);
}

TEST(TripletScanLists, TraitWithoutPairsHasNoCandidatesUnlessTheScanIsExhaustive) {
    SnpTestData d{{5}, 8};
    d.AddTrait("y", {1, 2, 3, 4, 5, 6, 7, 9});
    d.AddTrait("z", {2, 1, 3, 5, 4, 6, 9, 7});
    TripletEngine e(&d, SimulatedCodes(8, 5, 5, 3));
    e.InitTraits(0);
    TripletEngine::Loci with_pair;
    with_pair.pairs = {{0}, {3}};
    with_pair.pair_ranges = {{0}, {1}, {3}, {3}};
    e.SetLoci({{}, with_pair});
    d._flags.scan_3d = false;
    e.TripletLists(e._triplet_list);
    EXPECT_TRUE(e._triplet_list[0].empty());
    EXPECT_EQ(e._triplet_list[1].size(), 3u + 2u);  // cells (0,3), (1,3); no (1,3,0)
    d._flags.scan_3d = true;
    e.TripletLists(e._triplet_list);
    EXPECT_EQ(e._triplet_list[0].size(), 10u);
    EXPECT_EQ(e.TripletNum(0), 0);
}
