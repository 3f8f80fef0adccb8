// Multi-way-cross data: class tables, founder symbols, genotype tokens, founder groups,
// chromosome boundaries and permutations.
#include "data/data_MT.h"

#include <gtest/gtest.h>

#include "data/data_FwayIF2.h"
#include "data/data_FwayRI.h"
#include "data/MTData.h"
#include "support/ErrorText.h"

namespace {

using Names = std::vector<std::string>;

// Classes are numbered with the single founders first and then the pairs in order: AB is 4, AD 5,
// AE 6, BD 7, BE 8 and DE 9. The pair table is symmetric, and its diagonal gives the founder
// itself.
TEST(MultiwayClasses, NamesAndPairTable) {
    MTData<data_FwayIF2> four(6, 4, false);
    EXPECT_EQ(four._cls_names, (Names{"A", "B", "D", "E", "AB", "AD", "AE", "BD", "BE", "DE"}));
    EXPECT_EQ(four._pair_table[1][3], 8);
    EXPECT_EQ(four._pair_table[3][1], 8);
    EXPECT_EQ(four._pair_table[2][2], 2);
    EXPECT_EQ(four.Pair_founders(8), (std::pair<int, int>{1, 3}));
    MTData<data_FwayRI> inbred(1, 4, true);
    EXPECT_EQ(inbred._cls_names, (Names{"A", "B", "D", "E"}));
    // Inbred lines name only four classes, but Class_num still counts the pairs, so it must not
    // serve as the size of _cls_names.
    EXPECT_EQ(inbred.Class_num(), 10);
    MTData<data_FwayIF2> eight(6, 8, false, "ABCDEFGH");
    EXPECT_EQ(eight._cls_names.size(), 36u);
    // Eight founders and 28 pairs make 36 classes, so the last pair, founders 6 and 7, has index
    // 35.
    EXPECT_EQ(eight._pair_table[6][7], 35);
    EXPECT_EQ(eight._cls_names[35], "GH");
}

TEST(MultiwayClasses, MarkerCodeLists) {
    MTData<data_FwayRI> pop(1, 4, false);
    struct Case {
        Names tokens;
        std::string message;
    };
    // All rows run on the same object, so each parse has to cope with what the one before left
    // behind. A Conjunction entry does not count as a founder code: four entries with it still
    // leave one founder absent.
    for (const Case& c : {
             Case{{"P1=A", "P2=B", "P3=D"}, "1 marker code is absent!\n"},
             Case{{"P1=A", "P2=B", "P3=D", "P4=E", "P5=G"}, "Invalid marker code in 5th one!\n"},
             Case{{"p1=A", "P2=B", "P3=D", "P4=E"}, "1 marker code is absent!\n"},  // keys are case-sensitive
             Case{{"P1=A", "P2=B", "P3=D", "Conjunction=/"}, "1 marker code is absent!\n"},
             Case{{"P1=A", "P2=A", "P3=D", "P4=E"}, "Marker codes \"P1\" and \"P2\" share the symbol \"A\". Please check it!"},
             Case{{"P1=A", "P2=.", "P3=D", "P4=E"}, "Marker code \"P2\" has no usable symbol. Please check it!"},
             Case{{"P1=A", "P2=B", "P3=D", "P4=E", "Conjunction=/"}, ""}}) {
        EXPECT_EQ(error_text([&] { pop.parse_codes(c.tokens); }), c.message) << c.tokens[0] << " " << c.tokens.size();
    }
    // These checks read the result of the last row, so the list that parses without error must
    // stay at the end.
    EXPECT_EQ(pop._conjunction, "/");
    EXPECT_EQ(pop._cls_names.size(), 10u);  // parsing again replaces the names
}

TEST(MultiwayTokens, ValidityAndClassNames) {
    MTData<data_FwayIF2> pop(6, 4, false);
    struct Case {
        const char* token;
        bool valid;
        const char* name;
    };
    // Each part around the conjunction stands for its lowest founder, and the parts are then
    // sorted and merged: B/A gives AB, A/A gives A, and AB/D gives AD. A valid token need not name
    // a class: A/B/D gives ABD, which is in no class table and is refused when a file is loaded.
    for (const Case& c : {Case{"B/A", true, "AB"}, Case{"A/B", true, "AB"}, Case{"A/A", true, "A"}, Case{".", true, "."},
                          Case{"A/Q", false, ""}, Case{"/", true, ""}, Case{"AB/D", true, "AD"}, Case{"E", true, "E"},
                          Case{"A/B/D", true, "ABD"}}) {
        EXPECT_EQ(pop.valid_geno(c.token), c.valid) << c.token;
        if (c.valid) {
            EXPECT_EQ(pop.norm_geno(c.token), c.name) << c.token;
        }
    }
    MTData<data_FwayIF2> plain(6, 4, false, "ABDE", "");
    EXPECT_TRUE(plain.valid_geno("AB"));
    // AB is a single part naming two founders, so it is a shared allele and takes the lower one's
    // name, not the heterozygote's.
    EXPECT_EQ(plain.norm_geno("AB"), "A");
    std::vector<int> f;
    // The founders come back in ascending order whatever their order in the token, and the vector
    // is replaced, not extended.
    EXPECT_EQ(plain.founders_of("EBA", f), 3);
    EXPECT_EQ(f, (std::vector<int>{0, 1, 3}));
    // A missing genotype returns 1 with the entry -1, so a count of 1 does not prove that there is
    // a founder index to use.
    EXPECT_EQ(plain.founders_of(".", f), 1);
    EXPECT_EQ(f, (std::vector<int>{-1}));
}

// Individuals are read in order, and a token naming several founders opens a group only if its
// lowest founder is in none yet. With DE, BD and AD the lowest founders are 2, 1 and 0, all new,
// so the groups {2, 3}, {1, 2} and {0, 2} hold six entries for four founders and the data are
// refused.
TEST(MultiwayGroups, FirstTokenNamingSeveralFoundersDefinesTheGroup) {
    MTData<data_FwayRI> pop(1, 4, true, "ABDE", "");
    pop.set({{0, 10, 20}}, {{{"AB", "AB", "A"}, {"BD", "DE", "B"}, {"A", ".", "E"}}});
    EXPECT_EQ(pop._founder_grps[0][0], (imat{{0, 1}}));          // BD adds nothing: B is collected
    EXPECT_EQ(pop._founder_grps[0][1], (imat{{0, 1}, {2, 3}}));  // two groups
    EXPECT_TRUE(pop._founder_grps[0][2].empty());
    imat out;
    // Founders outside every group are added as groups of one, so the result covers all four.
    pop.Founder_grps(out, 0, 0);
    EXPECT_EQ(out, (imat{{0, 1}, {2}, {3}}));
    out.clear();
    pop.Founder_grps(out, 0, 1);
    EXPECT_EQ(out, (imat{{0, 1}, {2, 3}}));
    pop.Founder_grps(out, 0, 2);  // appends
    EXPECT_EQ(out, (imat{{0, 1}, {2, 3}, {0}, {1}, {2}, {3}}));
    // A later part whose lowest founder is collected adds nothing...
    MTData<data_FwayRI> bad(1, 4, true, "ABDE", "");
    // DEB counts from its lowest founder B, which AB has already collected, although B is written
    // last.
    EXPECT_EQ(error_text([&] { bad.set({{0}}, {{{"AB"}, {"DEB"}, {"DE"}}}); }), "");
    EXPECT_EQ(error_text([&] { bad.set({{0}}, {{{"AB"}, {"DE"}, {"ABDE"}}}); }), "");
    EXPECT_EQ(error_text([&] { bad.set({{0}}, {{{"ABD"}, {"EB"}, {"A"}}}); }), "");
    // ... but groups that overlap on later founders can hold more entries than founders.
    EXPECT_EQ(error_text([&] { bad.set({{0}}, {{{"DE"}, {"BD"}, {"AD"}}}); }), "The marker data is invalid!\n");
}

TEST(MultiwayBoundaries, CountFromZero) {
    MTData<data_FwayRI> pop(1, 4, true);
    pop.set({{0, 10, 20}, {0, 5}}, {{{"A", "A", "A"}}, {{"A", "A"}}});
    // These numbers start at 0, unlike those of the plain data object in dataTest.cpp. Marker 5
    // lies past the end and is neither first nor last.
    for (int m = 0; m < 6; ++m) {
        EXPECT_EQ(pop.Is_chr_first(m), m == 0 || m == 3) << m;
        EXPECT_EQ(pop.Is_chr_last(m), m == 2 || m == 4) << m;
    }
}

TEST(MultiwayPermutations, WithinTheEnvironmentsOfTheKeptLines) {
    MTData<data_FwayRI> pop(1, 4, true);
    pop._obs_num = 6;
    pop._env_num = 3;
    pop._env_of_obs = {"E2", "E1", "E3", "E2", "E1", "E3"};
    // Observations 0, 1, 3 and 4 remain and are renumbered 0 to 3. Their environments are E2, E1,
    // E2 and E1, which gives the positions {0, 2} and {1, 3} expected below, and E3 forms no
    // group.
    pop._miss = {{2, 5}};  // the trait is missing in E3
    imat out, expected;
    pop.GenertPermuSeq(0, out, 4);
    MatFunc::ShuffleVec(imat{{0, 1, 2, 3}, {0, 2}, {1, 3}}, 4, expected);  // E2 first: its line comes first
    EXPECT_EQ(out, expected);
    pop._env_num = 1;
    pop.GenertPermuSeq(0, out, 2);
    // With one environment the kept positions are shuffled as a whole, and the labels still stored
    // in _env_of_obs play no part. The comparison relies on ShuffleVec giving the same sequences
    // for the same arguments.
    MatFunc::ShuffleVec(ivec{0, 1, 2, 3}, 2, expected);
    EXPECT_EQ(out, expected);
    // No kept line: empty sequences across environments, the shuffle's message without.
    pop._miss = {{0, 1, 2, 3, 4, 5}};
    pop._env_num = 3;
    pop.GenertPermuSeq(0, out, 2);
    EXPECT_EQ(out, (imat{{}, {}}));
    pop._env_num = 1;
    // Callers therefore have to expect two outcomes for a trait without values: empty sequences
    // with several environments, an error with one.
    EXPECT_EQ(error_text([&] { pop.GenertPermuSeq(0, out, 2); }),
              "The size of vector to be shuffled should not be empty! MatFunc::ShuffleVec");
}

}  // namespace
