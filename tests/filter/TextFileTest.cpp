#include "filter/TextFile.h"

#include "FilterTestUtil.h"
#include "support/CaseName.h"

#include <gtest/gtest.h>

using namespace Gwas;
using Gwas::Utility::TextFile;
using filtertest::messageOf;

TEST(TextFile, MissingFileNamesIt) {
    try {
        TextFile f("/no/such/file.txt");
    } catch (const FileNotOpenedException& e) {
        EXPECT_EQ(*boost::get_error_info<TagFileName>(e), "/no/such/file.txt");
    }
}

// A folder opens as a stream and reads as an empty file: it is refused as what it is.
TEST(TextFile, AFolderSaysSo) {
    filtertest::TempDir dir;
    const std::string path = dir.dir().string();
    EXPECT_EQ(messageOf<FileNotOpenedException>([&] {
                  try {
                      TextFile f(path);
                  } catch (Exception& e) {
                      e << TagFileType("genotype");  // as the readers add it
                      throw;
                  }
              }),
              "An error is detected when the program is reading the genotype file '" + path +
                  "': Unable to open the file. (the path is a folder)");
}

// Small buffers put tokens and line ends across buffer boundaries.
class TextFileBuffers : public ::testing::TestWithParam<std::size_t> {};

TEST_P(TextFileBuffers, TokensLinesAndLineNumbers) {
    filtertest::TempDir dir;
    const auto path = dir.write("t.txt", "\n  alpha\tbeta \r\n\n gamma\v\f delta\nlast");
    TextFile f(path, GetParam());
    std::vector<std::string> tokens;
    ASSERT_TRUE(f.readLineTokens(tokens));
    EXPECT_EQ(tokens, (std::vector<std::string>{"alpha", "beta"}));
    EXPECT_EQ(f.lineNo(), 2u);
    ASSERT_TRUE(f.readLineTokens(tokens));
    EXPECT_EQ(tokens, (std::vector<std::string>{"gamma", "delta"}));
    EXPECT_EQ(f.lineNo(), 4u);
    std::string t;
    EXPECT_FALSE(f.nextToken(t));  // at the line end, which stays unread
    EXPECT_FALSE(f.nextToken(t));
    ASSERT_TRUE(f.readLineTokens(tokens));  // no line end before the end of the file
    EXPECT_EQ(tokens, std::vector<std::string>{"last"});
    EXPECT_EQ(f.lineNo(), 5u);
    EXPECT_FALSE(f.readLineTokens(tokens));
    EXPECT_TRUE(tokens.empty());
}

TEST_P(TextFileBuffers, RememberAndRestoreAcrossBuffers) {
    filtertest::TempDir dir;
    const auto path = dir.write("t.txt", "head\nrow1 a b\nrow2 c d\nrow3 e f\n");
    TextFile f(path, GetParam());
    EXPECT_EQ(f.readToken(), "head");
    f.remember();
    std::vector<std::string> tokens;
    while (f.readLineTokens(tokens)) {
    }
    f.restore();
    EXPECT_EQ(f.lineNo(), 1u);
    ASSERT_TRUE(f.readLineTokens(tokens));
    EXPECT_EQ(tokens, (std::vector<std::string>{"row1", "a", "b"}));
    EXPECT_EQ(f.lineNo(), 2u);
}

// A byte-order mark before the first line is no part of the text; the lines keep their
// numbers and the places their offsets; the mark elsewhere is text.
TEST_P(TextFileBuffers, ByteOrderMarkBeforeTheFirstLine) {
    filtertest::TempDir dir;
    TextFile f(dir.write("t.txt", "\xEF\xBB\xBF#Mk s1\n\xEF\xBB\xBFrs1 0\n"), GetParam());
    EXPECT_EQ(f.place().offset, 3u);
    std::vector<std::string> tokens;
    const auto heads = f.lineHeads(2);
    ASSERT_TRUE(heads);
    ASSERT_EQ(heads->size(), 2u);
    EXPECT_EQ((*heads)[0].token, "#Mk");
    EXPECT_EQ((*heads)[1].token, "\xEF\xBB\xBFrs1");
    ASSERT_TRUE(f.readLineTokens(tokens));
    EXPECT_EQ(tokens, (std::vector<std::string>{"#Mk", "s1"}));
    EXPECT_EQ(f.lineNo(), 1u);
    ASSERT_TRUE(f.readLineTokens(tokens));
    EXPECT_EQ(tokens, (std::vector<std::string>{"\xEF\xBB\xBFrs1", "0"}));
    EXPECT_EQ(f.lineNo(), 2u);
    // Two bytes of the mark are text.
    TextFile g(dir.write("u.txt", "\xEF\xBBx y\n"), GetParam());
    ASSERT_TRUE(g.readLineTokens(tokens));
    EXPECT_EQ(tokens, (std::vector<std::string>{"\xEF\xBBx", "y"}));
}

