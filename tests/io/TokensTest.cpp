/*
 * Checks the helpers that split text into tokens, find keywords in a stream and read numbers from
 * the front of a token. The simpler helpers are tested against tables of expected results, the
 * stream and number readers partly against the standard library. The checks build on each other:
 * read_word is compared with the stream operator, and then serves as the reference for seek_words.
 * A failing ReadWord test therefore puts the outcome of SeekWords in doubt as well.
 */
#include "io/Tokens.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <sstream>

#include "support/CaseName.h"

using Tokens = std::vector<std::string>;

// PrintTo makes a failure show the text in quotes instead of the raw bytes of the struct.
// GoogleTest finds it by argument-dependent lookup, so it has to stay a friend or move to the same
// namespace.
struct SplitCase {
    std::string text, delims;
    Tokens expected;
    friend void PrintTo(const SplitCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }
};
class SplitTokens : public ::testing::TestWithParam<SplitCase> {};
TEST_P(SplitTokens, GivesTheTokens) {
    const auto& c = GetParam();
    // The list starts with a leftover token, so the comparison below fails if split_tokens appends
    // instead of replacing what the list held.
    Tokens out{"stale"};
    EXPECT_EQ(split_tokens(c.text, out, c.delims), static_cast<int>(c.expected.size()));
    EXPECT_EQ(out, c.expected);
}
// Neighbouring delimiters give no empty tokens: "x, y;;z" yields three tokens with the default
// set, but two when only blank and tab are passed, because the comma and semicolons then belong to
// the words. Text made of delimiters alone still clears the list and returns 0.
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
        // GoogleTest needs a unique name for each case. "x, y;;z" occurs with two delimiter sets,
        // so the set is added to the name whenever it is not the default one.
        return c.delims == kValueDelims ? support::Spelled(c.text)
                                        : support::Label(support::Spelled(c.text), "by", support::Spelled(c.delims));
    }));

// Empty text returns 0 without touching the list, unlike text made of delimiters only, which
// clears it. A caller that reuses a list must go by the returned count.
TEST(SplitTokensEmpty, LeavesTheListUnchanged) {
    Tokens out{"kept"};
    EXPECT_EQ(split_tokens("", out, kValueDelims), 0);
    EXPECT_EQ(out, Tokens{"kept"});
}

// The key ends at the first equals sign and the value starts after the last, so "a=b=c" gives "a"
// and "c" and the middle part is dropped. Without an equals sign both are empty, which means an
// empty key alone does not tell "P1" from "=A".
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
    // The bytes above 0x7F are an accented letter in Latin-1 and again in UTF-8. Changing any of
    // them would alter a name or break the UTF-8 sequence.
    std::string s = "ab_z\xE9\xC3\xA9!";
    to_upper(s);
    EXPECT_EQ(s, "AB_Z\xE9\xC3\xA9!");
}

TEST(FindName, IgnoresCaseOfAsciiLetters) {
    const Tokens names{"ind1", "ind12", "Ind12"};
    // Two entries match here and the first one wins, while "ind1" shows that a shared prefix is
    // not enough. A name that is absent gives the size of the list, here 3, so the result must be
    // checked before it is used as an index.
    EXPECT_EQ(find_name(names, "IND12"), 1u);
    EXPECT_EQ(find_name(names, "ind2"), 3u);
    EXPECT_EQ(names[0], "ind1");
}

