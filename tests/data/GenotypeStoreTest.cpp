/*
 * Checks that GenotypeStore keeps calls as one row per marker, with rows numbered on across
 * chromosomes, that it gives the same store whether filled by marker or by individual, and that
 * input of uneven shape is refused.
 */
#include "data/GenotypeStore.h"

#include <gtest/gtest.h>

#include "data/TestData.h"
#include "support/ErrorText.h"

TEST(GenotypeStore, RowsByMarkerOverChromosomes) {
    // Chromosome 0: markers m0 m1 m2; chromosome 1: m3; individuals i0 i1.
    const GenotypeStore s = ByMarker({"AB", "H.", "BB", "AH"}, {3, 1});
    EXPECT_EQ(s.chromosomes(), 2);
    EXPECT_EQ(s.individuals(), 2u);
    EXPECT_EQ(s.markers(0), 3);
    EXPECT_EQ(s.markers(1), 1);
    EXPECT_EQ(s.rows(), 4u);
    // The arguments are chromosome, individual, marker: individual 1 at m1, whose row is "H.", has
    // '.'.
    EXPECT_EQ(s(0, 1, 1), '.');
    EXPECT_EQ(s(1, 1, 0), 'H');
    const auto m = s.marker(0, 2);
    EXPECT_EQ(std::string(m.begin(), m.end()), "BB");
    EXPECT_EQ(m.data(), s.row(2).data());  // a marker's calls are one span
    // Chromosome 1 starts after the three rows of chromosome 0, so its first marker is row 3.
    EXPECT_EQ(s.marker(1, 0).data(), s.row(3).data());
    // Collected across rows: the first call of m0, m1 and m2.
    EXPECT_EQ(s.individual(0, 0), "AHB");
    EXPECT_EQ(s.individual(1, 1), "H");
    // The same calls given by individual make the same store.
    EXPECT_EQ(GenotypeStore::ByIndividual({{"AHB", "B.B"}, {"A", "H"}}), s);
    EXPECT_NE(GenotypeStore::ByIndividual({{"AHB", "B.B"}, {"A", "A"}}), s);
}

TEST(GenotypeStore, RefusesCallsThatDoNotFillTheMarkers) {
    // Two individuals at two markers need four calls, so five cannot fit.
    kels::UnwrittenBytes five(5, 'A');
    EXPECT_EQ(error_text([&] { GenotypeStore(std::move(five), 2, {2}); }),
              "The genotypes do not fill the markers of the map! GenotypeStore");
    EXPECT_EQ(error_text([] { GenotypeStore::ByIndividual({{"AB", "A"}}); }),
              "Individuals of unequal marker counts! GenotypeStore");
    EXPECT_EQ(error_text([] { GenotypeStore::ByIndividual({{"AB", "AA"}, {"A"}}); }),
              "Chromosomes of unequal individual counts! GenotypeStore");
    EXPECT_EQ(GenotypeStore().chromosomes(), 0);
    EXPECT_EQ(GenotypeStore().rows(), 0u);
}
