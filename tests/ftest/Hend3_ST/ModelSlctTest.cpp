#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <sstream>
#include <string>

#include "ftest/FtestData.h"
#include "ftest/Hend3_ST.h"
#include "support/ErrorText.h"
#include "base/BuildFamily.h"

using ftest_test::Lcg;
using ftest_test::Ones;

namespace {

// A trait made of candidate columns: y = sum of effect[k] * column k + noise.
struct Scenario {
    dvec y;
    std::vector<dmat> candidates;
};

Scenario MakeScenario(std::uint64_t seed, std::size_t n, const std::vector<double>& effects,
                      double noise) {
    Lcg g(seed);
    Scenario s;
    s.y = g.Normals(n);
    for (auto& v : s.y) v *= noise;
    for (double b : effects) {
        dvec c = g.Codes(n);
        for (std::size_t i = 0; i < n; ++i) s.y[i] += b * c[i];
        s.candidates.push_back({c});
    }
    return s;
}

ftest_test::Held<Hend3_ST> MakeTest(const dvec& y) {
    auto t = ftest_test::Make<Hend3_ST>(y, {{Ones(y.size())}});
    t->SetX();
    return t;
}

// P-value of candidate c added to the object's background plus the given groups.
double PValue(Hend3_ST& t, const std::vector<dmat>& extra, const dmat& c) {
    for (const auto& g : extra) t.PushBackX(g);
    t.SetX();
    double F = 0;
    const double P = t.FTest(c, &F, true);
    t.PopBackX(static_cast<int>(extra.size()));
    t.SetX();
    return P;
}

std::vector<int> Stepwise(Hend3_ST& t, const std::vector<dmat>& c, double in, double out) {
#ifdef KELS_CPU_ONLY
    return t.ModelSlct(c, in, out);
#else
    return t.ModelSlct(c, in, out, 2);
#endif
}

}  // namespace

