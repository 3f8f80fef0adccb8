// RIX lines: strain decoding, per-trait lists and family permutations.
#include "data/data_RIX.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>

#include "data/PopData.h"
#include "support/ErrorText.h"

namespace {

// Strains S1..S3 on one chromosome of four markers; P1 A, P2 B, F1 H.
std::unique_ptr<PopData<data_RIX>> rix(const std::vector<std::string>& lines,
                                       const std::vector<std::vector<std::string>>& values) {
    auto pop = std::make_unique<PopData<data_RIX>>(9, std::vector<int>{-5});
    pop->set_map({{0, 10, 20, 30}});
    pop->set_calls({{"AABH", "BA.H", "HHBA"}}, "ABH");
    pop->_ind_index = {"S1", "S2", "S3"};
    pop->_ind_of_obs = lines;
    pop->_obs_num = static_cast<int>(lines.size());
    pop->_trait_num = static_cast<int>(values.size());
    pop->_pheno = values;
    pop->AddCoeff();
    return pop;
}

TEST(RixDecoding, DerivesEveryLineFromItsStrains) {
    auto pop = rix({"S1xS2", "S2XS3", "S1-S3", "S1xS1"}, {{"1", ".", "3", "4"}, {".", "2", "3", "."}});
    pop->RemoveMissObs();
    // S1 AABH x S2 BA.H: P1 with P2 gives H, P1 with "." gives ".", equal calls stay;
    // P2 with H gives 5, P1 with H gives 4.
    EXPECT_EQ(pop->_geno, GenotypeStore::ByIndividual({{"HA.H", "54.4", "44B4", "AABH"}}));
    EXPECT_EQ(pop->_mk_sym, (std::vector<char>{'A', 'B', 'H', '4', '5'}));
    EXPECT_EQ(pop->_ind_index, (std::vector<std::string>{"S1xS2", "S2XS3", "S1-S3", "S1xS1"}));
    EXPECT_EQ(pop->_ind_num, 4);
    EXPECT_EQ(pop->_strain_names, (std::vector<std::string>{"S1", "S2", "S3"}));
    EXPECT_EQ(pop->_strain_num, 3);
    EXPECT_EQ(pop->_strain_geno.individual(0, 1), "BA.H");
    EXPECT_EQ(pop->Strain1(), (std::vector<std::string>{"S1", "S2", "S1", "S1"}));
    EXPECT_EQ(pop->Strain2(), (std::vector<std::string>{"S2", "S3", "S3", "S1"}));
    // A missing value counts for its own trait only; line numbers fill the lists.
    EXPECT_EQ(pop->_used_ind, (std::vector<std::vector<int>>{{0, 2, 3}, {1, 2}}));
    EXPECT_EQ(pop->_miss, (std::vector<std::vector<int>>{{1}, {0, 3}}));
    // The derived calls read as their classes: "4" is P1 or F1, "5" F1 or P2.
    dvec p;
    pop->calcu_pk(p, 1, 0, -1, 4, 0.0, 0.0, '5');
    EXPECT_EQ(p[0], 0.0);
}

TEST(RixDecoding, RefusesNamesThatAreNotTwoKnownStrains) {
    struct Case {
        const char* line;
        const char* message;
    };
    for (const Case& c : {Case{"S1xS2xS3", "S1xS2xS3 is an invalid name of RIX strain!"},
                          Case{"S1", "S1 is an invalid name of RIX strain!"},
                          Case{"s1xS2", "No pre-defined strain name s1!"},
                          Case{"S1xS9", "No pre-defined strain name S9!"}}) {
        auto pop = rix({c.line}, {{"1"}});
        EXPECT_EQ(error_text([&] { pop->RemoveMissObs(); }), c.message) << c.line;
    }
    // A strain whose own name holds a separator cannot be named.
    auto pop = rix({"Sx1xS2"}, {{"1"}});
    pop->_ind_index[0] = "Sx1";
    EXPECT_EQ(error_text([&] { pop->RemoveMissObs(); }), "Sx1xS2 is an invalid name of RIX strain!");
}

// Families in sorted order of the fathers; the family order, then each family shuffled
// within itself. Family A holds positions 1..5, whose first shuffle of (0..4) is
// (1, 3, 2, 4, 0); the first family order of two families is (0, 1).
TEST(RixPermutations, KeepFathersTogether) {
    imat out;
    data_RIX::Family_permutations({"B", "A", "A", "A", "A", "A"}, 1, out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0], (ivec{2, 4, 3, 5, 1, 0}));

    const std::vector<std::string> fathers = {"F2", "F1", "F3", "F1", "F2", "F3", "F3", "F1"};
    data_RIX::Family_permutations(fathers, 30, out);
    ASSERT_EQ(out.size(), 30u);
    std::set<ivec> distinct;
    for (const auto& seq : out) {
        ivec sorted = seq;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(sorted, (ivec{0, 1, 2, 3, 4, 5, 6, 7}));
        // Each family's positions stand together.
        for (std::size_t k = 0; k < seq.size(); ++k) {
            const auto& f = fathers[seq[k]];
            std::size_t first = k;
            while (first > 0 && fathers[seq[first - 1]] == f) --first;
            std::size_t last = k;
            while (last + 1 < seq.size() && fathers[seq[last + 1]] == f) ++last;
            EXPECT_EQ(static_cast<int>(std::count(fathers.begin(), fathers.end(), f)), static_cast<int>(last - first + 1));
        }
        distinct.insert(seq);
    }
    EXPECT_GT(distinct.size(), 10u);
    imat again;
    data_RIX::Family_permutations(fathers, 30, again);
    EXPECT_EQ(again, out);
}

TEST(RixPermutations, OneFatherShufflesAllLines) {
    imat out, plain;
    data_RIX::Family_permutations({"A", "A", "A", "A", "A"}, 3, out);
    MatFunc::ShuffleVec(ivec{0, 1, 2, 3, 4}, 3, plain);
    EXPECT_EQ(out, plain);
    EXPECT_EQ(error_text([&] { data_RIX::Family_permutations({}, 3, out); }),
              "The size of vector to be shuffled should not be empty! MatFunc::ShuffleVec");
}

TEST(RixPermutations, UseTheFathersOfTheKeptLines) {
    auto pop = rix({"S1xS2", "S2xS3", "S1xS3", "S3xS2"}, {{"1", ".", "3", "4"}});
    pop->RemoveMissObs();
    imat out, expected;
    pop->GenertPermuSeq(0, out, 5);
    data_RIX::Family_permutations({"S2", "S3", "S2"}, 5, expected);
    EXPECT_EQ(out, expected);
}

}  // namespace
