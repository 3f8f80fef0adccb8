// Generation strings of data_BxFy.
#include "data/data_BxFy.h"

#include <gtest/gtest.h>

#include "data/PopData.h"
#include "support/ErrorText.h"

namespace {

TEST(GenerationString, ParsesBackcrossesSelfingAndDoubledHaploids) {
    EXPECT_EQ(data_BxFy::parse_generations("B1FF"), (std::vector<int>{1, 0, 0}));
    EXPECT_EQ(data_BxFy::parse_generations("FFD"), (std::vector<int>{0, 0, -1}));
    EXPECT_EQ(data_BxFy::parse_generations("B2B2B2"), (std::vector<int>{2, 2, 2}));
    EXPECT_TRUE(data_BxFy::parse_generations("").empty());
}

// Backcrosses to a third or fourth parent have no two-locus chain: refused when the
// word is read rather than when the population is loaded.
TEST(GenerationString, RefusesWhatNoPopulationCanBuild) {
    for (const char* word : {"B3", "B4", "FB3", "B1B4F", "B", "FB", "BF", "B5", "X", "f", "F F"})
        EXPECT_EQ(error_text([&] { data_BxFy::parse_generations(word); }), "Invalid population type in data file!")
            << word;
}

TEST(GenerationString, UnknownCodesStopThePrior) {
    PopData<data_BxFy> pop(4, {0, 3});
    EXPECT_EQ(error_text([&] { pop.AddCoeff(); }), "Invalid cross information! data_BxFy::AddCoeff");
    dmat m;
    EXPECT_EQ(error_text([&] { pop.Trans_mat(m, 0.1, '.'); }), "Invalid cross information! data_BxFy::Trans_mat");
}

}  // namespace
