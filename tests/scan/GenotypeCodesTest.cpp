// The packed genotype codes: every SNP's term columns side by side, the SNPs one after
// the other, zeros and no missing observation until filled, and their size.
#include <gtest/gtest.h>

#include <algorithm>

#include "scan/GenotypeCodes.h"

TEST(GenotypeCodes, ColumnsAreContiguousPerSnp) {
    scan::GenotypeCodes codes(3, 2, 2);
    EXPECT_EQ(codes.n(), 3u);
    EXPECT_EQ(codes.snps(), 2u);
    EXPECT_EQ(codes.terms(), 2u);
    double v = 0.0;
    for (std::size_t s = 0; s < 2; ++s)
        for (std::size_t j = 0; j < 2; ++j) {
            const auto col = codes.Codes(s, j);
            EXPECT_TRUE(std::all_of(col.begin(), col.end(), [](double c) { return c == 0.0; }));
            for (double& c : col) c = ++v;
        }
    const scan::GenotypeCodes& read = codes;
    // SNP 1 term 0 follows SNP 0 term 1 directly
    EXPECT_EQ(read.Codes(0, 1).data() + 3, read.Codes(1, 0).data());
    EXPECT_EQ(std::vector<double>(read.Codes(1, 1).begin(), read.Codes(1, 1).end()), (std::vector<double>{10, 11, 12}));
    EXPECT_TRUE(read.Missing(1).empty());
    codes.Missing(1) = {0, 2};
    EXPECT_EQ(read.Missing(1), (ivec{0, 2}));
    EXPECT_EQ(scan::GenotypeCodes::Bytes(300, 2000, 2), 300.0 * 2000 * 2 * 8);
    EXPECT_EQ(scan::GenotypeCodes().snps(), 0u);
}
