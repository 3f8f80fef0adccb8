#pragma once
// Checks that what a foreign-dialect reader read equals the R/qtl source of the fixture.

#include <gtest/gtest.h>

#include <string>

#include "io/CrossData.h"
#include "io/MapLayout.h"
#include "support/RqtlCsv.h"

// Marker names and positions (sums of the distances from the chromosome start).
inline void expect_same_map(const MapLayout& map, const RqtlCsv& src, double tolerance) {
    std::size_t m = 0;
    for (int c = 0; c < map.chr_num; ++c) {
        double pos = 0;
        for (int i = 0; i < map.mk_num_chr[c]; ++i, ++m) {
            ASSERT_LT(m, src.markers.size());
            pos += map.dist[c][i];
            EXPECT_EQ(map.mk_names[c][i], src.markers[m]);
            EXPECT_NEAR(pos, src.positions[m], tolerance) << src.markers[m];
        }
    }
    EXPECT_EQ(m, src.markers.size());
}

// Trait names, genotypes and values; letters holds the stored symbols of R/qtl's A, H, B
// and, for crosses with dominant codes, of its D ("not BB") and C ("not AA").
inline void expect_same_cross(const CrossData& x, const MapLayout& map, const RqtlCsv& src,
                              const std::string& letters) {
    const int n = static_cast<int>(src.geno[0].size());
    EXPECT_EQ(x.ind_num, n);
    EXPECT_EQ(x.trait_names, src.traits);
    std::size_t m = 0;
    for (int c = 0; c < map.chr_num; ++c)
        for (int i = 0; i < map.mk_num_chr[c]; ++i, ++m)
            for (int k = 0; k < n; ++k) {
                const char letter = src.geno[m][k];
                const auto pos = std::string("AHBDC").find(letter);
                ASSERT_TRUE(letter == '-' || pos < letters.size()) << letter << " at " << src.markers[m];
                const char expected = letter == '-' ? '.' : letters[pos];
                EXPECT_EQ(x.geno[c][k][i], expected) << src.markers[m] << " ind " << k;
            }
    for (std::size_t t = 0; t < src.traits.size(); ++t)
        for (int k = 0; k < n; ++k) EXPECT_EQ(x.pheno[t][k] == "." ? "-" : x.pheno[t][k], src.pheno[t][k]);
}