TEST(ModelSlct, NoCandidatesSelectNothing) {
    auto t = MakeTest({1, 2, 3, 4});
    testing::internal::CaptureStdout();
    EXPECT_TRUE(Stepwise(*t, {}, 0.05, 0.05).empty());
#ifndef KELS_CPU_ONLY
    EXPECT_TRUE(t->ModelSlct({}, 0.05, 0.05, 0).empty());
    EXPECT_TRUE(t->ModelSlct({}, 0.05, 0.05, 1).empty());
#endif
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST(ModelSlct, TiesGoByListOrder) {
    Scenario s = MakeScenario(11, 30, {0.0, 2.0}, 1.0);
    s.candidates.push_back(s.candidates[1]);  // 2 repeats 1: the same smallest P-value
    auto t = MakeTest(s.y);
    std::vector<int> selected, remaining{0, 2, 1};
    ASSERT_TRUE(t->ForwardStep(s.candidates, selected, remaining, 0.05));
    EXPECT_EQ(selected, std::vector<int>{2});
    EXPECT_EQ(remaining, (std::vector<int>{0, 1}));

    // Two copies of one column: each adds nothing to the other, both have P = 1, and
    // the first in the selected list leaves.
    std::vector<int> sel{1, 2}, other;
    ASSERT_TRUE(t->BackwardStep(s.candidates, sel, other, 0.05));
    EXPECT_EQ(sel, std::vector<int>{2});
    EXPECT_EQ(other, std::vector<int>{1});
}

TEST(ModelSlct, LevelBoundaries) {
    Scenario s = MakeScenario(5, 30, {0.3}, 1.0);
    auto t = MakeTest(s.y);
    const double P = PValue(*t, {}, s.candidates[0]);
    ASSERT_GT(P, 0.0);
    ASSERT_LT(P, 1.0);

    // Entry needs a P-value strictly below the level.
    std::vector<int> selected, remaining{0};
    EXPECT_FALSE(t->ForwardStep(s.candidates, selected, remaining, P));
    EXPECT_TRUE(selected.empty());
    EXPECT_TRUE(t->ForwardStep(s.candidates, selected, remaining, std::nextafter(P, 1.0)));
    EXPECT_EQ(selected, std::vector<int>{0});

    // Removal takes a P-value at or above the level.
    std::vector<int> other;
    EXPECT_FALSE(t->BackwardStep(s.candidates, selected, other, std::nextafter(P, 1.0)));
    EXPECT_TRUE(t->BackwardStep(s.candidates, selected, other, P));
    EXPECT_TRUE(selected.empty());
    EXPECT_EQ(other, std::vector<int>{0});
}

TEST(ModelSlct, StepwiseStopsOnARepeatedModel) {
    // Candidate 1 enters at 0.10 once 0 is in, and leaves again at 0.05: the forward
    // step after its removal would rebuild the model {0, 1} already seen, so the
    // selection stops there with 1 selected.
    Scenario s = MakeScenario(21, 40, {2.0, 0.0}, 1.0);
    // A weak second effect, scaled so that its P-value given 0 lies in [0.05, 0.10).
    const double b1 = 0.51;
    for (std::size_t i = 0; i < s.y.size(); ++i) s.y[i] += b1 * s.candidates[1][0][i];
    auto t = MakeTest(s.y);
    const double P1 = PValue(*t, {s.candidates[0]}, s.candidates[1]);
    ASSERT_GE(P1, 0.05);
    ASSERT_LT(P1, 0.10);
    ASSERT_LT(PValue(*t, {}, s.candidates[0]), PValue(*t, {}, s.candidates[1]));

    EXPECT_EQ(Stepwise(*t, s.candidates, 0.10, 0.05), (std::vector<int>{0, 1}));
    EXPECT_EQ(t->level_num(), std::vector<int>{1});
}

TEST(ModelSlct, StepwiseCycleCap) {
    // Fifty-two candidates that all belong in the model: each cycle adds one and
    // removes none. The GPU builds stop after the 50th cycle; the CPU-only build has no cap.
    std::vector<double> effects(52);
    for (std::size_t k = 0; k < effects.size(); ++k) effects[k] = 1.0 + 0.05 * static_cast<double>(k);
    Scenario s = MakeScenario(7, 200, effects, 0.2);
    auto t = MakeTest(s.y);
    const std::vector<int> selected = Stepwise(*t, s.candidates, 0.05, 0.05);
#ifdef KELS_CPU_ONLY
    EXPECT_EQ(selected.size(), 52u);
#else
    EXPECT_EQ(selected.size(), 50u);
#endif
    EXPECT_EQ(t->level_num(), std::vector<int>{1});
}

TEST(ModelSlct, EmptyCandidateLeavesCallerGroupsInPlace) {
    // A caller's own background group (a covariate) stays pushed whatever the
    // selection does with an empty candidate among the others.
    Scenario s = MakeScenario(3, 40, {1.5, 0.0, 1.0}, 1.0);
    Lcg g(99);
    const dmat cov{g.Normals(40)};
    std::vector<dmat> with_empty = s.candidates;
    with_empty[1] = dmat{};

    auto run = [&](const std::vector<dmat>& c, int method) {
        auto t = MakeTest(s.y);
        t->PushBackX(cov);
        t->SetX();
#ifdef KELS_CPU_ONLY
        (void)method;
        std::vector<int> r = t->ModelSlct(c, 0.05, 0.05);
#else
        testing::internal::CaptureStdout();
        std::vector<int> r = t->ModelSlct(c, 0.05, 0.05, method);
        testing::internal::GetCapturedStdout();
#endif
        EXPECT_EQ(t->level_num(), (std::vector<int>{1, 1}));
        return r;
    };
#ifdef KELS_CPU_ONLY
    const std::vector<int> methods{2};
#else
    const std::vector<int> methods{0, 1, 2};
#endif
    for (int m : methods) {
        SCOPED_TRACE("method " + std::to_string(m));
        const std::vector<int> r = run(with_empty, m);
        EXPECT_EQ(std::count(r.begin(), r.end(), 1), 0);
        EXPECT_EQ(std::count(r.begin(), r.end(), 0), 1);
        EXPECT_EQ(std::count(r.begin(), r.end(), 2), 1);
    }
}

#ifndef KELS_CPU_ONLY

TEST(ModelSlct, MethodsAgreeOnAClearModel) {
    Scenario s = MakeScenario(17, 50, {1.5, 0.0, 2.5, 0.0}, 1.0);
    auto t = MakeTest(s.y);
    testing::internal::CaptureStdout();
    EXPECT_EQ(t->ModelSlct(s.candidates, 0.05, 0.05, 0), (std::vector<int>{2, 0}));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "Selected:0, Remained:4\nSelected:1, Remained:3\nSelected:2, Remained:2\n");
    EXPECT_EQ(t->ModelSlct(s.candidates, 0.05, 0.05, 1), (std::vector<int>{0, 2}));
    EXPECT_EQ(t->ModelSlct(s.candidates, 0.05, 0.05, 2), (std::vector<int>{2, 0}));
    EXPECT_EQ(t->level_num(), std::vector<int>{1});
}

TEST(ModelSlct, IllegalMethodThrows) {
    auto t = MakeTest({1, 2, 3, 4});
    EXPECT_EQ(error_text([&] { t->ModelSlct({{{1, 0, 1, 0}}}, 0.05, 0.05, 3); }),
              "Illegal method Option! Hend3_ST::ModelSlct");
}

TEST(ModelSlct, ForwardStopsAtOneHundredSelected) {
    // Effects that shrink geometrically: whatever has entered, the largest remaining
    // effect stands out against all smaller ones, so every step enters a candidate.
    std::vector<double> effects(101);
    for (std::size_t k = 0; k < effects.size(); ++k) effects[k] = 10.0 * std::pow(0.9, static_cast<double>(k));
    Scenario s = MakeScenario(13, 130, effects, 1e-6);
    auto t = MakeTest(s.y);
    testing::internal::CaptureStdout();
    const std::vector<int> selected = t->ModelSlct(s.candidates, 0.05, 0.05, 0);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(selected.size(), 100u);
    std::istringstream lines(out);
    std::string line, last;
    int count = 0;
    while (std::getline(lines, line)) {
        if (count == 0) {
            EXPECT_EQ(line, "Selected:0, Remained:101");
        }
        last = line;
        ++count;
    }
    EXPECT_EQ(count, 100);
    EXPECT_EQ(last, "Selected:99, Remained:2");
}

#endif
