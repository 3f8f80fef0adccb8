// The packed genotype codes: one byte per code with a small table of values per column,
// zeros and no missing observation until filled, every value given back bit for bit,
// and their size.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <utility>

#include "scan/GenotypeCodes.h"

namespace {

dvec Read(const scan::CodeColumn& c) {
    dvec out;
    c.CopyTo(out);
    return out;
}

}  // namespace

TEST(GenotypeCodes, ColumnsHoldTheirOwnValues) {
    scan::GenotypeCodes codes(4, 2, 2);
    EXPECT_EQ(codes.n(), 4u);
    EXPECT_EQ(codes.snps(), 2u);
    EXPECT_EQ(codes.terms(), 2u);
    for (std::size_t s = 0; s < 2; ++s)
        for (std::size_t j = 0; j < 2; ++j) EXPECT_EQ(Read(codes.Codes(s, j)), dvec(4, 0.0));
    // Longer input: only the first n codes count.
    codes.Set(0, 1, dvec{1, -1, 0, 1, 7});
    codes.Set(1, 0, dvec{0.5, -0.5, -0.5, 0.5});
    EXPECT_EQ(Read(codes.Codes(0, 1)), (dvec{1, -1, 0, 1}));
    EXPECT_EQ(codes.Codes(0, 1).count(), 3);
    EXPECT_EQ(Read(codes.Codes(1, 0)), (dvec{0.5, -0.5, -0.5, 0.5}));
    EXPECT_EQ(codes.Codes(1, 0)[2], -0.5);
    EXPECT_EQ(Read(codes.Codes(0, 0)), dvec(4, 0.0));  // neighbours untouched
    EXPECT_EQ(Read(codes.Codes(1, 1)), dvec(4, 0.0));
    // A column set again takes only its new values.
    codes.Set(0, 1, dvec{2, 2, 2, 2});
    EXPECT_EQ(Read(codes.Codes(0, 1)), dvec(4, 2.0));
    EXPECT_EQ(codes.Codes(0, 1).count(), 1);

    EXPECT_TRUE(codes.Missing(1).empty());
    codes.Missing(1) = {0, 2};
    EXPECT_EQ(std::as_const(codes).Missing(1), (ivec{0, 2}));
    EXPECT_EQ(scan::GenotypeCodes().snps(), 0u);
    // One byte a code plus each column's value table.
    EXPECT_EQ(scan::GenotypeCodes::Bytes(300, 2000, 2),
              4000.0 * (300 + scan::GenotypeCodes::kMaxValues * sizeof(double) + sizeof(int)));
}

TEST(GenotypeCodes, ValuesComeBackBitForBit) {
    scan::GenotypeCodes codes(5, 1, 1);
    codes.Set(0, 0, dvec{0.0, -0.0, NAN, 1.0 / 3.0, 0.0});
    const dvec back = Read(codes.Codes(0, 0));
    EXPECT_FALSE(std::signbit(back[0]));
    EXPECT_TRUE(std::signbit(back[1]));
    EXPECT_TRUE(std::isnan(back[2]));
    EXPECT_EQ(std::bit_cast<std::uint64_t>(back[3]), std::bit_cast<std::uint64_t>(1.0 / 3.0));
    EXPECT_EQ(codes.Codes(0, 0).count(), 4);
}

TEST(GenotypeCodes, RefusesTooManyDistinctValues) {
    const int k = scan::GenotypeCodes::kMaxValues;
    scan::GenotypeCodes codes(static_cast<std::size_t>(k) + 1, 1, 1);
    dvec v(static_cast<std::size_t>(k) + 1);
    for (int i = 0; i < k; ++i) v[static_cast<std::size_t>(i)] = i;
    v[static_cast<std::size_t>(k)] = 0;
    codes.Set(0, 0, v);  // k distinct values fit
    EXPECT_EQ(Read(codes.Codes(0, 0)), v);
    v[static_cast<std::size_t>(k)] = k;
    EXPECT_THROW(codes.Set(0, 0, v), std::exception);
    EXPECT_THROW(codes.Set(0, 0, dvec(2, 1.0)), std::exception);  // shorter than n
}