TEST(SeekKeyword, SkipsCommentLinesAndStopsAfterTheWord) {
    // The keyword on the comment line must be passed over. The match on the next line has other
    // case and a semicolon attached; the whole word is consumed with it, so the next read gives
    // "rest" and not ";".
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

// seek_words finds what reading words one by one finds, and leaves the stream as that
// reading does, whatever the chunk: words across chunk ends, at the stream's ends,
// glued to others, in any case, after white space of every kind, from mid-stream, the
// first of several keywords.
TEST(SeekWords, FindAsReadingWordByWord) {
    for (const std::string text : {"_ORGANISM animal", "a _Organism\tb", "x_ORGANISM _ORGANISMS\n_organism",
                                   "_ORGANISM", "  \v_ORGANISM", "a\r\n_ORGANISM\r\nb", "", "none here",
                                   "_ORG _ORGANIS _ORGANISM", "__ORGANISM _ORGANISM _organism last"}) {
        for (const Tokens keywords : {Tokens{"_ORGANISM"}, Tokens{"_organism"}, Tokens{"a"}, Tokens{"B", "_Organism"},
                                      Tokens{"_ORGANISM", "_ORG"}}) {
            // A chunk of 1 splits the keyword at each character, 7 cuts through its nine
            // characters, and 65536 takes in each whole text at once.
            for (std::size_t chunk : {1, 2, 3, 7, 10, 65536}) {
                for (int skip = 0; skip < 2; ++skip) {
                    std::istringstream a(text), b(text);
                    std::string word;
                    if (skip) {  // from the place after the first word
                        read_word(a, word);
                        read_word(b, word);
                    }
                    // The number of keywords stands for "not found". Otherwise the result is the
                    // index of the keyword that matches the earliest word in the stream, not the
                    // earliest in the list: for "a _Organism b" and the keywords "B", "_Organism"
                    // it is 1, although "b" follows later.
                    std::size_t found_a = keywords.size();
                    while (found_a == keywords.size() && read_word(a, word))
                        for (std::size_t k = 0; k < keywords.size() && found_a == keywords.size(); ++k)
                            if (upper_copy(word) == upper_copy(keywords[k])) found_a = k;
                    const std::size_t found_b = seek_words(b, keywords, chunk);
                    const std::string at = text + "|" + keywords[0] + "|" + std::to_string(chunk) + "|" + std::to_string(skip);
                    ASSERT_EQ(found_a, found_b) << at;
                    // The state is compared before the position, because tellg can itself set
                    // failbit on a stream that has already reached its end.
                    EXPECT_EQ(a.rdstate(), b.rdstate()) << at;
                    EXPECT_EQ(a.tellg(), b.tellg()) << at;
                    // The dash shows up in the comparison when a read fails and leaves its word
                    // alone.
                    std::string next_a = "-", next_b = "-";
                    EXPECT_EQ(read_word(a, next_a), read_word(b, next_b)) << at;
                    EXPECT_EQ(next_a, next_b) << at;
                }
            }
        }
    }
    // The long word is larger than the biggest chunk tried above, so the search has to carry on
    // over a chunk end inside it. The position expected is just behind the keyword: 70000 + 1
    // blank + 9 characters = 70010.
    std::istringstream in(std::string(70000, 'x') + " _organism y");
    ASSERT_TRUE(seek_word(in, "_ORGANISM"));
    EXPECT_EQ(in.tellg(), std::streampos(70010));
}

// The integer and the double may stop at different places in one token: "1.5e2cM" gives 1 and 150.
// Both readers return 0 when there is no number, so only the flag separates "abc" from a real
// zero. An incomplete exponent is ignored, "nan" and "inf" do not count as numbers, and an integer
// too large is held at 2147483647.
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
                                           NumberCase{"99999999999", 2147483647, 99999999999.0, true},
                                           NumberCase{"+2.5x", 2, 2.5, true}, NumberCase{"5.", 5, 5, true}),
                         support::CaseNames([](const NumberCase& c) { return support::Spelled(c.token); }));

// Values read bit for bit as strtod reads them, at the ends of a double's range too.
TEST(LeadingDouble, ReadsAsStrtod) {
    for (const std::string token : {"9.222", "-0", "0.1", "1.7976931348623157e308", "1e309", "-1e400", "4.9e-324",
                                    "2e-324", "1e-400", "2.2250738585072011e-308", "123456789012345678901234567890",
                                    "+0.30000000000000004"}) {
        const double expected = std::strtod(token.c_str(), nullptr);
        const double got = leading_double(token);
        // Comparing bytes tells -0 from 0, which the equality operator would treat as the same
        // value.
        EXPECT_EQ(std::memcmp(&got, &expected, sizeof got), 0) << token;
    }
}

// read_word reads what >> reads: the same words, stream places and states, up to and
// past the end (a last word at the very end; white space of every kind before it; the
// word left as it was by a failed read).
TEST(ReadWord, ReadsAsTheStreamOperator) {
    for (const std::string text : {"a  b\t\nc\v\fd\re;", " x y \n\n", "", "   ", "last"}) {
        std::istringstream a(text), b(text);
        // Both words live outside the loop, so after a failed read they still hold the last word
        // and the comparison covers that too.
        std::string x, y;
        // No text has more than five words, so seven rounds include reads past the end.
        for (int k = 0; k < 7; ++k) {
            const bool got_a = static_cast<bool>(a >> x);
            const bool got_b = read_word(b, y);
            ASSERT_EQ(got_a, got_b) << text << k;
            EXPECT_EQ(x, y) << text << k;
            EXPECT_EQ(a.rdstate(), b.rdstate()) << text << k;
            EXPECT_EQ(a.tellg(), b.tellg()) << text << k;
        }
    }
}

TEST(RestOfLine, ReadsTheValuesOfTheCurrentLineOnly) {
    std::istringstream in("_Key a, b\nnext\n_Last 7");
    std::string word;
    in >> word;
    // Only the rest of the first line may be consumed. The two reads that follow take "next" and
    // "_Last"; had the call gone further, the final check would not see 7.
    EXPECT_EQ(rest_of_line_tokens(in), (Tokens{"a", "b"}));
    in >> word >> word;
    EXPECT_EQ(rest_of_line_tokens(in), Tokens{"7"});  // last line without a line end
}
