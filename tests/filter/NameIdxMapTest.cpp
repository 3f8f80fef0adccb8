/*
 * Exercises the two-way map between names and zero-based indexes, the functions that fill it from
 * a text file, the comparison of two name lists and the reading of a SNP list into a set of
 * indexes. Where a reader works on an open TextFile, the test first consumes some tokens, because
 * the reader starts from the current position. Failures are checked by exception type together
 * with either the full message or the line numbers attached to the exception.
 */
#include "filter/NameIdxMap.h"

#include "filter/Exceptions.h"
#include "filter/TextFile.h"

#include "FilterTestUtil.h"

#include <gtest/gtest.h>

using namespace Gwas;
using filtertest::messageOf;

TEST(NameIdxMap, NumbersNamesInOrderBothWays) {
    // The names are unsorted on purpose: indexes must follow input order, so rs3 is 0, rs1 is 1
    // and rs2 is 2. A map that sorted its names would give rs1 the index 0.
    const auto map = DataInternal::buildNameIdxMap({"rs3", "rs1", "rs2"}, "SNP");
    EXPECT_EQ(map->index("rs1"), 1u);
    EXPECT_EQ(map->name(2), "rs2");
    EXPECT_EQ(map->names(), (std::vector<std::string>{"rs3", "rs1", "rs2"}));
    EXPECT_THROW(map->name(3), std::out_of_range);
    EXPECT_EQ(messageOf<NoItemException>([] { DataInternal::buildNameIdxMap({}, "SNP"); }), "No SNP is read.");
    EXPECT_EQ(messageOf<ItemDuplicatedException>([] { DataInternal::buildNameIdxMap({"a", "b", "a"}, "subject"); }),
              "The subject 'a' is duplicated.");
}

TEST(ReadNameIdxMap, RestOfLineWithOrWithoutTheClosingToken) {
    filtertest::TempDir dir;
    const auto path = dir.write("h.txt", "#Mk s1 s2 ;\n#Mk ;\n");
    Utility::TextFile f(path);
    f.readToken();
    EXPECT_EQ(DataInternal::readNameIdxMap(f, "subject", true)->names(), (std::vector<std::string>{"s1", "s2"}));
    f.skipSpaces();
    f.readToken();
    try {
        DataInternal::readNameIdxMap(f, "subject", true);
        ADD_FAILURE();
    } catch (const NoItemException& e) {
        EXPECT_EQ(*boost::get_error_info<TagLineNo>(e), 2u);
    }
}

TEST(PeekNameIdxMap, ReadsAheadWithoutMovingTheFile) {
    filtertest::TempDir dir;
    const auto path = dir.write("b.txt", "#Ind rs1\n\ns1 0 ;\ns2 1 ;\n*MarkerEnd*\nafter x\n");
    Utility::TextFile f(path);
    f.readToken();
    f.readToken();
    const auto names = DataInternal::peekNameIdxMap(f, "subject", std::string("*MarkerEnd*"), 0);
    EXPECT_EQ(names->names(), (std::vector<std::string>{"s1", "s2"}));
    EXPECT_EQ(f.lineNo(), 1u);
    std::vector<std::string> tokens;
    f.readLineTokens(tokens);
    EXPECT_EQ(tokens, (std::vector<std::string>{"s1", "0", ";"}));
    // The s1 row has been consumed by now, so this peek starts at the row of s2, whose column 1
    // holds "1".
    EXPECT_EQ(DataInternal::peekNameIdxMap(f, "subject name", std::string("*MarkerEnd*"), 1)->names(),
              (std::vector<std::string>{"1"}));
}

