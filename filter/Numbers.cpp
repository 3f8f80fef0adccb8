/*
 * Checks how number tokens are spelled and converts them to float, with parseFloatValue letting
 * the strict isDecimalNumber judge the form before Boost converts, while looksLikeNumber is a
 * looser, separate test.
 */
#include "filter/Numbers.h"

#include <cctype>
#include <cmath>

namespace Gwas::Utility {

bool isDecimalNumber(const std::string& s) {
    std::size_t i = 0;
    const auto digits = [&] {
        const std::size_t start = i;
        while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i;
        return i - start;
    };
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t mantissa = digits();
    if (i < s.size() && s[i] == '.') {
        ++i;
        mantissa += digits();
    }
    // Digits on either side of the point are enough, so "5." and ".5" pass, while "." and "e5"
    // stop here.
    if (mantissa == 0) return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        if (digits() == 0) return false;
    }
    return i == s.size();
}

bool looksLikeNumber(const std::string& token) {
    std::size_t i = token.size() > 0 && (token[0] == '+' || token[0] == '-') ? 1 : 0;
    const auto digit = [&](std::size_t k) { return k < token.size() && std::isdigit(static_cast<unsigned char>(token[k])); };
    if (digit(i) || (i < token.size() && token[i] == '.' && digit(i + 1))) return true;
    // These words must match whole after the sign: "-INF" counts, "info" does not.
    std::string word = token.substr(i);
    for (char& c : word) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return word == "nan" || word == "inf" || word == "infinity";
}

std::optional<float> parseFloatValue(const std::string& token) {
    if (!isDecimalNumber(token)) return std::nullopt;
    float value = 0;
    // A well-formed token can still exceed the float range, such as "1e50", and is refused here.
    if (!boost::conversion::try_lexical_convert(token, value) || !std::isfinite(value)) return std::nullopt;
    return value;
}

} // namespace Gwas::Utility
