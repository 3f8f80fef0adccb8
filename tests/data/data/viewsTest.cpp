#include <gtest/gtest.h>

#include <algorithm>

#include "data/TestData.h"
#include "data/TraitEnvironments.h"
#include "support/ErrorText.h"

using Texts = std::vector<std::string>;

namespace {

// Observation lines of one trait, lines in the given environments, missing lines listed.
struct Observed : TestData {
    Observed(Texts env_of_obs, Texts envs, std::vector<int> miss, Texts values = {}) : TestData(0, 5, {0}) {
        _obs_num = static_cast<int>(env_of_obs.size());
        _env_of_obs = std::move(env_of_obs);
        _env_set = std::move(envs);
        _env_num = std::max<int>(1, static_cast<int>(_env_set.size()));
        _trait_num = 1;
        _miss = {std::move(miss)};
        _pop_name = "F2";
        for (int j = 0; j < _obs_num; ++j) {
            _ind_of_obs.push_back("i" + std::to_string(j));
            _rep_of_obs.push_back("r" + std::to_string(j % 2));
        }
        _pheno = {values.empty() ? Texts(_obs_num, "1") : values};
    }
};

}  // namespace

TEST(Views, KeptLinesOnly) {
    Observed d({}, {}, {1, 3}, {"1.5", ".", "abc", ".", "-2"});
    d._obs_num = 5;
    d._ind_of_obs = {"a", "b", "c", "d", "e"};
    std::vector<double> y;
    d.Pheno_vec(0, y);
    EXPECT_EQ(y, (std::vector<double>{1.5, 0, -2}));  // letters only read as 0
    EXPECT_EQ(d.Pop_labels(0), Texts(3, "F2"));
    EXPECT_EQ(d.Ind_labels(0), (Texts{"a", "c", "e"}));
    EXPECT_EQ(d.Env_labels(0), Texts(3, ""));  // no environment column: empty labels, never past the list
    EXPECT_EQ(error_text([&] { d.Pheno_vec(1, y); }), "Trait index out of range! data::Pheno_vec");
}

TEST(PermuSeq, OneEnvironmentShufflesAllKeptLines) {
    Observed d(Texts(6, ""), {}, {2});
    std::vector<std::vector<int>> out;
    d.GenertPermuSeq(0, out, 3);
    EXPECT_EQ(out, (std::vector<std::vector<int>>{{1, 3, 2, 4, 0}, {1, 3, 0, 2, 4}, {4, 3, 1, 2, 0}}));
}

TEST(PermuSeq, ValuesStayInTheirEnvironment) {
    Observed d({"E1", "E2", "E1"}, {"E1", "E2"}, {});
    std::vector<std::vector<int>> out;
    d.GenertPermuSeq(0, out, 50);
    ASSERT_EQ(out.size(), 50u);
    for (const auto& seq : out) {
        EXPECT_EQ(seq[1], 1);
        EXPECT_TRUE((seq[0] == 0 && seq[2] == 2) || (seq[0] == 2 && seq[2] == 0));
    }
}

TEST(PermuSeq, TraitMissingInOneEnvironmentIsStillPermuted) {
    Observed d({"E1", "E2", "E1", "E2", "E1"}, {"E1", "E2"}, {1, 3});
    std::vector<std::vector<int>> out;
    d.GenertPermuSeq(0, out, 5);
    ASSERT_EQ(out.size(), 5u);
    for (auto seq : out) {
        std::sort(seq.begin(), seq.end());
        EXPECT_EQ(seq, (std::vector<int>{0, 1, 2}));
    }
}

TEST(PermuSeq, NoKeptLine) {
    Observed d({"E1"}, {}, {0});
    std::vector<std::vector<int>> out;
    EXPECT_EQ(error_text([&] { d.GenertPermuSeq(0, out, 2); }),
              "The size of vector to be shuffled should not be empty! MatFunc::ShuffleVec");
}


// A trait's environments are those it was observed in, in the data set's order, with
// one indicator column each; the tables' slots of the others stay absent.
TEST(TraitEnvironments, OnlyTheEnvironmentsWithAnObservation) {
    // Lines 0-1 in E1, 2-3 in E2 (both missing), 4-5 in E3; the trait's first kept
    // line is in E3, so the data set's order is not the trait's order of appearance.
    Observed d({"E3", "E3", "E2", "E2", "E1", "E1"}, {"E1", "E2", "E3"}, {2, 3});
    const TraitEnvironments envs = TraitEnvironments::Of(d, 0);
    EXPECT_EQ(envs.observed, (std::vector<int>{0, 2}));
    EXPECT_EQ(envs.unobserved, (std::vector<int>{1}));
    EXPECT_EQ(envs.Count(), 2);
    EXPECT_EQ(envs.columns, (dmat{{0, 0, 1, 1}, {1, 1, 0, 0}}));
    EXPECT_EQ(envs.Spread({0.5, -0.5}, 1.0), (dvec{0.5, 1.0, -0.5}));
    EXPECT_EQ(error_text([&] { envs.Spread({0.5}, 0.0); }),
              "One value per observed environment expected! TraitEnvironments::Spread");
    EXPECT_EQ(envs.UnobservedLine(d.Env_names()),
              "No observation of this trait in environment 2 (E2): no effect or heritability there.");

    TraitEnvironments two = envs;
    two.unobserved = {0, 3};
    EXPECT_EQ(two.UnobservedLine({"A", "B"}),
              "No observation of this trait in environments 1 (A), 4: no effect or heritability there.");

    // Observed everywhere: every environment, no line; one environment: nothing at all.
    const TraitEnvironments all = TraitEnvironments::Of(Observed({"E1", "E2"}, {"E1", "E2"}, {}), 0);
    EXPECT_EQ(all.observed, (std::vector<int>{0, 1}));
    EXPECT_TRUE(all.UnobservedLine({"E1", "E2"}).empty());
    const TraitEnvironments none = TraitEnvironments::Of(Observed({}, {}, {}), 0);
    EXPECT_EQ(none.Count(), 0);
    EXPECT_TRUE(none.columns.empty());
}