INSTANTIATE_TEST_SUITE_P(Sizes, TextFileBuffers, ::testing::Values(1, 3, 7, 1 << 20),
                         support::CaseNames([](std::size_t bytes) { return support::Label(bytes, "byte_buffer"); }));

TEST(TextFile, ReadTokensChecksTheCount) {
    filtertest::TempDir dir;
    const auto path = dir.write("t.txt", "a b c\na b\n\n\n");
    TextFile f(path);
    std::vector<std::string> tokens;
    EXPECT_TRUE(f.readTokens(tokens, 3));
    EXPECT_EQ(messageOf<NumItemsException>([&] { f.readTokens(tokens, 3); }),
              "There should be 3 columns, but the program actually gets 2.");
    EXPECT_EQ(f.lineNo(), 2u);
    try {
        f.readTokens(tokens, 3);
        ADD_FAILURE();
    } catch (const UnexpectedEofException& e) {
        EXPECT_EQ(*boost::get_error_info<TagLineNo>(e), 5u);  // the line number reached
    }
}

TEST(CheckUniqueness, NamesTheFirstRepeat) {
    EXPECT_EQ(messageOf<ItemDuplicatedException>(
                  [] { Utility::checkUniqueness({"a", "b", "c", "b", "a"}, "phenotype name"); }),
              "The phenotype name 'b' is duplicated.");
    EXPECT_NO_THROW(Utility::checkUniqueness({"a", "b"}, "phenotype name"));
}

// The heads of lines read in parts of the file are those a token-by-token pass meets,
// wherever the parts begin: blank and white lines, leading blanks, a carriage return, a
// last line without its end, a start in the middle of a line.
TEST(TextFile, LineHeadsInAnyNumberOfParts) {
    filtertest::TempDir dir;
    const std::string contents[] = {
        "#Ind rs1 rs2\ns1 0 1\n\n  s2\t1 1\n \t \ns3 2 2\r\nlong-name-of-s4 0 0\n\n\ns5",
        "h a b\n\n\n",
        "h a\nx\ny\nz\n",
        "h\n  \n\t\n",
    };
    for (const auto& content : contents) {
        SCOPED_TRACE(content);
        const auto path = dir.write("heads.txt", content);
        for (const std::size_t skipped : {1, 2}) {
            TextFile serial(path);
            for (std::size_t k = 0; k < skipped; ++k) serial.readToken();
            TextFile parts(path);
            for (std::size_t k = 0; k < skipped; ++k) parts.readToken();
            std::vector<std::pair<std::string, std::uint32_t>> expected;
            while (serial.skipSpaces()) {
                const std::string token = serial.readToken();
                expected.emplace_back(token, serial.lineNo());
                serial.skipLine();
            }
            const auto before = parts.place();
            // every byte a part of its own at the most
            for (const std::size_t n : {std::size_t(1), std::size_t(2), std::size_t(3), std::size_t(7), content.size()}) {
                const auto heads = parts.lineHeads(n);
                ASSERT_TRUE(heads.has_value());
                std::vector<std::pair<std::string, std::uint32_t>> got;
                for (const auto& h : *heads) got.emplace_back(h.token, h.lineNo);
                EXPECT_EQ(got, expected) << n << " parts";
            }
            EXPECT_EQ(parts.place().offset, before.offset);  // the position did not move
            EXPECT_EQ(parts.place().lineNo, before.lineNo);
        }
    }
}
