#include "io/Tokens.h"

#include <gtest/gtest.h>

#include <sstream>

#include "support/CaseName.h"

using Tokens = std::vector<std::string>;

struct SplitCase {
    std::string text, delims;
    Tokens expected;
    friend void PrintTo(const SplitCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }
};
class SplitTokens : public ::testing::TestWithParam<SplitCase> {};
TEST_P(SplitTokens, GivesTheTokens) {
    const auto& c = GetParam();
    Tokens out{"stale"};
    EXPECT_EQ(split_tokens(c.text, out, c.delims), static_cast<int>(c.expected.size()));
    EXPECT_EQ(out, c.expected);
}
INSTANTIATE_TEST_SUITE_P(
    Cases, SplitTokens,
    ::testing::Values(SplitCase{"x, y;;z", kValueDelims, {"x", "y", "z"}},
                      SplitCase{"x, y;;z", " \t", {"x,", "y;;z"}},
                      SplitCase{"a b\r", kValueDelims, {"a", "b"}},      // CR never joins a token
                      SplitCase{"a\rb", "", {"a", "b"}},                  // control characters separate
                      SplitCase{" ,;\t\n", kValueDelims, {}},             // delimiters only
                      SplitCase{"1+3 2", " ,\t;\n+", {"1", "3", "2"}},
                      SplitCase{"Ch\xC3\xBCr1 Ma\xDF", kValueDelims,      // UTF-8 / Latin-1 stay whole
                                {"Ch\xC3\xBCr1", "Ma\xDF"}}),
    support::CaseNames([](const SplitCase& c) {
        return c.delims == kValueDelims ? support::Spelled(c.text)
                                        : support::Label(support::Spelled(c.text), "by", support::Spelled(c.delims));
    }));

TEST(SplitTokensEmpty, LeavesTheListUnchanged) {
    Tokens out{"kept"};
    EXPECT_EQ(split_tokens("", out, kValueDelims), 0);
    EXPECT_EQ(out, Tokens{"kept"});
}

TEST(KeyValue, SplitAtFirstAndLastEquals) {
    EXPECT_EQ(key_of("P1=A"), "P1");
    EXPECT_EQ(value_of("P1=A"), "A");
    EXPECT_EQ(key_of("a=b=c"), "a");
    EXPECT_EQ(value_of("a=b=c"), "c");
    EXPECT_EQ(key_of("P1"), "");
    EXPECT_EQ(value_of("P1"), "");
    EXPECT_EQ(key_of("=A"), "");
    EXPECT_EQ(value_of("P1="), "");
}

TEST(ToUpper, ChangesOnlyAsciiLetters) {
    std::string s = "ab_z\xE9\xC3\xA9!";
    to_upper(s);
    EXPECT_EQ(s, "AB_Z\xE9\xC3\xA9!");
}

TEST(FindName, IgnoresCaseOfAsciiLetters) {
    const Tokens names{"ind1", "ind12", "Ind12"};
    EXPECT_EQ(find_name(names, "IND12"), 1u);
    EXPECT_EQ(find_name(names, "ind2"), 3u);
    EXPECT_EQ(names[0], "ind1");
}

TEST(SeekKeyword, SkipsCommentLinesAndStopsAfterTheWord) {
    std::istringstream in("# *TraitBegin* commented\nfoo *traitbegin*; rest\n");
    ASSERT_TRUE(seek_keyword(in, "*TraitBegin*"));
    std::string next;
    in >> next;
    EXPECT_EQ(next, "rest");

    std::istringstream none("a b c\n# *TraitBegin*\n");
    EXPECT_FALSE(seek_keyword(none, "*TraitBegin*"));
    std::istringstream glued("x,*TraitBegin* y");  // only the first token of a word counts
    EXPECT_FALSE(seek_keyword(glued, "*TraitBegin*"));
}

struct NumberCase {
    std::string token;
    int i;
    double d;
    bool number;
    friend void PrintTo(const NumberCase& c, std::ostream* os) { *os << '"' << c.token << '"'; }
};
class LeadingNumbers : public ::testing::TestWithParam<NumberCase> {};
TEST_P(LeadingNumbers, ReadTheLeadingPart) {
    const auto& c = GetParam();
    EXPECT_EQ(leading_int(c.token), c.i);
    EXPECT_DOUBLE_EQ(leading_double(c.token), c.d);
    EXPECT_EQ(has_leading_number(c.token), c.number);
}
INSTANTIATE_TEST_SUITE_P(Cases, LeadingNumbers,
                         ::testing::Values(NumberCase{"12", 12, 12, true}, NumberCase{"-3x", -3, -3, true},
                                           NumberCase{"1.5e2cM", 1, 150, true}, NumberCase{"abc", 0, 0, false},
                                           NumberCase{"", 0, 0, false}, NumberCase{".5", 0, 0.5, true},
                                           NumberCase{"nan", 0, 0, false}, NumberCase{"inf", 0, 0, false},
                                           NumberCase{"1e", 1, 1, true},
                                           NumberCase{"99999999999", 2147483647, 99999999999.0, true}),
                         support::CaseNames([](const NumberCase& c) { return support::Spelled(c.token); }));

TEST(RestOfLine, ReadsTheValuesOfTheCurrentLineOnly) {
    std::istringstream in("_Key a, b\nnext\n_Last 7");
    std::string word;
    in >> word;
    EXPECT_EQ(rest_of_line_tokens(in), (Tokens{"a", "b"}));
    in >> word >> word;
    EXPECT_EQ(rest_of_line_tokens(in), Tokens{"7"});  // last line without a line end
}
