// From triplet peaks to the triplets of the model: triplets among the loci found so
// far (loci sets, neighbours, ranges taken along), the merging of triplet SNPs onto
// QTL, pair and triplet SNPs, the final selection, and the kept triplets' columns.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "snp/TripletTestEngine.h"

namespace {

// One chromosome of 12 SNPs, 160 lines, a trait with an additive QTL at SNP 7, a
// pair 5 x 9 and the triplet 5 x 7 x 9.
struct AmongLoci : ::testing::Test {
    std::vector<std::vector<double>> codes = SimulatedCodes(160, 12, 12, 808);
    // Declared before the engine, which is built on a raw pointer to this data set: members are
    // destroyed in reverse order, so the engine goes first.
    std::unique_ptr<SnpTestData> d;
    std::unique_ptr<TripletEngine> e;
    void SetUp() override {
        support::Lcg g(4);
        dvec y(160);
        // SNPs 1, 3 and 11 do not enter y, so a triplet of them is pure noise to the final
        // selection, while 5 x 7 x 9 carries the largest coefficient.
        for (int i = 0; i < 160; ++i)
            y[i] = codes[7][i] + codes[5][i] * codes[9][i] + 1.5 * codes[5][i] * codes[7][i] * codes[9][i] +
                   0.5 * g.Normal();
        d = std::make_unique<SnpTestData>(std::vector<int>{12}, 160);
        d->AddTrait("y", y);
        e = std::make_unique<TripletEngine>(d.get(), codes);
        e->InitTraits(0);
    }
    imat Among(const TripletEngine::Loci& l) {
        e->SetLoci({l});
        // Column k of the three SNP rows is one triplet, and the six range rows hold start and end
        // of each SNP in turn. Both start with empty rows, so whatever comes back was found by
        // TriAmongQtl alone; the ranges stay in the engine for the caller to read.
        e->_triplet_snp = {imat(3)};
        e->_triplet_range = {imat(6)};
        e->TriAmongQtl();
        return e->_triplet_snp[0];
    }
};

}  // namespace

TEST_F(AmongLoci, FewerThanThreeLociOrOnlyNeighboursGiveNoCandidate) {
    // the pair 3 x 9 alone: two loci
    EXPECT_EQ(Among({{}, {}, {}, {{3}, {9}}, {{3}, {3}, {9}, {9}}}), imat(3));
    // the pair 5 x 6 and a QTL at 7, next to 6
    EXPECT_EQ(Among({{7}, {6}, {8}, {{5}, {6}}, {{5}, {5}, {6}, {6}}}), imat(3));
}

TEST_F(AmongLoci, PairWithAQtlBetweenItsSnpsGivesTheOrderedTripletWithTheirRanges) {
    // The QTL lies between the pair's SNPs, so SNPs and ranges must be reordered together: 4..5
    // and 9..10 come from the pair, 6..8 from the QTL.
    EXPECT_EQ(Among({{7}, {6}, {8}, {{5}, {9}}, {{4}, {5}, {9}, {10}}}), (imat{{5}, {7}, {9}}));
    EXPECT_EQ(e->_triplet_range[0], (imat{{4}, {5}, {6}, {8}, {9}, {10}}));
}

TEST_F(AmongLoci, ThirdLocusThatIsAlsoAPairsFirstSnpTakesThePairsRange) {
    // 7 is a QTL (range 6..8) and the first SNP of the pair 7 x 11 (range 7..7); four
    // candidates: 5 x 9 with 7 and 11, 7 x 11 with 5 and 9
    const imat found = Among({{7}, {6}, {8}, {{5, 7}, {9, 11}}, {{4, 7}, {5, 7}, {9, 11}, {10, 11}}});
    // Stops the test here if another candidate survives, since the range rows would then have more
    // columns than the one compared below.
    ASSERT_EQ(found, (imat{{5}, {7}, {9}}));
    EXPECT_EQ(e->_triplet_range[0], (imat{{4}, {5}, {7}, {7}, {9}, {10}}));
}

