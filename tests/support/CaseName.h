#pragma once
// Readable names for the cases of parameterised tests. A test name may hold letters,
// digits and '_' only, and ctest lists the names as they are, so every suite names its
// cases from what tells them apart:
//   INSTANTIATE_TEST_SUITE_P(R, FUpperTail, ::testing::Values(...),
//       support::CaseNames([](const FCase& c) { return support::Label("df", c.df1, c.df2, "F", c.F); }));
// Two cases that end up with one name stop the test program at its start.

#include <gtest/gtest.h>

#include <cctype>
#include <cstddef>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>

namespace support {

// Letters and digits stay; every other run of characters becomes one '_' (none at the
// ends). A text without letters or digits becomes "empty".
inline std::string NamePart(std::string_view text) {
    std::string out;
    bool gap = false;
    for (const char ch : text) {
        if (std::isalnum(static_cast<unsigned char>(ch))) {
            if (gap && !out.empty()) out += '_';
            out += ch;
            gap = false;
        } else {
            gap = true;
        }
    }
    return out.empty() ? "empty" : out;
}

// The first words of a text as a name part (long messages name their cases this way).
inline std::string Words(std::string_view text, std::size_t count = 12) {
    std::string name = NamePart(text);
    std::size_t pos = 0;
    for (std::size_t k = 0; k < count && pos != std::string::npos; ++k) pos = name.find('_', pos + (k > 0));
    return pos == std::string::npos ? name : name.substr(0, pos);
}

// A text spelled out exactly: letters, digits and '_' stay, every other character becomes
// a word ("1  " is "1_sp_sp", "a.b" is "a_dot_b"), so texts that differ only in blanks
// or punctuation get different names.
inline std::string Spelled(std::string_view text) {
    if (text.empty()) return "empty";
    std::string out;
    bool word = false;  // the last thing written was a word for a character
    for (const char ch : text) {
        if (std::isalnum(static_cast<unsigned char>(ch)) || ch == '_') {
            if (word) out += '_';
            out += ch;
            word = false;
            continue;
        }
        std::string name;
        switch (ch) {
            case ' ': name = "sp"; break;
            case '\t': name = "tab"; break;
            case '\n': name = "nl"; break;
            case '\r': name = "cr"; break;
            case '.': name = "dot"; break;
            case ',': name = "comma"; break;
            case ';': name = "semi"; break;
            case ':': name = "colon"; break;
            case '-': name = "minus"; break;
            case '+': name = "plus"; break;
            case '=': name = "eq"; break;
            case '/': name = "slash"; break;
            case '\\': name = "bs"; break;
            case '"': name = "quote"; break;
            case '#': name = "hash"; break;
            case '*': name = "star"; break;
            default: {
                static const char* hex = "0123456789abcdef";
                const auto u = static_cast<unsigned char>(ch);
                name = std::string("x") + hex[u >> 4] + hex[u & 15];
            }
        }
        if (!out.empty()) out += '_';
        out += name;
        word = true;
    }
    return out;
}

// A number as a name part: '-' becomes 'm' and '.' becomes 'p' ("m0p5" for -0.5).
template <class T>
std::string NumberPart(T value) {
    std::ostringstream s;
    s.precision(10);
    s << value;
    std::string out;
    for (const char ch : s.str()) {
        if (ch == '-') out += 'm';
        else if (ch == '.') out += 'p';
        else if (ch != '+') out += ch;
    }
    return out;
}

// The parts joined with '_': numbers through NumberPart, texts through NamePart (empty
// texts are left out).
template <class... T>
std::string Label(const T&... parts) {
    std::string out;
    auto add = [&out](const auto& part) {
        using P = std::decay_t<decltype(part)>;
        std::string piece;
        if constexpr (std::is_same_v<P, bool>) piece = part ? "yes" : "no";
        else if constexpr (std::is_same_v<P, char>) piece = NamePart(std::string_view(&part, 1));
        else if constexpr (std::is_arithmetic_v<P>) piece = NumberPart(part);
        else if (std::string_view(part).empty()) return;
        else piece = NamePart(std::string_view(part));
        if (!out.empty()) out += '_';
        out += piece;
    };
    (add(parts), ...);
    return out;
}

// A name generator from a function of the case that returns its label.
template <class F>
auto CaseNames(F label) {
    return [label](const auto& info) { return NamePart(label(info.param)); };
}

// Names the cases by what the suite's PrintTo prints for them.
inline auto PrintedNames() {
    return CaseNames([](const auto& c) { return ::testing::PrintToString(c); });
}

// Names the cases by the first words of the message they expect.
inline auto ByMessage() {
    return CaseNames([](const auto& c) { return Words(c.message); });
}

// Names the cases by their `name` member.
inline auto ByName() {
    return CaseNames([](const auto& c) { return std::string(c.name); });
}

}  // namespace support
