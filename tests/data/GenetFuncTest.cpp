/*
 * Checks the map functions that turn a distance in cM into a recombination fraction, through the
 * common entry GenetFunc::r and its function code, and the errors raised for bad input.
 */
#include "data/GenetFunc.h"

#include <gtest/gtest.h>

#include <cmath>

#include "support/CaseName.h"
#include "support/ErrorText.h"

namespace {

struct MapCase {
    int func;  // 0 Haldane, 1 Haldane-Waddington, 2 Kosambi
    double d, r;
};

class MapFunction : public ::testing::TestWithParam<MapCase> {};

TEST_P(MapFunction, GivesTheFraction) {
    const auto& c = GetParam();
    // The tolerance matches the seven digits of the expected values; at 10 cM Haldane gives (1 -
    // e^-0.2)/2 = 0.0906346.
    EXPECT_NEAR(GenetFunc::r(c.d, c.func), c.r, 1e-7);
}

// Haldane (1 - e^-1)/2, Haldane-Waddington 2h/(1 + 2h), Kosambi tanh(1)/2 at 50 cM
// (R/qtl mf.h and mf.k); every function gives 0 at 0 cM and tends to 0.5.
INSTANTIATE_TEST_SUITE_P(R, MapFunction, ::testing::Values(
    MapCase{0, 50, 0.3160603}, MapCase{1, 50, 0.3873002}, MapCase{2, 50, 0.3807971},
    MapCase{0, 0, 0}, MapCase{1, 0, 0}, MapCase{2, 0, 0},
    MapCase{0, 10, 0.09063462}, MapCase{2, 10, 0.09868766},
    MapCase{0, 2000, 0.5}, MapCase{1, 2000, 0.5}, MapCase{2, 2000, 0.5}, MapCase{2, 1e6, 0.5},
    MapCase{2, -50, -0.3807971}),
    support::CaseNames([](const MapCase& c) {
        // Indexed by the function code, so the order must follow codes 0 to 2.
        static const char* const kFunctions[] = {"Haldane", "HaldaneWaddington", "Kosambi"};
        return support::Label(kFunctions[c.func], c.d, "cM");
    }));

// The two Haldane functions throw on a negative distance, whereas Kosambi, an odd function,
// returns the negated fraction, as its -50 cM case shows. Code 3 is the first one past the known
// functions.
TEST(MapFunctionErrors, NegativeDistancesAndUnknownFunctionsAreRefused) {
    EXPECT_EQ(error_text([] { GenetFunc::haldance(-1); }), "Illegal distance value! GenetFunc::haldance");
    EXPECT_EQ(error_text([] { GenetFunc::haldance_wadington(-1); }),
              "Illegal distance value! GenetFunc::haldance_wadington");
    EXPECT_EQ(error_text([] { GenetFunc::r(10, 3); }), "Illegal map GenetFunc! GenetFunc::r");
}

}  // namespace