TEST_F(AmongLoci, FinalSelectionDropsANoiseTripletAndKeepsASingleOneUntested) {
    TripletEngine::Loci l{{7}, {6}, {8}, {{5}, {9}}, {{5}, {5}, {9}, {9}}};
    e->SetLoci({l});
    // Two columns: the noise triplet 1, 3, 11 and the simulated 5, 7, 9. Dropping the first must
    // remove its column from the range rows as well.
    e->_triplet_snp = {imat{{1, 5}, {3, 7}, {11, 9}}};
    e->_triplet_range = {imat{{1, 5}, {1, 5}, {3, 7}, {3, 7}, {11, 9}, {11, 9}}};
    e->TriModelSlct();
    EXPECT_EQ(e->_triplet_snp[0], (imat{{5}, {7}, {9}}));
    EXPECT_EQ(e->_triplet_range[0], (imat{{5}, {5}, {7}, {7}, {9}, {9}}));
    // The same noise triplet that lost above, now alone: it stays because a single triplet is not
    // put to the test.
    e->_triplet_snp = {imat{{1}, {3}, {11}}};
    e->_triplet_range = {imat{{1}, {1}, {3}, {3}, {11}, {11}}};
    e->TriModelSlct();
    EXPECT_EQ(e->_triplet_snp[0], (imat{{1}, {3}, {11}}));
}

namespace {

struct MergeCase {
    const char* name;
    TripletEngine::Loci loci;
    imat triplets, ranges;            // before
    // A triplet that loses its third distinct SNP leaves all nine rows: 4, 6, 15 with a QTL at 5
    // (range 3..7) becomes 5, 5, 15 and goes, and only 1, 11, 17 remains.
    imat want_triplets, want_ranges;  // after
};

class TripletMerging : public ::testing::TestWithParam<MergeCase> {};

}  // namespace

TEST_P(TripletMerging, Table) {
    const MergeCase& c = GetParam();
    // SNPs 0 to 9 are on the first chromosome and 10 to 19 on the second. A QTL at 12 with range
    // 9..12 therefore overlaps SNP 8's range 7..9 by index and must still not take it.
    SnpTestData d{{10, 10}, 3};
    d.AddTrait("y", {1, 2, 3});
    // Constant codes carry no information, so the expected merges follow from positions and ranges
    // alone.
    TripletEngine e(&d, std::vector<std::vector<double>>(20, dvec(3, 1.0)));
    e.InitTraits(0);
    e.SetLoci({c.loci});
    e._triplet_snp = {c.triplets};
    e._triplet_range = {c.ranges};
    e.MergeTriLoci();
    EXPECT_EQ(e._triplet_snp[0], c.want_triplets);
    EXPECT_EQ(e._triplet_range[0], c.want_ranges);
}

