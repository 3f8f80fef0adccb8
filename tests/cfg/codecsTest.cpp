/*
 * Drives the codec tables of cfg, which are looked up by type, with text on one side and plain
 * variables on the other. A decode case takes a variable out of a fresh Slots, reads its value,
 * runs the decoder on it and compares the outcome with the expected value or with the earlier one.
 * An encode case goes the other way: write_value fills the variable and the encoder turns it into
 * text. The last two tests send doubles through both directions and pin the type names and the
 * size of long.
 */
#include "cfg/codecs.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "support/CaseName.h"

using cfg::type;
using cfg::value;

namespace {

// One variable of every type, reached by type.
struct Slots {
    bool b = false;
    std::int32_t i = 0;
    std::int16_t s = 0;
    float f = 0;
    double d = 0;
    char c = 0;
    std::string str;
    // int32 and long32 share one slot because both are 32-bit here. The string case breaks out to
    // the final return, so every path returns a pointer, and with no default label a compiler can
    // warn when an enumerator is added but not handled. The pointer is valid only while this Slots
    // lives.
    void* of(type t) {
        switch (t) {
            case type::boolean: return &b;
            case type::int32:
            case type::long32: return &i;
            case type::int16: return &s;
            case type::float32: return &f;
            case type::float64: return &d;
            case type::character: return &c;
            case type::string: break;
        }
        return &str;
    }
};

struct DecodeCase {
    type t;
    std::string text;
    std::optional<value> expected;  // none: the text is refused
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// DecodeCase. PrintToString quotes the text, which keeps an empty string or trailing blanks
// visible in a failure message.
void PrintTo(const DecodeCase& c, std::ostream* os) {
    *os << cfg::type_name(c.t) << ' ' << ::testing::PrintToString(c.text);
}

class Decoder : public ::testing::TestWithParam<DecodeCase> {};
// GoogleTest requires unique names within an instantiation, so texts that differ only in blanks,
// such as "1" and "1  ", must still give different labels.
const auto kDecodeNames =
    support::CaseNames([](const DecodeCase& c) { return support::Label(cfg::type_name(c.t), support::Spelled(c.text)); });

TEST_P(Decoder, ReadsOrRefusesText) {
    const auto& c = GetParam();
    Slots slots;
    void* var = slots.of(c.t);
    // Taken before decoding, since a refused text is checked against this value.
    const value before = cfg::read_value(var, c.t);
    const bool ok = cfg::decoders.at(c.t)(var, c.text);
    // Stops here on a wrong verdict, because the comparison below presumes that acceptance matched
    // the case.
    ASSERT_EQ(ok, c.expected.has_value()) << '"' << c.text << '"';
    // A refused text leaves the variable untouched.
    EXPECT_EQ(cfg::read_value(var, c.t), c.expected ? *c.expected : before);
}

// Words count in full or as a first letter and in either case, and trailing blanks are ignored.
// Other words, "on" among them, and empty text are refused.
INSTANTIATE_TEST_SUITE_P(
    Bool, Decoder,
    ::testing::Values(DecodeCase{type::boolean, "Yes", value{true}}, DecodeCase{type::boolean, "TRUE", value{true}},
                      DecodeCase{type::boolean, "y", value{true}}, DecodeCase{type::boolean, "1", value{true}},
                      DecodeCase{type::boolean, "No", value{false}}, DecodeCase{type::boolean, "f", value{false}},
                      DecodeCase{type::boolean, "1  ", value{true}}, DecodeCase{type::boolean, "on", std::nullopt},
                      DecodeCase{type::boolean, "maybe", std::nullopt}, DecodeCase{type::boolean, "", std::nullopt}),
    kDecodeNames);

// The prefix picks the base: "0x10" is 16, "x1F" is 1*16 + 15 = 31, "o17" is 1*8 + 7 = 15 and
// "010" is 8. "08" is refused because 8 is no octal digit, and a bare "x" has no digits at all.
// The smallest int32 is written as a subtraction because 2147483648 by itself does not fit in 32
// bits. For int16, 40000 lies above the limit of 32767.
INSTANTIATE_TEST_SUITE_P(
    Integer, Decoder,
    ::testing::Values(
        DecodeCase{type::int32, "-3", value{std::int32_t{-3}}}, DecodeCase{type::int32, "0", value{std::int32_t{0}}},
        DecodeCase{type::int32, "0x10", value{std::int32_t{16}}}, DecodeCase{type::int32, "o17", value{std::int32_t{15}}},
        DecodeCase{type::int32, "010", value{std::int32_t{8}}}, DecodeCase{type::int32, "x1F", value{std::int32_t{31}}},
        DecodeCase{type::int32, "2000  ", value{std::int32_t{2000}}},
        DecodeCase{type::int32, "-2147483648", value{std::int32_t{-2147483647 - 1}}},
        DecodeCase{type::int32, "08", std::nullopt},
        // Trailing text makes no number of it: 1e4 is not 1, 20x is not 20.
        DecodeCase{type::long32, "1e4", std::nullopt}, DecodeCase{type::long32, "20x", std::nullopt},
        DecodeCase{type::int32, "12abc", std::nullopt}, DecodeCase{type::int32, "", std::nullopt},
        DecodeCase{type::int32, "x", std::nullopt},
        // long options are 32-bit: a larger number is refused, not cut.
        DecodeCase{type::long32, "2147483648", std::nullopt}, DecodeCase{type::long32, "4294967296", std::nullopt},
        DecodeCase{type::int16, "-32768", value{std::int16_t{-32768}}}, DecodeCase{type::int16, "40000", std::nullopt}),
    kDecodeNames);

// Numbers drop trailing blanks but refuse text before or after them, while a string is kept whole,
// its last blank included, and may be empty. A character takes just the first letter, so "xyz"
// gives 'x'.
INSTANTIATE_TEST_SUITE_P(
    Other, Decoder,
    ::testing::Values(DecodeCase{type::float64, "0.05", value{0.05}}, DecodeCase{type::float64, "4e-7", value{4e-7}},
                      DecodeCase{type::float64, "0.01   ", value{0.01}}, DecodeCase{type::float64, "-2", value{-2.0}},
                      DecodeCase{type::float64, "= 0.01", std::nullopt}, DecodeCase{type::float64, "0.05x", std::nullopt},
                      DecodeCase{type::float32, "2.5", value{2.5f}}, DecodeCase{type::character, "xyz", value{'x'}},
                      DecodeCase{type::string, "D:\\my data\\x.txt ", value{std::string("D:\\my data\\x.txt ")}},
                      DecodeCase{type::string, "", value{std::string()}}),
    kDecodeNames);

struct EncodeCase {
    type t;
    // Must hold the alternative that belongs to t; int32 and long32 both take std::int32_t.
    value v;
    std::string text;
};
void PrintTo(const EncodeCase& c, std::ostream* os) { *os << cfg::type_name(c.t) << ' ' << c.text; }

class Encoder : public ::testing::TestWithParam<EncodeCase> {};

TEST_P(Encoder, WritesText) {
    const auto& c = GetParam();
    Slots slots;
    void* var = slots.of(c.t);
    // Fills the variable through the same pointer that the encoder reads below.
    cfg::write_value(var, c.t, c.v);
    std::string text;
    ASSERT_TRUE(cfg::encoders.at(c.t)(var, text));
    EXPECT_EQ(text, c.text);
}

// Floating values get six decimals, so 0.05 becomes "0.050000"; 4e-7 would turn into "0.000000"
// that way and takes the exponent form instead.
INSTANTIATE_TEST_SUITE_P(
    All, Encoder,
    ::testing::Values(EncodeCase{type::boolean, value{true}, "1"}, EncodeCase{type::boolean, value{false}, "0"},
                      EncodeCase{type::int32, value{std::int32_t{-3}}, "-3"},
                      EncodeCase{type::long32, value{std::int32_t{2000}}, "2000"},
                      EncodeCase{type::int16, value{std::int16_t{7}}, "7"},
                      EncodeCase{type::float64, value{0.05}, "0.050000"},
                      EncodeCase{type::float64, value{10.0}, "10.000000"},
                      EncodeCase{type::float32, value{2.5f}, "2.500000"},
                      // Six decimals would lose this value; it is written so that it reads back.
                      EncodeCase{type::float64, value{4e-7}, "4e-07"},
                      EncodeCase{type::character, value{'x'}, "x"},
                      EncodeCase{type::string, value{std::string("D:\\work\\run.cfg")}, "D:\\work\\run.cfg"}),
    support::CaseNames([](const EncodeCase& c) { return support::Label(cfg::type_name(c.t), support::Spelled(c.text)); }));

// The comparison is exact, so the text must carry enough digits to identify the double. For
// example, 0.1 + 0.2 is 0.30000000000000004, and "0.300000" would read back as a different number.
TEST(Encoder, DoublesReadBackUnchanged) {
    for (const double v : {0.05, 10.0, 4e-7, 1.0 / 3, 1e300, -2.5e-12, 0.1 + 0.2}) {
        std::string text;
        ASSERT_TRUE(cfg::encoders.at(type::float64)(&v, text));
        double back = 0;
        ASSERT_TRUE(cfg::decoders.at(type::float64)(&back, text)) << text;
        EXPECT_EQ(back, v) << text;
    }
}

TEST(Types, NamesComeFromAFixedTable) {
    EXPECT_EQ(cfg::type_name(type::long32), "long");
    EXPECT_EQ(cfg::type_name(type::int32), "int");
    EXPECT_EQ(cfg::type_name(type::float64), "double");
    EXPECT_EQ(cfg::type_name(type::string), "string");
    // Four bytes even on platforms where the C++ long has eight, in line with the 32-bit slot used
    // for long32.
    EXPECT_EQ(cfg::types.at(type::long32).size, 4u);
}

}  // namespace
