/*
 * Checks how "key=symbol" tokens become the marker symbol table of a population, and which message
 * refuses a bad set. Each case builds a fresh data object, passes the tokens to set_marker_codes
 * and compares first the error text, then, if none was expected, the stored table.
 */
#include <gtest/gtest.h>

#include "data/TestData.h"
#include "support/CaseName.h"
#include "support/ErrorText.h"

using Codes = std::vector<std::string>;

struct CodeCase {
    int pop_code;
    Codes codes;
    std::string symbols;  // the table as stored, '0' standing for the empty position
    std::string message;  // or the message thrown
    // GoogleTest finds this by argument-dependent lookup and prints the tokens when a case fails.
    friend void PrintTo(const CodeCase& c, std::ostream* os) {
        *os << "population " << c.pop_code << ":";
        for (const auto& code : c.codes) *os << " " << code;
    }
};
class MarkerCodes : public ::testing::TestWithParam<CodeCase> {};
TEST_P(MarkerCodes, SetTheSymbolTable) {
    const auto& c = GetParam();
    TestData d(0, c.pop_code, {0});
    const auto message = error_text([&] { d.set_marker_codes(c.codes); });
    EXPECT_EQ(message, c.message);
    // A refused set has no expected table, so the case ends at its message.
    if (!c.message.empty()) return;
    std::string table;
    for (char s : d._mk_sym) table.push_back(s == '\0' ? '0' : s);
    EXPECT_EQ(table, c.symbols);
}
// The places are P1, P2, F1, F1P1, F1P2 whatever the token order, and the token count sets the
// table size: "junk" is the fourth token, so five places are laid out and two stay empty. Too few
// tokens are refused by count before keys are looked at; {"P1=A", "F1=H"} passes the count and is
// refused for F1, not for the absent P2.
INSTANTIATE_TEST_SUITE_P(
    Populations, MarkerCodes,
    ::testing::Values(
        CodeCase{0, {"P1=A", "P2=B"}, "AB", ""},                    // doubled haploids: two symbols
        CodeCase{2, {"P1=A", "P2=B"}, "AB0", ""},                   // backcross: F1 place left empty
        CodeCase{2, {"P1=A", "P2=B", "F1=H"}, "ABH", ""},
        CodeCase{5, {"P1=A", "P2=B", "F1=H", "F1P1=D"}, "ABHD0", ""},  // four or more: five places
        CodeCase{5, {"P1=AB", "P2==B", "F1=H"}, "ABH", ""},          // first symbol after the last '='
        CodeCase{11, {"F1=H", "P2=B", "P1=A", "junk"}, "ABH00", ""},  // order free; unknown tokens count, ignored
        CodeCase{5, {"P1=A", "P2=B"}, "", "1 marker code type is absent. Please check it!\n"},
        CodeCase{0, {"P1=A"}, "", "1 marker code type is absent. Please check it!\n"},
        CodeCase{0, {"P1=A", "F1=H"}, "", "Marker code \"F1\" is not used by this population. Please check it!"},
        CodeCase{2, {"P1=A", "P2=B", "F1P1=D"}, "",
                 "Marker code \"F1P1\" is not used by this population. Please check it!"},
        CodeCase{2, {"P1=A", "P1=C", "P2=B"}, "", "Marker code \"P1\" is specified more than once. Please check it!"},
        CodeCase{5, {"P1=A", "P2=A", "F1=H"}, "",
                 "Marker codes \"P1\" and \"P2\" share the symbol \"A\". Please check it!"},
        CodeCase{5, {"p1=A", "P2=B", "F1=H"}, "", "Marker code \"P1\" is absent. Please check it!"},  // keys are case-sensitive
        CodeCase{5, {"P1=A", "P2=B", "X=H"}, "", "Marker code \"F1\" is absent. Please check it!"},
        CodeCase{0, {"P1=A", "P2="}, "", "Marker code \"P2\" is absent. Please check it!"},
        CodeCase{0, {"P1=.", "P2=B"}, "",
                 "Marker code \"P1\" uses the missing-genotype symbol \".\". Please check it!"}),
    support::CaseNames([](const CodeCase& c) {
        // Several cases share a population code, so the tokens go into the label to tell them
        // apart.
        std::string codes;
        for (const auto& code : c.codes) codes += ' ' + support::Spelled(code);
        return support::Label("population", c.pop_code, codes);
    }));
