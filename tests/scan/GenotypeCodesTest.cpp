// The genotype codes: views over a genotype store that read as the population's SNP
// codings; packed columns, one byte per code with a small table of values per column,
// zeros and no missing observation until filled, every value given back bit for bit,
// and their size.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <utility>

#include "scan/GenotypeCodes.h"

#include "data/PopData.h"
#include "support/ErrorText.h"

namespace {

dvec Read(const scan::CodeColumn& c) {
    dvec out;
    c.CopyTo(out);
    return out;
}

}  // namespace

// Over chromosomes of both codings (X is hemizygous in the GPU builds), with the
// trait's lines in the store's order and in another order (some individuals left out),
// every column reads as the population's own SNP coding and the missing observations
// are those it lists.
TEST(GenotypeCodes, ViewsReadAsThePopulationsCodings) {
    PopData<data> pop(11, {0});
    pop.set_map({{0, 10, 20}, {0, 10}}, {"1", "X"});
    pop.set_calls({{"A.H", "BCD", "..A", "HQB", "AAA"}, {"AB", "H.", "DD", "..", "CB"}});
    for (const std::vector<int>& lines : {std::vector<int>{0, 1, 2, 3, 4}, std::vector<int>{4, 2, 0, 1}}) {
        pop._used_ind = {lines};
        std::vector<scan::ByteValues> tables;
        for (int c = 0; c < 2; ++c)
            for (bool additive : {true, false}) tables.push_back(pop.SNP_code_table(c, additive));
        const std::vector<int> rows = {4, 0, 1, 2, 3};
        const scan::GenotypeCodes codes(pop.Genotypes(), pop.SNP_lines(0), rows, tables, 2);
        EXPECT_EQ(codes.n(), lines.size());
        EXPECT_EQ(codes.snps(), rows.size());
        for (std::size_t k = 0; k < rows.size(); ++k) {
            const int c = rows[k] < 3 ? 0 : 1, m = rows[k] < 3 ? rows[k] : rows[k] - 3;
            dvec a, d;
            pop.SNP_a_coeff(a, 0, c, m);
            pop.SNP_d_coeff(d, 0, c, m);
            EXPECT_EQ(Read(codes.Codes(k, 0)), a) << rows[k];
            EXPECT_EQ(Read(codes.Codes(k, 1)), d) << rows[k];
            for (std::size_t i = 0; i < a.size(); ++i) EXPECT_EQ(codes.Codes(k, 0)[i], a[i]);
            ivec miss;
            pop.SNP_miss_ind(miss, 0, {rows[k]});
            EXPECT_EQ(codes.Missing(k), miss) << rows[k];
        }
        // Moved, the views still read the same.
        scan::GenotypeCodes moved = scan::GenotypeCodes(pop.Genotypes(), lines, rows, tables, 2);
        scan::GenotypeCodes other;
        other = std::move(moved);
        EXPECT_EQ(Read(other.Codes(2, 1)), Read(codes.Codes(2, 1)));
    }
    const std::vector<scan::ByteValues> tables(4);
    EXPECT_EQ(error_text([&] { scan::GenotypeCodes(pop.Genotypes(), {0, 5}, {0}, tables, 2); }),
              "Individual index out of range! scan::GenotypeCodes");
    EXPECT_EQ(error_text([&] { scan::GenotypeCodes(pop.Genotypes(), {0}, {5}, tables, 2); }),
              "SNP number out of range! scan::GenotypeCodes");
    EXPECT_EQ(error_text([&] { scan::GenotypeCodes(pop.Genotypes(), {0}, {0}, {tables[0]}, 2); }),
              "Too few code tables for the chromosomes! scan::GenotypeCodes");
    // A row outside the store is refused before too few tables.
    EXPECT_EQ(error_text([&] { scan::GenotypeCodes(pop.Genotypes(), {0}, {0, 5}, {tables[0]}, 2); }),
              "SNP number out of range! scan::GenotypeCodes");
}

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
    EXPECT_EQ(Read(codes.Codes(1, 0)), (dvec{0.5, -0.5, -0.5, 0.5}));
    EXPECT_EQ(codes.Codes(1, 0)[2], -0.5);
    EXPECT_EQ(Read(codes.Codes(0, 0)), dvec(4, 0.0));  // neighbours untouched
    EXPECT_EQ(Read(codes.Codes(1, 1)), dvec(4, 0.0));
    // A column set again takes only its new values.
    codes.Set(0, 1, dvec{2, 2, 2, 2});
    EXPECT_EQ(Read(codes.Codes(0, 1)), dvec(4, 2.0));

    EXPECT_TRUE(codes.Missing(1).empty());
    codes.Missing(1) = {0, 2};
    EXPECT_EQ(std::as_const(codes).Missing(1), (ivec{0, 2}));
    EXPECT_EQ(scan::GenotypeCodes().snps(), 0u);
    // One byte a code plus each column's value table and pointers.
    EXPECT_EQ(scan::GenotypeCodes::Bytes(300, 2000, 2),
              4000.0 * (300 + scan::GenotypeCodes::kMaxValues * sizeof(double) + 2 * sizeof(void*)));
}

TEST(GenotypeCodes, ValuesComeBackBitForBit) {
    scan::GenotypeCodes codes(5, 1, 1);
    codes.Set(0, 0, dvec{0.0, -0.0, NAN, 1.0 / 3.0, 0.0});
    const dvec back = Read(codes.Codes(0, 0));
    EXPECT_FALSE(std::signbit(back[0]));
    EXPECT_TRUE(std::signbit(back[1]));
    EXPECT_TRUE(std::isnan(back[2]));
    EXPECT_EQ(std::bit_cast<std::uint64_t>(back[3]), std::bit_cast<std::uint64_t>(1.0 / 3.0));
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
