#pragma once
// Number conversion of input tokens. Every count, position and chromosome is an
// unsigned number: a token with a sign is refused rather than wrapped around.

#include <boost/lexical_cast.hpp>

#include <optional>
#include <string>

namespace Gwas::Utility {

template <class T>
std::optional<T> parseUnsigned(const std::string& token) {
    if (token.empty() || token[0] == '-') return std::nullopt;
    T value{};
    if (!boost::conversion::try_lexical_convert(token, value)) return std::nullopt;
    return value;
}

// Whether the token is written as a decimal number (optional sign, digits, optional
// fraction, optional exponent), whatever its size.
bool isDecimalNumber(const std::string& token);

// Whether the token reads as a number or begins like one, the way a number reader of
// some other tool might take it: after an optional sign a digit, or a point and a digit
// ("9", "-1", ".5", "0x10", "2abc"), or the words nan, inf and infinity in any case.
bool looksLikeNumber(const std::string& token);

// A decimal number (optional sign, digits, optional fraction, optional exponent)
// that fits a 32-bit float; "inf", "nan", "1,5" and hexadecimal forms are refused.
std::optional<float> parseFloatValue(const std::string& token);

} // namespace Gwas::Utility
