/*
 * Checks the steps that prepare observation lines: averaging replicates, dropping outliers, and
 * linking lines to individuals while listing the missing ones. Each test fills a small data object
 * directly through the Lines helper, runs one step and reads the changed members back. Values are
 * kept as text, with "." for a missing one, so the expected results are strings too.
 */
#include <gtest/gtest.h>

#include <iostream>
#include <sstream>
#include <string>

#include "data/TestData.h"
#include "support/ErrorText.h"
#include "base/BuildFamily.h"

using Texts = std::vector<std::string>;

namespace {

struct Lines : TestData {
    Lines(int pop_code, Texts inds, Texts envs, Texts ind_of_obs, Texts env_of_obs, Texts values)
        : TestData(0, pop_code, {0}) {
        // The counts below are taken from the members, not the parameters, which are empty once
        // moved from.
        _ind_index = std::move(inds);
        _ind_num = static_cast<int>(_ind_index.size());
        _env_set = std::move(envs);
        _has_env = !_env_set.empty();
        _ind_of_obs = std::move(ind_of_obs);
        _env_of_obs = std::move(env_of_obs);
        _obs_num = static_cast<int>(_ind_of_obs.size());
        _trait_num = 1;
        _pheno = {std::move(values)};
    }
};

}  // namespace

// Labels match whatever their case, so the first two lines form one group with mean (10 + 11) / 2
// = 10.5. The E2 group has no observed value and stays ".".
TEST(AverageReps, MeansPerIndividualAndEnvironment) {
    Lines d(5, {"i7"}, {"E1", "E2"}, {"i7", "I7", "i7"}, {"E1", "e1", "E2"}, {"10", "11", "."});
    d.average_reps();
    EXPECT_EQ(d._obs_num, 2);
    EXPECT_EQ(d._pheno[0], (Texts{"10.5", "."}));
    EXPECT_EQ(d._ind_of_obs, (Texts{"i7", "i7"}));
    EXPECT_EQ(d._env_of_obs, (Texts{"E1", "E2"}));
}

// The values of b are 0, 0 and 1, so its mean is 1/3, written as 0.333333; a comes first although
// b opens the data.
TEST(AverageReps, SixSignificantDigits) {
    Lines d(5, {"a", "b"}, {}, {"b", "a", "b", "b"}, {}, {"0", "2", "0", "1"});
    d.average_reps();
    EXPECT_EQ(d._pheno[0], (Texts{"2", "0.333333"}));  // groups follow the genotype order
    EXPECT_EQ(d._ind_of_obs, (Texts{"a", "b"}));
}

TEST(AverageReps, ManyEnvironmentsKeepTheirMeans) {
    // Twelve environments: each mean must stay with its own individual and environment.
    Texts envs, ind_of_obs, env_of_obs, values;
    // Twelve labels make text order differ from list order, as "E10" sorts before "E2"; the groups
    // must follow the list.
    for (int e = 0; e < 12; ++e) envs.push_back("E" + std::to_string(e));
    for (int rep = 0; rep < 2; ++rep)
        for (int i = 0; i < 3; ++i)
            for (int e = 11; e >= 0; --e) {
                ind_of_obs.push_back("i" + std::to_string(i));
                env_of_obs.push_back(envs[e]);
                // The replicates of a pair differ by 1, so each mean ends in .5 and names its
                // group: group 17 is i = 1, e = 5, with (105 + 106) / 2 = 105.5.
                values.push_back(std::to_string(100 * i + e + rep));
            }
    Lines d(5, {"i0", "i1", "i2"}, envs, ind_of_obs, env_of_obs, values);
    d.average_reps();
    ASSERT_EQ(d._obs_num, 36);
    for (int g = 0; g < 36; ++g) {
        const int i = g / 12, e = g % 12;
        EXPECT_EQ(d._ind_of_obs[g], "i" + std::to_string(i));
        EXPECT_EQ(d._env_of_obs[g], envs[e]);
        EXPECT_EQ(d._pheno[0][g], std::to_string(100 * i + e) + ".5");
    }
}

// Lines carry the names of crosses between listed individuals, and the order of the parents
// counts: B2xA1 averages 1 and 4, while A1xB2 keeps its own 2.
TEST(AverageReps, RixGroupsByCrossName) {
    Lines d(9, {"A1", "B2"}, {}, {"B2xA1", "A1xB2", "B2xA1"}, {}, {"1", "2", "4"});
    d.average_reps();
    EXPECT_EQ(d._ind_of_obs, (Texts{"A1xB2", "B2xA1"}));
    EXPECT_EQ(d._pheno[0], (Texts{"2", "2.5"}));
}

TEST(AverageReps, UnknownIndividual) {
    Lines d(5, {"a"}, {}, {"a", "z"}, {}, {"1", "2"});
    EXPECT_EQ(error_text([&] { d.average_reps(); }), "No predefined ind. z in data file!");
}

// Among n values a single one can lie at most sqrt(n - 1) standard deviations from the mean, so
// five values can never pass the limit of 4. With 100 values of 10 and one of 1000 the distance is
// about 10, and that value is dropped.
TEST(FilterOutliers, FourStandardDeviations) {
    Lines few(5, {"a"}, {}, Texts(5, "a"), {}, {"10", "11", "12", "13", "100"});
    few.filter_outliers();
    EXPECT_EQ(few._pheno[0][4], "100");  // z = 1.99: kept

    Texts values(100, "10");
    values.push_back("1000");
    values.push_back(".");
    Lines many(5, {"a"}, {}, Texts(102, "a"), {}, values);
    many._trait_names = {"yield" + std::string(100, 'y')};  // named as every message names it: cut
    std::ostringstream console;
    auto* const old = std::cout.rdbuf(console.rdbuf());
    many.filter_outliers();
    few.filter_outliers();  // nothing dropped, nothing said
    // The old buffer goes back before the checks, since std::cout must not keep pointing at a
    // local stream.
    std::cout.rdbuf(old);
    EXPECT_EQ(many._pheno[0][100], ".");
    EXPECT_EQ(many._pheno[0][0], "10");
    EXPECT_EQ(console.str(),
              "Trait \"yield" + std::string(55, 'y') +
                  "...\": 1 value(s) more than 4 standard deviations from the trait mean are taken as missing.\n");

    // Equal values have a standard deviation of zero, and none may be dropped.
    Lines equal(5, {"a"}, {}, Texts(3, "a"), {}, {"7", "7", "7"});
    equal.filter_outliers();
    EXPECT_EQ(equal._pheno[0], (Texts{"7", "7", "7"}));
}

TEST(RemoveMissObs, LinksLinesToIndividuals) {
    Lines d(5, {"a", "b", "c"}, {}, {"A", "b", "c", "a", "B"}, {}, {"1", "2", "3", "4", "."});
    d._obs_num_g = 2;
    d._pheno_g = {{".", "5"}};
    d.RemoveMissObs();
    EXPECT_EQ(d._used_ind[0], (std::vector<int>{0, 1, 2, 0}));
    EXPECT_EQ(d._miss[0], std::vector<int>{4});
    EXPECT_EQ(d._miss_g[0], std::vector<int>{0});
#ifndef KELS_CPU_ONLY
    EXPECT_EQ(d._obs_ind[0], (std::vector<int>{0, 1, 2, 0, 1}));  // every line, kept or not
#endif
    Lines unknown(5, {"a"}, {}, {"a", "q"}, {}, {"1", "2"});
    EXPECT_EQ(error_text([&] { unknown.RemoveMissObs(); }), "No predefined ind. q in data file!");
}
