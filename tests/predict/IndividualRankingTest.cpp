/*
 * Sorts individuals by value and prints them as ranking tables. The sort takes line indices in a
 * first list, drops repeated lines, lowers the count to match and fills a second list meant to be
 * read from its end, so it has to run before a table is printed. A whole table shows everyone once
 * in ascending order below both parents; a fractional one prints a highest and a lowest part, each
 * with one parent. The layout tests share one fixture and compare the text exactly or count line
 * starts.
 */
#include "predict/IndividualRanking.h"

#include <gtest/gtest.h>

#include <iomanip>
#include <numeric>
#include <sstream>

namespace {

// lists[0] holds the line indices to rank; lists[1] starts empty because SortIndividuals fills it.
imat all_lines(int n) {
    imat lists(2);
    lists[0].resize(n);
    std::iota(lists[0].begin(), lists[0].end(), 0);
    return lists;
}

}  // namespace

TEST(SortIndividuals, RepeatedLinesOfOneIndividualWithOneValueShowOnce) {
    // lines: a(2) b(1) a(2) c(1) d(3) b(1.5)
    const std::vector<std::string> names{"a", "b", "a", "c", "d", "b"};
    // Both lines of b stay, since their values 1 and 1.5 differ; only the pair of a lines with
    // value 2 collapses, to the earlier index 0.
    imat lists = all_lines(6);
    int count = 6;
    SortIndividuals({2, 1, 2, 1, 3, 1.5}, lists, count, names);
    EXPECT_EQ(count, 5);                              // the second line of a is gone
    // The second list is not a copy of the first: b and c tie at 1, so they are stored as 3, 1
    // there to come out as 1, 3 when read backwards.
    EXPECT_EQ(lists[0], (ivec{1, 3, 5, 0, 4}));       // ascending, ties in input order
    EXPECT_EQ(lists[1], (ivec{3, 1, 5, 0, 4}));       // read from the end: 4 0 5 1 3
}

TEST(SortIndividuals, ValuesWithinTheEpsilonAreOneGroup) {
    const std::vector<std::string> names{"a", "a", "b"};
    imat lists = all_lines(3);
    int count = 3;
    SortIndividuals({1.0, 1.0 + 1e-17, 0.5}, lists, count, names);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(lists[0], (ivec{2, 0}));
    imat none = all_lines(0);
    int zero = 0;
    SortIndividuals({}, none, zero, {});
    EXPECT_TRUE(none[0].empty() && none[1].empty());
}

namespace {

// Values rise with the index, so i0 is the lowest and the last name the highest. Names are
// distinct, so the sort drops nothing and count stays n.
struct Fixture {
    std::vector<std::string> names;
    dvec total, q1;
    imat order;
    int count = 0;

    explicit Fixture(int n) {
        for (int i = 0; i < n; ++i) {
            names.push_back("i" + std::to_string(i));
            total.push_back(i * 0.5);
            // The minus acts on the int, so i0 gets 0.0; negating a double would give -0.0 and
            // change the printed text.
            q1.push_back(-i);
        }
        order = all_lines(n);
        count = n;
        SortIndividuals(total, order, count, names);
    }

    // The table points into this fixture instead of copying its vectors, so the fixture must
    // outlive it.
    RankingTable table(double r) const {
        RankingTable t;
        t.value_head = "G";
        t.column_heads = {"1-1"};
        // Parent rows hold the value under "G" first, then one entry per column head.
        t.P1 = {1, 1};
        t.P2 = {-1, -1};
        t.names = &names;
        t.total = &total;
        t.columns = {&q1};
        t.order = &order;
        t.count = count;
        t.whole = std::abs(r - 1) < 2.220446049250313e-16;
        // Both conversions cut towards zero: 0.29 * 100 is slightly below 29 in binary, so rows
        // and percent become 28.
        t.rows = static_cast<int>(count * r);
        t.percent = static_cast<int>(r * 100);
        return t;
    }
};

int count_lines(const std::string& s, const std::string& prefix) {
    std::istringstream in(s);
    int n = 0;
    // rfind with position 0 can match only at the start of the line, so names further along are
    // not counted.
    for (std::string line; std::getline(in, line);) n += line.rfind(prefix, 0) == 0;
    return n;
}

}  // namespace

TEST(RankingTables, FractionTruncatesLikeTheIntegerConversion) {
    const Fixture f(100);
    std::ostringstream os;
    OutRankingTables(os, f.table(0.29));
    const std::string s = os.str();
    EXPECT_NE(s.find("\n_for_28%_highest_value\n"), std::string::npos);
    EXPECT_NE(s.find("\n_for_28%_lowest_value\n"), std::string::npos);
    EXPECT_EQ(count_lines(s, "i"), 2 * 28);
}

TEST(RankingTables, WholeAndFractionalLayout) {
    const Fixture f(3);
    std::ostringstream os;
    os << std::fixed << std::left << std::setprecision(1);
    OutRankingTables(os, f.table(1.0));
    EXPECT_EQ(os.str(),
              "\nEntry      G              1-1            \n"
              "P1          1.0            1.0            \n"
              "P2          -1.0           -1.0           \n"
              "i0\t0.0            0.0            \n"
              "i1\t0.5            -1.0           \n"
              "i2\t1.0            -2.0           \n");
    os.str("");
    // Two rows from each end of three individuals overlap, so i1 appears in both parts.
    RankingTable t = f.table(0.7);  // 2 rows of 3
    t.blank_after_lower_parent = true;
    OutRankingTables(os, t);
    EXPECT_EQ(os.str(),
              "\n_for_70%_highest_value\n"
              "Entry       G              1-1            \n"
              "P1          1.0            1.0            \n"
              "i2\t1.0            -2.0           \n"
              "i1\t0.5            -1.0           \n"
              "\n_for_70%_lowest_value\n"
              "Entry       G              1-1            \n"
              "P2          -1.0           -1.0           \n"
              "\n"
              "i0\t0.0            0.0            \n"
              "i1\t0.5            -1.0           \n");
}

TEST(RankingTables, EqualParentsShowP2TwiceAndRowsNeverExceedTheList) {
    const Fixture f(2);
    // With equal parents neither is the higher one, and both parts show P2.
    RankingTable t = f.table(0.5);
    t.P1 = {0, 0};
    t.P2 = {0, 0};
    t.rows = 5;  // more than the list holds
    t.name_tab = false;
    std::ostringstream os;
    os << std::left;
    OutRankingTables(os, t);
    // Each part is limited to the 2 individuals present, which gives 4 lines starting with "i" in
    // total.
    EXPECT_EQ(count_lines(os.str(), "P2"), 2);
    EXPECT_EQ(count_lines(os.str(), "P1"), 0);
    EXPECT_EQ(count_lines(os.str(), "i0          "), 2);  // name in a cell of 12
    EXPECT_EQ(count_lines(os.str(), "i"), 4);
}