// In the first case SNP 3 (3..4) meets QTL 2 (0..6) before QTL 4 (3..5) and moves to 2, although 4
// has the narrower range. Against pairs width decides: SNP 6 (5..8, width 3) gives way to 5 (4..6,
// width 2), while 15 (14..16) stays beside 13 (12..14) of equal width. In the last case SNP 1
// (0..3) of one triplet moves to SNP 2 (1..2) of the other, and both triplets remain because their
// other SNPs differ.
INSTANTIATE_TEST_SUITE_P(
    Triplets, TripletMerging,
    ::testing::Values(
        MergeCase{"FirstQtlWhoseRangeMeetsItWinsWhateverItsWidth",
                  {{2, 4}, {0, 3}, {6, 5}, imat(2), imat(4)},
                  {{3}, {12}, {16}}, {{3}, {4}, {12}, {12}, {16}, {16}},
                  {{2}, {12}, {16}}, {{0}, {6}, {12}, {12}, {16}, {16}}},
        MergeCase{"PairSnpOfEqualWidthStaysANarrowerOneTakesItsPlace",
                  {{}, {}, {}, {{5}, {13}}, {{4}, {6}, {12}, {14}}},
                  {{1}, {6}, {15}}, {{0}, {2}, {5}, {8}, {14}, {16}},
                  {{1}, {5}, {15}}, {{0}, {2}, {4}, {6}, {14}, {16}}},
        MergeCase{"QtlOnAnotherChromosomeIsNotTaken",
                  {{12}, {9}, {12}, imat(2), imat(4)},
                  {{1}, {8}, {15}}, {{0}, {2}, {7}, {9}, {14}, {16}},
                  {{1}, {8}, {15}}, {{0}, {2}, {7}, {9}, {14}, {16}}},
        MergeCase{"TwoSnpsOntoOneQtlDropTheTriplet",
                  {{5}, {3}, {7}, imat(2), imat(4)},
                  {{4, 1}, {6, 11}, {15, 17}}, {{4, 1}, {4, 1}, {6, 11}, {6, 11}, {15, 17}, {15, 17}},
                  {{1}, {11}, {17}}, {{1}, {1}, {11}, {11}, {17}, {17}}},
        MergeCase{"EqualTripletsInAnyOrderKeepTheLast",
                  {},
                  {{7, 2}, {2, 5}, {5, 7}}, {{7, 2}, {7, 2}, {2, 5}, {2, 5}, {5, 7}, {5, 7}},
                  {{2}, {5}, {7}}, {{2}, {2}, {5}, {5}, {7}, {7}}},
        MergeCase{"TripletSnpTakesANarrowerTripletSnpsPlace",
                  {},
                  {{1, 2}, {12, 14}, {17, 19}}, {{0, 1}, {3, 2}, {12, 14}, {12, 14}, {17, 19}, {17, 19}},
                  {{2, 2}, {12, 14}, {17, 19}}, {{1, 1}, {2, 2}, {12, 14}, {12, 14}, {17, 19}, {17, 19}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TripletColumns, LeftOutLinesCoverEveryLocusOfTheModelOfEachTrait) {
    const int n = 40;
    auto codes = SimulatedCodes(n, 10, 10, 12, {2, 6});  // untyped on lines 3, 20, 37
    codes[8][5] = std::nan("");
    SnpTestData d{{10}, n};
    dvec y(n, 1.0);
    for (int i = 0; i < n; ++i) y[i] += 0.1 * i;
    d.AddTrait("y", y);
    d.AddTrait("z", y);
    TripletEngine e(&d, codes);
    e.InitTraits(0);
    TripletEngine::Loci y_loci{{0}, {0}, {0}, {{1}, {4}}, {{1}, {1}, {4}, {4}}};
    TripletEngine::Loci z_loci{{2}, {2}, {2}, imat(2), imat(4)};
    e.SetLoci({y_loci, z_loci});
    // The loci 0, 1 and 4 of "y" are fully typed, so its left-out lines can come only from the
    // triplet's SNPs 6 and 8; those of "z" come from its QTL at SNP 2.
    e._triplet_snp = {imat{{3}, {6}, {8}}, imat(3)};
    e._triplet_range = {imat{{3}, {3}, {6}, {6}, {8}, {8}}, imat(6)};
    e.TripletColumns();
    EXPECT_EQ(e._left_out_qtl[0], (ivec{3, 5, 20, 37}));
    EXPECT_EQ(e._left_out_qtl[1], (ivec{3, 20, 37}));
    ASSERT_EQ(e._X_triplet[0].size(), 1u);
    EXPECT_EQ(e._X_triplet[0][0][0].size(), static_cast<std::size_t>(n));
    EXPECT_EQ(e._X_triplet[0][0][0][1], codes[3][1] * codes[6][1] * codes[8][1]);
    EXPECT_TRUE(e._X_triplet[1].empty());
}
