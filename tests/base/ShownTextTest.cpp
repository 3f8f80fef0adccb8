/*
 * Checks how a long text is cut for display: up to sixty characters come back whole, while a
 * longer text keeps its first sixty and gains three dots. Each case pairs a text with its expected
 * form, and a single parameterized test compares the two.
 */
#include "base/ShownText.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "support/CaseName.h"

namespace {

struct ShownCase {
    const char* name;
    std::string text, shown;
};

// GoogleTest describes a parameter through this function, so the megabyte text is not dumped along
// with its case.
void PrintTo(const ShownCase& c, std::ostream* os) { *os << c.name; }

class ShownText : public ::testing::TestWithParam<ShownCase> {};

TEST_P(ShownText, FirstSixtyCharactersThenDots) { EXPECT_EQ(kels::shown_text(GetParam().text), GetParam().shown); }

const std::string k60(60, 'x');
const std::string kE = "\xC3\xA9";  // é: two bytes, one character

INSTANTIATE_TEST_SUITE_P(
    Texts, ShownText,
    ::testing::Values(ShownCase{"empty", "", ""}, ShownCase{"sixty_whole", k60, k60},
                      ShownCase{"sixty_one_cut", k60 + "y", k60 + "..."},
                      ShownCase{"a_megabyte", std::string(1 << 20, 'x'), k60 + "..."},
                      // characters are counted, not bytes, and none is cut in two
                      ShownCase{"sixty_two_byte_characters_whole", [] {
                                    // Sixty two-byte characters are 120 bytes, so a limit counted
                                    // in bytes would cut this text after thirty of them.
                                    std::string s;
                                    for (int i = 0; i < 60; ++i) s += kE;
                                    return s;
                                }(),
                                [] {
                                    std::string s;
                                    for (int i = 0; i < 60; ++i) s += kE;
                                    return s;
                                }()},
                      ShownCase{"cut_after_a_whole_character", std::string(59, 'x') + kE + kE,
                                std::string(59, 'x') + kE + "..."},
                      ShownCase{"four_byte_character_at_the_cut", std::string(59, 'x') + "\xF0\x9F\x98\x80" + "z",
                                std::string(59, 'x') + "\xF0\x9F\x98\x80..."}),
    support::ByName());

}  // namespace
