/*
 * Checks how explained_step turns an error thrown inside a step into a message a user can act on.
 * Each step throws a kels::Error, and error_text hands back the resulting message for comparison.
 * Internal texts gain the step's name and a plain meaning, with the original kept in brackets;
 * texts already written for the user, and steps that succeed, are left alone.
 */
#include "scan/ExplainedStep.h"

#include <gtest/gtest.h>

#include "support/ErrorText.h"

namespace {

TEST(ExplainedStep, InternalTextsFollowWhatWentWrong) {
    struct Case {
        const char* internal;
        const char* meaning;
    };
    // The last case has no meaning of its own, but it ends in a function name like other internal
    // texts, so it gets the general explanation instead of passing unchanged.
    const Case cases[] = {
        {"The residual variance must be positive! mixed_model::set_Vinv",
         "the trait's values do not vary enough, or are too few, for its mixed model (its residual variance is not "
         "positive)"},
        {"Empty vector! MatFunc::coeff_X", "no observation of the trait is left (every value is missing)"},
        {"Too few jackknife sampling times!", "the trait has too few observation lines for the jackknife test of effects"},
        {"Can not inverse this matrix! mat_function::inverse_svdcmp",
         "the design of the model is singular: some of its columns (QTL genotypes, environments, cofactors) are "
         "confounded"},
        {"Something else! MatFunc::At_B_A", "a computation failed"},
    };
    for (const Case& c : cases) {
        const auto step = [&] { throw kels::Error(c.internal); };
        EXPECT_EQ(error_text([&] { explained_step("Step of trait \"y\" failed", step); }),
                  std::string("Step of trait \"y\" failed: ") + c.meaning + ". (" + c.internal + ")");
    }
    // Messages meant for the user pass unchanged, and so does a step that succeeds.
    const auto user_step = [] { throw kels::Error("set \"_Permutation_times\" to at least 2"); };
    EXPECT_EQ(error_text([&] { explained_step("Step failed", user_step); }),
              "set \"_Permutation_times\" to at least 2");
    // The counter shows that a successful step runs exactly once.
    int ran = 0;
    explained_step("Step failed", [&] { ++ran; });
    EXPECT_EQ(ran, 1);
}

}  // namespace
