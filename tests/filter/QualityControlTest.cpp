/*
 * Checks the per-SNP statistics and the filters built on them. Genotypes are packed two bits per
 * code, counted in one pass into two homozygote counts, a heterozygote count and a missing count,
 * and from these come the missing proportion, the minor allele frequency and the exact
 * Hardy–Weinberg P value. Each filter compares one statistic with a threshold, writes the names of
 * failing SNPs to a list and clears their bits in a mask that successive filters share.
 */
#include "filter/QualityControl.h"

#include "filter/Exceptions.h"

#include "FilterTestUtil.h"
#include "support/CaseName.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

using namespace Gwas;

namespace {

// The fields stand in the order homozygote, heterozygote, homozygote, whereas hweExactPValue takes
// the heterozygotes first; mixing the two orders would still compile.
struct HweCase {
    std::int64_t hom1, het, hom2;
    double p;
};
class HweExact : public ::testing::TestWithParam<HweCase> {};

} // namespace

// Reference values: the exact test summed over all tables with the observed allele
// counts, computed independently from log-factorials.
TEST_P(HweExact, MatchesReference) {
    const auto& c = GetParam();
    const double p = hweExactPValue(c.het, c.hom1, c.hom2);
    // The tolerance is relative, because the references go down to about 1e-61, where a fixed one
    // would accept almost anything. It would be zero for a reference of zero, so that case is
    // compared exactly.
    if (c.p == 0)
        EXPECT_EQ(p, 0.0);
    else
        EXPECT_NEAR(p, c.p, 1e-9 * c.p) << c.hom1 << " " << c.het << " " << c.hom2;
    EXPECT_LE(p, 1.0);
    EXPECT_EQ(hweExactPValue(c.het, c.hom2, c.hom1), p);  // symmetric in the homozygotes
}

// SNPs with a single allele have one possible table and so P = 1. In the last row the true
// probability is too small for a double, so exactly 0 is expected.
INSTANTIATE_TEST_SUITE_P(
    Reference, HweExact,
    ::testing::Values(HweCase{0, 0, 200, 1}, HweCase{100, 0, 100, 8.79517394303e-61}, HweCase{50, 100, 50, 1},
                      HweCase{0, 200, 0, 1.64880557216e-59}, HweCase{1, 2, 197, 0.0150186549497},
                      HweCase{3, 2, 195, 6.69975920707e-06}, HweCase{2, 3, 195, 0.000659509948867},
                      HweCase{10, 180, 10, 6.00511427316e-33}, HweCase{90, 20, 90, 1.56745992872e-33},
                      HweCase{0, 1, 0, 1}, HweCase{0, 1, 1, 1}, HweCase{5, 5, 5, 0.297894912193},
                      HweCase{10, 30, 60, 0.0588581456325}, HweCase{14, 18, 47, 0.000183425749674},
                      HweCase{14, 74, 84, 0.854783042909}, HweCase{12, 100, 44, 2.57156314277e-05},
                      HweCase{13, 13, 54, 2.41381169856e-06}, HweCase{5, 20, 21, 1},
                      // no genotyped subject: no evidence against equilibrium
                      HweCase{0, 0, 0, 1},
                      // 60 000 subjects: the counts' products exceed 32 bits
                      HweCase{25000, 50000, 25000, 0.999999999424}, HweCase{24000, 52000, 24000, 1.20021521562e-36},
                      HweCase{30000, 0, 30000, 0}),
    support::CaseNames([](const HweCase& c) { return support::Label("hom", c.hom1, "het", c.het, "hom", c.hom2); }));

TEST(HweExact, FarFromEquilibriumIsSmall) {
    // With equal allele counts about half of the 100 subjects should be heterozygous: none is far
    // off, 50 is a perfect match.
    EXPECT_LT(hweExactPValue(0, 50, 50), 0.001);
    EXPECT_GT(hweExactPValue(50, 25, 25), 0.9);
}

TEST(AlleleStatistics, MissingProportionAndMaf) {
    // The counts are homozygote, heterozygote, homozygote, missing. The rarer allele has 20 of 80
    // copies, and the five missing subjects do not enter the total.
    EXPECT_DOUBLE_EQ(minorAlleleFrequency({10, 0, 30, 5}), 0.25);
    EXPECT_DOUBLE_EQ(minorAlleleFrequency({30, 0, 10, 0}), 0.25);
    EXPECT_DOUBLE_EQ(minorAlleleFrequency({10, 20, 10, 0}), 0.5);
    EXPECT_DOUBLE_EQ(minorAlleleFrequency({7, 0, 0, 1}), 0.0);
    // Without a genotyped subject the frequency is 0 / 0, which stays NaN; the filters rely on how
    // NaN compares.
    EXPECT_TRUE(std::isnan(minorAlleleFrequency({0, 0, 0, 4})));
    EXPECT_DOUBLE_EQ(missingProportion({1, 1, 0, 2}), 0.5);
}

