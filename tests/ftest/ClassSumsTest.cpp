#include "ftest/ClassSums.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "base/Error.h"
#include "ftest/FtestData.h"
#include "ftest/Hend3_Permu.h"

using ftest_detail::ClassProducts;
using ftest_detail::ClassTable;
using ftest_detail::Classify;
using ftest_detail::ColumnClasses;
using ftest_test::Lcg;
using ftest_test::Sequences;

namespace {

// What the index table of BuildPermuIdx holds: row 0 the identity, then the sequences.
std::vector<std::int32_t> IndexRows(const imat& seqs, std::size_t n) {
    std::vector<std::int32_t> idx(n);
    for (std::size_t i = 0; i < n; ++i) idx[i] = static_cast<std::int32_t>(i);
    for (const auto& s : seqs) idx.insert(idx.end(), s.begin(), s.end());
    return idx;
}

std::vector<std::int32_t> Entries(const ftest_detail::PermuIndex& idx) {
    std::vector<std::int32_t> out(idx.size());
    for (std::size_t k = 0; k < idx.size(); ++k) out[k] = static_cast<std::int32_t>(idx[k]);
    return out;
}

// The index table of the sequences.
ftest_detail::PermuIndex IndexOf(const imat& seqs, std::size_t n) {
    ftest_detail::PermuIndex idx;
    ftest_detail::BuildPermuIdx(seqs, n, seqs.size(), idx, "few", "illegal");
    return idx;
}

struct Products {
    std::vector<double> acc;
    std::string failure;
};

// The products of col with every trait row through the class sums of state.
Products ClassRun(const ClassTable& table, ColumnClasses& state, const dvec& col) {
    double values[ftest_detail::kMaxClasses];
    int count = 0;
    std::vector<std::uint8_t> label;
    Products p;
    if (!Classify(col.data(), col.size(), values, count, label)) {
        p.failure = "not classified";
        return p;
    }
    p.acc.assign(table.rows(), 0.0);
    ClassProducts(table, state, values, count, label, p.acc.data(), 1);
    return p;
}

}  // namespace

TEST(ClassSums, ClassifyTakesUpToFourFiniteValues) {
    double values[ftest_detail::kMaxClasses];
    int count = 0;
    std::vector<std::uint8_t> label;
    const dvec three = {1, -1, 0, 1, -1, 1};
    ASSERT_TRUE(Classify(three.data(), three.size(), values, count, label));
    EXPECT_EQ(count, 3);
    EXPECT_EQ((std::vector<double>(values, values + 3)), (dvec{-1, 0, 1}));
    EXPECT_EQ(label, (std::vector<std::uint8_t>{2, 0, 1, 2, 0, 2}));
    const dvec five = {1, 2, 3, 4, 5};
    EXPECT_FALSE(Classify(five.data(), five.size(), values, count, label));
    const dvec nan = {1, std::nan(""), 1};
    EXPECT_FALSE(Classify(nan.data(), nan.size(), values, count, label));
}

// A column is labelled by given values when each of its values is one of them (-0.0 is
// 0.0), with the number of given values below it; any other value (between, beyond, not
// a number), at any place of an odd or even column, refuses the column.
TEST(ClassSums, LabelByTakesOnlyTheGivenValues) {
    using ftest_detail::LabelBy;
    const double values[] = {-1.0, 0.0, 1.0};
    std::vector<std::uint8_t> label;
    for (const std::size_t n : {1u, 6u, 7u}) {
        dvec col(n);
        for (std::size_t i = 0; i < n; ++i) col[i] = values[(i * 2) % 3];
        col[n - 1] = -0.0;
        ASSERT_TRUE(LabelBy(col.data(), n, values, 3, label)) << n;
        for (std::size_t i = 0; i < n; ++i) EXPECT_EQ(label[i], i + 1 < n ? (i * 2) % 3 : 1u) << n << " " << i;
        for (const double bad : {0.5, 2.0, -3.0, std::nan("")})
            for (const std::size_t at : {std::size_t{0}, n / 2, n - 1}) {
                dvec wrong = col;
                wrong[at] = bad;
                EXPECT_FALSE(LabelBy(wrong.data(), n, values, 3, label)) << n << " " << bad << " at " << at;
            }
        // Fewer values: a column of two values labelled by one of them is refused.
        EXPECT_EQ(LabelBy(col.data(), n, values + 1, 1, label), n == 1);
    }
}