TEST(PeekNameIdxMap, Errors) {
    filtertest::TempDir dir;
    {
        // The marker comes directly after the header, so no name is found although s1 follows it.
        Utility::TextFile f(dir.write("a.txt", "h\n*MarkerEnd*\ns1\n"));
        f.readToken();
        try {
            DataInternal::peekNameIdxMap(f, "subject", std::string("*MarkerEnd*"), 0);
            ADD_FAILURE();
        } catch (const NoItemException& e) {
            EXPECT_EQ(*boost::get_error_info<TagLineNo>(e), 1u);  // where the peek began
        }
    }
    {
        // With no end marker the peek runs to the end of the file; the row "c0" has no column 1 to
        // take a name from.
        Utility::TextFile f(dir.write("b.txt", "h\nc0 s1\nc0\n"));
        f.readToken();
        try {
            DataInternal::peekNameIdxMap(f, "subject name", std::nullopt, 1);
            ADD_FAILURE();
        } catch (const NoItemException& e) {
            EXPECT_EQ(*boost::get_error_info<TagLineNo>(e), 3u);  // the short row
        }
    }
    {
        Utility::TextFile f(dir.write("c.txt", "h\ns1 0\ns2 0\ns1 1\n"));
        f.readToken();
        try {
            DataInternal::peekNameIdxMap(f, "subject", std::nullopt, 0);
            ADD_FAILURE();
        } catch (const ItemDuplicatedException& e) {
            // the repeated row and the first one with its name
            EXPECT_EQ(*boost::get_error_info<TagLineNo>(e), 4u);
            EXPECT_EQ(*boost::get_error_info<TagFirstLineNo>(e), 2u);
            EXPECT_EQ(std::string(e.what()), "The subject 's1' is duplicated. (lines 2 and 4)");
        }
    }
}

TEST(CheckConsistency, SizesThenTheSmallestMissingName) {
    using DataInternal::checkConsistency;
    EXPECT_EQ(messageOf<NumItemsException>([] {
                  checkConsistency({"a", "b"}, "The phenotype data", {"a"}, "the genotype data", "subject", "subjects");
              }),
              "The phenotype data contains 2 subjects, but the genotype data contains 1 subject.");
    EXPECT_EQ(messageOf<ItemInconsistentException>([] {
                  // The sizes are equal, so names are compared. Both d and z are absent from the
                  // first list; d is reported because it sorts first, not because of its place in
                  // the list.
                  checkConsistency({"a", "b", "c"}, "The genotype data", {"a", "z", "d"}, "the phenotype data",
                                   "subject", "subjects");
              }),
              "subject 'd' is found in the phenotype data but not in The genotype data.");
    EXPECT_NO_THROW(checkConsistency({"a", "b"}, "x", {"b", "a"}, "y", "SNP", "SNPs"));
}

TEST(SnpIdxSet, ReadsAnyLayoutOnce) {
    filtertest::TempDir dir;
    const auto snps = DataInternal::buildNameIdxMap({"rs1", "rs2", "rs3"}, "SNP");
    // Tabs, blank lines and a missing final newline are accepted, and the repeated rs3 collapses
    // in the set: rs3 gives 2, rs1 gives 0.
    EXPECT_EQ(snpIdxSet(*snps, dir.write("l.txt", "\n rs3\trs1\n\nrs3 ")), (std::set<std::uint32_t>{0, 2}));
    EXPECT_EQ(messageOf<NoItemException>([&] { snpIdxSet(*snps, dir.write("e.txt", " \n\t\n")); }),
              "An error is detected when the program is reading the SNP file '" + dir.path("e.txt") +
                  "': No SNP is read.");
    EXPECT_EQ(messageOf<SnpNotFoundException>([&] { snpIdxSet(*snps, dir.write("u.txt", "rs1\nrs2 rs9\n")); }),
              "An error is detected when the program reads to line 2 of the SNP file '" + dir.path("u.txt") +
                  "': SNP 'rs9' is not found in the data.");
    EXPECT_EQ(messageOf<FileNotOpenedException>([&] { snpIdxSet(*snps, dir.path("none.txt")); }),
              "An error is detected when the program is reading the SNP file '" + dir.path("none.txt") +
                  "': Unable to open the file.");
}