namespace {

// A genotype from per-SNP code strings ("0123" per subject).
std::shared_ptr<Genotype> genotypeOf(const std::vector<std::string>& snpCodes) {
    std::vector<std::string> snps, subjects;
    for (std::size_t i = 0; i < snpCodes.size(); ++i) snps.push_back("rs" + std::to_string(i));
    for (std::size_t j = 0; j < snpCodes.front().size(); ++j) subjects.push_back("s" + std::to_string(j));
    auto codes = allocGenotypeCodes(snps.size(), subjects.size());
    const std::size_t r = rowBytes(snps.size());
    // Each subject has a row of r bytes with four SNPs to a byte, the first in the lowest bits.
    // SNP 5 of subject 2 goes to byte 2r + 1, shifted left by 2. The codes are or-ed in, so the
    // buffer must start as zeros.
    for (std::size_t i = 0; i < snps.size(); ++i)
        for (std::size_t j = 0; j < subjects.size(); ++j)
            codes[j * r + i / 4] |= static_cast<std::uint8_t>((snpCodes[i][j] - '0') << (2 * (i % 4)));
    return std::make_shared<Genotype>(DataInternal::buildNameIdxMap(snps, "SNP"),
                                      DataInternal::buildNameIdxMap(subjects, "subject"), SnpLocations(snps.size()),
                                      codes);
}

} // namespace

TEST(CountGenotypes, OnePassOverThePackedCodes) {
    std::vector<std::string> snps;
    // The strings cycle through 0123012, 0123013 and 0123033. Nine SNPs leave the last used byte
    // holding a single code, so the count must stop inside a byte.
    for (int i = 0; i < 9; ++i) snps.push_back(std::string("0123012").substr(0, 7 - i % 3) + std::string(i % 3, '3'));
    const auto counts = countGenotypes(*genotypeOf(snps));
    ASSERT_EQ(counts.size(), 9u);
    EXPECT_EQ(counts[0], (GenotypeCounts{2, 2, 2, 1}));
    EXPECT_EQ(counts[2], (GenotypeCounts{2, 1, 1, 3}));
}

TEST(Filters, ThresholdsKeepEqualValuesAndTestEverySnp) {
    // rs0: 1 of 4 missing, HWE P 1; rs1: MAF 0.25, HWE P 1/7; rs2: all missing;
    // rs3: four heterozygotes, HWE P 0.314
    const auto g = genotypeOf({"0123", "0002", "3333", "1111"});
    SnpMask kept(4);
    kept.set();
    kept.reset(1);  // kicked by a list before: still tested and listed
    // The calls share the mask, so removals add up from one filter to the next, while each call
    // gets a fresh list.
    const auto listed = [&](auto kick, double threshold) {
        std::ostringstream list;
        kick(*g, threshold, list, kept, nullptr);
        return list.str();
    };
    // rs0 has exactly 0.25 missing and stays, since a SNP is removed only above the threshold.
    EXPECT_EQ(listed(kickByMissing, 0.25), "rs2\n");
    EXPECT_EQ(listed(kickByMaf, 0.25), "");
    // rs1 has 2 of 8 alleles of the rarer kind, so 0.25 passes at 0.25 and fails at 0.26. rs2 has
    // a NaN frequency, which is below no threshold, so this filter does not list it.
    EXPECT_EQ(listed(kickByMaf, 0.26), "rs1\n");
    const double p = hweExactPValue(4, 0, 0);
    EXPECT_EQ(listed(kickByHwe, p), "rs1\n");
    // The next larger double is the smallest step that turns equality into failure for rs3.
    EXPECT_EQ(listed(kickByHwe, std::nextafter(p, 1.0)), "rs1\nrs3\n");
    EXPECT_TRUE(kept[0]);
    EXPECT_FALSE(kept[1]);
    EXPECT_FALSE(kept[2]);
    EXPECT_FALSE(kept[3]);
    // Filters clear bits and do not shrink the mask, so its positions stay valid as SNP indexes.
    EXPECT_EQ(kept.size(), 4u);
}

TEST(Filters, MissingZeroAndOne) {
    const auto g = genotypeOf({"0120", "0123", "3333"});
    SnpMask kept(3);
    kept.set();
    std::ostringstream none, all;
    // A threshold of 0 removes SNPs with any missing code; a threshold of 1 removes none, because
    // no proportion can exceed it.
    kickByMissing(*g, 0, none, kept);
    EXPECT_EQ(none.str(), "rs1\nrs2\n");
    kickByMissing(*g, 1, all, kept);
    EXPECT_EQ(all.str(), "");
}