// Products against every permuted row summed directly, for columns met one after the
// other (from the previous column's sums or afresh, whichever reads fewer rows) and
// for each column met alone: the same numbers, bit for bit, either way.
TEST(ClassSums, ProductsMatchDirectSumsWhateverTheColumnBefore) {
    Lcg g(31);
    const std::size_t n = 257, N = 37;
    const dvec e = g.Normals(n);
    const imat seqs = Sequences(n, N, 9);
    const auto idx = IndexOf(seqs, n);
    const ClassTable table(e.data(), idx, n, N + 1);
    ASSERT_FALSE(table.empty());

    // Neighbours differ in a few rows; at column 4 a row turns 0, at 6 the classes take
    // other values, and column 9 starts afresh with integer values 0, 1 and 2.
    std::vector<dvec> cols;
    std::vector<int> label(n);
    for (auto& l : label) l = g.Uniform() < 0.5 ? 0 : 1;
    for (int k = 0; k < 12; ++k) {
        for (auto& l : label)
            if (l < 2 && g.Uniform() < 0.03) l = 1 - l;
        if (k == 4) label[7] = 2;
        const dvec values = k < 6 ? dvec{1.0, -1.0, 0.0} : (k < 9 ? dvec{0.5, -1.5, 0.0} : dvec{2.0, 0.0, 1.0});
        if (k == 9)
            for (auto& l : label) l = static_cast<int>(g.Uniform() * 3.0);
        dvec w(n);
        for (std::size_t i = 0; i < n; ++i) w[i] = values[static_cast<std::size_t>(label[i])];
        cols.push_back(w);
    }
    ColumnClasses chained;
    for (std::size_t k = 0; k < cols.size(); ++k) {
        SCOPED_TRACE("column " + std::to_string(k));
        const Products p = ClassRun(table, chained, cols[k]);
        ASSERT_EQ(p.failure, "");
        ColumnClasses alone;
        EXPECT_EQ(ClassRun(table, alone, cols[k]).acc, p.acc);
        for (std::size_t r = 0; r <= N; ++r) {
            double direct = 0.0, size = 0.0;
            for (std::size_t i = 0; i < n; ++i) {
                const double z = e[idx[r * n + i]];
                direct += cols[k][i] * z;
                size += std::fabs(cols[k][i] * z);
            }
            EXPECT_NEAR(p.acc[r], direct, 1e-13 * size) << "row " << r;
        }
    }
}

// A column labelled by a wider set of values (its neighbour's) has the products of its
// own classes: a value without members changes nothing, an integer column stays exact.
TEST(ClassSums, ValuesWithoutMembersChangeNothing) {
    Lcg g(5);
    const std::size_t n = 64, N = 9;
    const dvec e = g.Normals(n);
    const auto idx = IndexOf(Sequences(n, N, 3), n);
    const ClassTable table(e.data(), idx, n, N + 1);
    dvec w(n);
    for (auto& v : w) v = g.Uniform() < 0.5 ? 1.0 : -1.0;
    for (const dvec& wider : {dvec{-1.0, 0.5, 1.0}, dvec{-1.0, 0.0, 1.0, 2.0}}) {
        std::vector<std::uint8_t> label;
        ASSERT_TRUE(ftest_detail::LabelBy(w.data(), n, wider.data(), static_cast<int>(wider.size()), label));
        ColumnClasses state, alone;
        std::vector<double> acc(N + 1);
        ClassProducts(table, state, wider.data(), static_cast<int>(wider.size()), label, acc.data(), 1);
        EXPECT_EQ(acc, ClassRun(table, alone, w).acc);
    }
    const dvec narrow = {-1.0};
    std::vector<std::uint8_t> label;
    EXPECT_FALSE(ftest_detail::LabelBy(w.data(), n, narrow.data(), 1, label));
}

TEST(ClassSums, TraitWithoutFiniteValuesHasNoTable) {
    const dvec e = {1.0, std::numeric_limits<double>::infinity(), 2.0};
    const auto idx = IndexOf({{2, 0, 1}}, 3);
    EXPECT_TRUE(ClassTable(e.data(), idx, 3, 2).empty());
    const dvec zero(3, 0.0);
    const ClassTable table(zero.data(), idx, 3, 2);
    ColumnClasses state;
    EXPECT_EQ(ClassRun(table, state, {1, -1, 1}).acc, dvec(2, 0.0));
}

