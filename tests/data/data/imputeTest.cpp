#include <gtest/gtest.h>

#include "data/TestData.h"
#include "data/Rand15.h"
#include "support/ErrorText.h"

TEST(Rand15, SequenceFromTheImputationSeed) {
    Rand15 rng(853235650u);
    const std::vector<int> expected = {12842, 30844, 633, 4246, 22835, 241, 13736, 16795};
    for (int v : expected) EXPECT_EQ(rng.next(), v);
}

TEST(ImputeGenotypes, DrawsFromTheMarkersObservedFrequencies) {
    TestData d(0, 5, {0});
    d._mk_sym = {'A', 'B', 'H'};
    // draws in order: 12842 30844 | 633 | 4246 22835 241 13736 | 16795
    // A row per marker, on one chromosome of four individuals.
    GenotypeStore store = ByMarker({
        "AB..",  // A 0.5, B 0.5: u = 0.392 gives A, u = 0.941 gives B; H is never drawn
        "ABH.",  // u = 0.019 gives A
        "....",  // nothing observed: stays missing, still one draw each
        "BBB.",  // only B observed: u = 0.513 gives B
        "AHAH",  // nothing missing: no draw
    });
    d.impute_genotypes(store);
    EXPECT_EQ(store, ByMarker({"ABAB", "ABHA", "....", "BBBB", "AHAH"}));

    GenotypeStore again = ByMarker({"AB..", "ABH.", "....", "BBB.", "AHAH"});
    d.impute_genotypes(again);  // the seed is set at every call
    EXPECT_EQ(again, store);
}

TEST(ImputeGenotypes, RefusesAnUnknownSymbol) {
    TestData d(0, 5, {0});
    d._mk_sym = {'A', 'B', 'H'};
    GenotypeStore store = ByMarker({"AB", "Ha"});  // lower case is not a marker symbol
    EXPECT_EQ(error_text([&] { d.impute_genotypes(store); }), "Invalid genotype type of marker");
}
