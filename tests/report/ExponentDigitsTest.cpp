// Exponents of at least three digits on a whole report stream, whatever its notation,
// precision, width and adjustment; the stream's own locale comes back afterwards.
#include "report/ExponentDigits.h"

#include <gtest/gtest.h>

#include <iomanip>
#include <sstream>
#include <string>

#include "support/CaseName.h"

namespace {

struct WidenCase {
    std::string text;
    // A minimum, not an exact count: "1e+100" with 3 and "4.2e+12" with 2 stay as they are, while
    // "e-05" with 3 gets one zero after its sign.
    int digits;
    std::string widened;
};

class WidenExponent : public ::testing::TestWithParam<WidenCase> {};

TEST_P(WidenExponent, PadsTheExponentWithLeadingZeros) {
    const WidenCase& c = GetParam();
    // The qualification is needed: inside the test body the plain name means the fixture class,
    // not the function.
    EXPECT_EQ(report::WidenExponent(c.text, c.digits), c.widened);
}

// Two texts have no exponent at all, and the minus of "-inf" must not be taken for the sign of
// one. The texts are spelled out for the case names because a test name may hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Texts, WidenExponent,
                         ::testing::Values(WidenCase{"2.500e-05", 3, "2.500e-005"}, WidenCase{"1.2e+02", 3, "1.2e+002"},
                                           WidenCase{"1.5E-7", 3, "1.5E-007"}, WidenCase{"1e+100", 3, "1e+100"},
                                           WidenCase{"4.2e+12", 2, "4.2e+12"}, WidenCase{"123.45", 3, "123.45"},
                                           WidenCase{"-inf", 3, "-inf"}),
                         support::CaseNames([](const WidenCase& c) { return support::Spelled(c.text) + "_" +
                                                                             std::to_string(c.digits); }));

// What a stream writes with the guard in place.
template <class Write>
std::string Written(Write write) {
    std::ostringstream os;
    // The guard needs a name: an unnamed temporary would be gone before the write. Declared after
    // the stream, it is also destroyed before it.
    const report::ExponentDigits three(os, 3);
    write(os);
    return os.str();
}

TEST(ExponentDigits, EveryNotationOfTheStream) {
    // general notation switches to exponents for large and small values
    EXPECT_EQ(Written([](std::ostream& os) { os << std::setprecision(2) << 123.4 << " " << 0.00001 << " " << 5.0; }),
              "1.2e+002 1e-005 5");
    EXPECT_EQ(Written([](std::ostream& os) { os << std::scientific << std::setprecision(3) << -2.5e-5; }),
              "-2.500e-005");
    EXPECT_EQ(Written([](std::ostream& os) { os << std::fixed << std::setprecision(2) << 123.4; }), "123.40");
    // Precision 2 is too small for an exponent of 7, so general notation writes 1E+07, and the
    // capital E must be recognised when the zero is added.
    EXPECT_EQ(Written([](std::ostream& os) { os << std::uppercase << std::setprecision(2) << 1e7; }), "1E+007");
    // integers pass untouched
    EXPECT_EQ(Written([](std::ostream& os) { os << 1234567 << " " << -3; }), "1234567 -3");
}

// Padding has to be counted on the widened text. "1.2e+002" has 8 characters, so a width of 10
// leaves two blanks; padding the 7 characters of "1.2e+02" first and widening afterwards would
// give 11.
TEST(ExponentDigits, WidthAndAdjustmentOfTheWiderText) {
    EXPECT_EQ(Written([](std::ostream& os) { os << std::setprecision(2) << std::setw(10) << 123.4 << "|"; }),
              "  1.2e+002|");
    EXPECT_EQ(Written([](std::ostream& os) { os << std::left << std::setprecision(2) << std::setw(10) << 123.4 << "|"; }),
              "1.2e+002  |");
    // Internal adjustment puts the fill between the sign and the digits: "-1.2e+002" has 9
    // characters, so one zero goes in after the minus.
    EXPECT_EQ(Written([](std::ostream& os) {
                  os << std::internal << std::setfill('0') << std::setprecision(2) << std::setw(10) << -123.4;
              }),
              "-01.2e+002");
    // the width is used up by the number
    EXPECT_EQ(Written([](std::ostream& os) { os << std::setw(12) << 1.5 << 2.5; }), "         1.52.5");
}

TEST(ExponentDigits, TheStreamsLocaleComesBack) {
    std::ostringstream os;
    {
        const report::ExponentDigits three(os, 3);
        os << std::setprecision(2) << 123.4 << " ";
    }
    // The precision of 2 is stream state and outlives the guard, so 123.4 still needs an exponent,
    // now with the usual two digits.
    os << 123.4;
    EXPECT_EQ(os.str(), "1.2e+002 1.2e+02");
}

}  // namespace