// A class table large enough to be made on all threads has the same integer trait rows
// and totals as on one thread, each row beginning on a cache line; the index table is the sequences (in 16 bits up to 65536
// observations, in 32 beyond), and a sequence refused late in the table leaves the index
// table as it was. Each permuted row holds the observed row's integers at the places
// the index gives.
TEST(ClassSums, LargeTablesAreTheSameOnAnyThreads) {
    for (const std::size_t n : {std::size_t{300}, std::size_t{65537}}) {
        SCOPED_TRACE("n " + std::to_string(n));
        Lcg g(5);
        const std::size_t N = n == 300 ? 299 : 3;
        const dvec e = g.Normals(n);
        imat seqs = Sequences(n, static_cast<int>(N), 3);
        ftest_detail::PermuIndex idx1, idx4;
        {
            ftest_test::ThreadCount one(1);
            ftest_detail::BuildPermuIdx(seqs, n, N, idx1, "few", "illegal");
        }
        ftest_test::ThreadCount four(4);
        ftest_detail::BuildPermuIdx(seqs, n, N, idx4, "few", "illegal");
        EXPECT_EQ(idx4.narrow(), n <= 65536);
        ASSERT_EQ(Entries(idx4), IndexRows(seqs, n));
        ASSERT_EQ(Entries(idx1), Entries(idx4));

        seqs[N - 1][n - 1] = -1;
        EXPECT_THROW(ftest_detail::BuildPermuIdx(seqs, n, N, idx4, "few", "illegal"), kels::Error);
        EXPECT_EQ(Entries(idx1), Entries(idx4));

        const ClassTable many(e.data(), idx4, n, N + 1);
        ftest_test::ThreadCount one(1);
        const ClassTable single(e.data(), idx1, n, N + 1);
        ASSERT_EQ(many.stride(), single.stride());
        EXPECT_EQ(many.stride() % 8, 0u);
        for (std::size_t i = 0; i < n; ++i) {
            ASSERT_TRUE(std::equal(many.Row(i), many.Row(i) + many.stride(), single.Row(i))) << "observation " << i;
            ASSERT_EQ(reinterpret_cast<std::uintptr_t>(many.Row(i)) % 64, 0u) << "observation " << i;
        }
        EXPECT_TRUE(std::equal(many.Total(), many.Total() + many.stride(), single.Total()));
        // Each trait row's total is the sum of its integers.
        for (std::size_t r = 0; r <= N; ++r) {
            std::int64_t total = 0;
            for (std::size_t i = 0; i < n; ++i) {
                total += single.Row(i)[r];
                ASSERT_EQ(single.Row(i)[r], single.Row(idx1[r * n + i])[0]) << "row " << r << " observation " << i;
            }
            EXPECT_EQ(single.Total()[r], total) << "row " << r;
        }
    }
}

// The index table made from the draws of the shuffles is the one made from the shuffles,
// on one thread or four, and refuses what the sequences' table refuses.
TEST(ClassSums, IndexFromDrawsIsTheIndexOfTheirShuffles) {
    const std::size_t n = 300, N = 299;
    ivec base(n);
    for (std::size_t i = 0; i < n; ++i) base[i] = static_cast<int>(i);
    const ShuffleDraws draws(base, static_cast<int>(N));
    ftest_detail::PermuIndex from_draws, from_shuffles;
    for (const int threads : {1, 4}) {
        ftest_test::ThreadCount count(threads);
        ftest_detail::BuildPermuIdx(draws, n, N, from_draws, "few", "illegal");
        ftest_detail::BuildPermuIdx(draws.All(), n, N, from_shuffles, "few", "illegal");
        EXPECT_EQ(Entries(from_draws), Entries(from_shuffles)) << threads << " threads";
    }
    const std::vector<int> kept = Entries(from_draws);
    const auto refusal = [&](const ShuffleDraws& d, std::size_t rows) {
        try {
            ftest_detail::BuildPermuIdx(d, n, rows, from_draws, "few", "illegal");
        } catch (const kels::Error& e) {
            EXPECT_EQ(Entries(from_draws), kept);
            return std::string(e.what());
        }
        return std::string("accepted");
    };
    EXPECT_EQ(refusal(draws, N + 1), "few");
    imat given = draws.All();
    given[5][0] = -1;
    EXPECT_EQ(refusal(ShuffleDraws(given), N), "illegal");
    EXPECT_EQ(refusal(ShuffleDraws(ivec(n + 1, 0), 3), 3), "illegal");
    base[7] = static_cast<int>(n);
    EXPECT_EQ(refusal(ShuffleDraws(base, 3), 3), "illegal");
    EXPECT_EQ(refusal(draws, N - 1), "accepted");
}
