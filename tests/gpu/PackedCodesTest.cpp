/*
 * Checks the packing of genotype values into 4-bit codes, two to a byte. A value x has the code 4x
 * + 4, so the codes 0 to 15 stand for -1 to 2.75 in steps of a quarter. Packing and unpacking are
 * checked against each other, and any other value must be refused with a message that names it.
 */
#include "gpu/PackedCodes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "support/ErrorText.h"

namespace {

struct PackCase {
    const char* name;
    std::vector<double> values;
    std::vector<unsigned char> bytes;
};

class PackedColumn : public ::testing::TestWithParam<PackCase> {};

TEST_P(PackedColumn, TwoObservationsAByteEarlierHigh) {
    const auto& c = GetParam();
    ASSERT_EQ(gpu::PackedBytes(c.values.size()), c.bytes.size());
    // Filled with ones so that a half byte left unwritten would read back as 2.75 and not as the
    // padding's 0.
    std::vector<unsigned char> out(c.bytes.size(), 0xFF);
    gpu::PackColumn(c.values.data(), c.values.size(), out.data());
    EXPECT_EQ(out, c.bytes);
    // Reading the codes back gives the values, and the padding of an odd count reads as 0.
    for (std::size_t i = 0; i < 2 * out.size(); ++i) {
        // Place i is in byte i / 2, in the high half when i is even and in the low half when it is
        // odd.
        const unsigned code = i % 2 ? out[i / 2] & 15u : out[i / 2] >> 4;
        EXPECT_EQ(gpu::UnpackCode(code), i < c.values.size() ? c.values[i] : 0.0) << "place " << i;
    }
}

// For 1, -1, 0.5 the codes are 8, 0 and 6, and the padding is 4, the code of 0: 0x80, 0x64. A
// fourth value of 0 gives the same bytes, so the bytes alone do not tell the count.
INSTANTIATE_TEST_SUITE_P(
    Cases, PackedColumn,
    ::testing::Values(
        PackCase{"OddCountPadsWithFour", {1, -1, 0.5}, {0x80, 0x64}},
        PackCase{"EvenCountFillsEveryByte", {1, -1, 0.5, 0}, {0x80, 0x64}},
        PackCase{"QuarterSteps", {0.25, 2.75, -0.75, -0.5}, {0x5F, 0x12}},
        PackCase{"MarkerCodes", {-1, 0, 1, 2}, {0x04, 0x8C}},
        PackCase{"SingleObservation", {-1}, {0x04}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PackCode, EveryQuarterInRangeAndNothingElse) {
    for (int c = 0; c < 16; ++c) {
        // Quarters are exact in binary, so the comparisons need no tolerance.
        const double x = (c - 4) * 0.25;
        EXPECT_EQ(gpu::PackCode(x), c) << x;
        EXPECT_EQ(gpu::UnpackCode(static_cast<unsigned>(c)), x);
        EXPECT_TRUE(gpu::Packable(&x, 1)) << x;
    }
    // 0.3 and 0.125 fall between steps; -1.25 and 3 would need the codes -1 and 16.
    const struct {
        double x;
        const char* message;
    } refused[] = {
        {0.3, "Genotype code 0.3 cannot be packed for the GPU!"},
        {-1.25, "Genotype code -1.25 cannot be packed for the GPU!"},
        {3, "Genotype code 3 cannot be packed for the GPU!"},
        {0.125, "Genotype code 0.125 cannot be packed for the GPU!"},
        {std::numeric_limits<double>::quiet_NaN(), "Genotype code nan cannot be packed for the GPU!"},
    };
    for (const auto& r : refused) {
        EXPECT_EQ(error_text([&] { gpu::PackCode(r.x); }), r.message);
        // The bad value is in the middle, so a check of only the first or last one would miss it.
        const double column[] = {0, r.x, 1};
        EXPECT_FALSE(gpu::Packable(column, 3)) << r.x;
    }
    // A column with a value that cannot be packed is refused as a whole.
    const std::vector<double> col = {1, 0, 0.1};
    // A count of 2 stops before the 0.1.
    EXPECT_TRUE(gpu::Packable(col.data(), 2));
    std::vector<unsigned char> out(2);
    EXPECT_EQ(error_text([&] { gpu::PackColumn(col.data(), col.size(), out.data()); }),
              "Genotype code 0.1 cannot be packed for the GPU!");
}

}  // namespace
