#include "io/Tokens.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <limits>

namespace {

// Token characters: printable ASCII, tab, line feed, and bytes 128-255.
bool in_alphabet(unsigned char ch) {
    return (ch >= 32 && ch <= 126) || ch == '\t' || ch == '\n' || ch >= 128;
}

// Length of the longest prefix of s that is a decimal number:
// [+-] digits [. digits] [e [+-] digits], with at least one mantissa digit.
std::size_t number_prefix(const std::string& s) {
    std::size_t i = 0;
    const std::size_t n = s.size();
    if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t digits = 0;
    while (i < n && s[i] >= '0' && s[i] <= '9') { ++i; ++digits; }
    if (i < n && s[i] == '.') {
        ++i;
        while (i < n && s[i] >= '0' && s[i] <= '9') { ++i; ++digits; }
    }
    if (digits == 0) return 0;
    if (i < n && (s[i] == 'e' || s[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < n && (s[j] == '+' || s[j] == '-')) ++j;
        std::size_t exp_digits = 0;
        while (j < n && s[j] >= '0' && s[j] <= '9') { ++j; ++exp_digits; }
        if (exp_digits > 0) i = j;
    }
    return i;
}

}  // namespace

std::array<bool, 256> token_characters(const std::string& delims) {
    // The alphabet is made once: a reader splits every record with these tables.
    static const std::array<bool, 256> alphabet = [] {
        std::array<bool, 256> a{};
        for (int c = 0; c < 256; ++c) a[c] = in_alphabet(static_cast<unsigned char>(c));
        return a;
    }();
    std::array<bool, 256> token_char = alphabet;
    for (unsigned char d : delims) token_char[d] = false;
    return token_char;
}

int split_tokens(const std::string& text, std::vector<std::string>& out, const std::string& delims,
                 std::vector<std::size_t>* starts) {
    if (text.empty()) return 0;
    const std::array<bool, 256> token_char = token_characters(delims);

    out.clear();
    if (starts) starts->clear();
    std::string current;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto ch = static_cast<unsigned char>(text[i]);
        if (token_char[ch]) {
            if (current.empty() && starts) starts->push_back(i);
            current.push_back(static_cast<char>(ch));
        } else if (!current.empty()) {
            out.push_back(std::move(current));
            current.clear();
        }
    }
    if (!current.empty()) out.push_back(std::move(current));
    return static_cast<int>(out.size());
}

std::string key_of(const std::string& text) {
    const auto pos = text.find('=');
    return pos == std::string::npos ? std::string() : text.substr(0, pos);
}

std::string value_of(const std::string& text) {
    const auto pos = text.rfind('=');
    return pos == std::string::npos ? std::string() : text.substr(pos + 1);
}

void to_upper(std::string& text) {
    for (char& ch : text)
        if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
}

std::string upper_copy(std::string text) {
    to_upper(text);
    return text;
}

std::size_t find_name(const std::vector<std::string>& names, const std::string& name) {
    const std::string wanted = upper_copy(name);
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i].size() == wanted.size() && upper_copy(names[i]) == wanted) return i;
    return names.size();
}

bool read_word(std::istream& in, std::string& word) {
    // The white space of the classic locale, which the streams keep.
    const auto space = [](int c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    if (!in.good()) {
        in.setstate(std::ios::failbit);
        return false;
    }
    constexpr int kEnd = std::char_traits<char>::eof();
    std::streambuf* buf = in.rdbuf();
    int c = buf->sgetc();
    while (c != kEnd && space(c)) c = buf->snextc();
    if (c == kEnd) {
        in.setstate(std::ios::eofbit | std::ios::failbit);  // the word is left as it was
        return false;
    }
    word.clear();
    for (; c != kEnd && !space(c); c = buf->snextc()) word.push_back(static_cast<char>(c));
    if (c == kEnd) in.setstate(std::ios::eofbit);
    return true;
}

bool seek_keyword(std::istream& in, const std::string& keyword) {
    const std::string wanted = upper_copy(keyword);
    std::string word;
    std::vector<std::string> tokens;
    while (read_word(in, word)) {
        if (split_tokens(word, tokens, kValueDelims) == 0) continue;
        to_upper(tokens[0]);
        if (tokens[0] == "#") {
            in.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
            continue;
        }
        if (tokens[0] == wanted) return true;
    }
    return false;
}

int leading_int(const std::string& token) {
    std::size_t i = 0;
    bool negative = false;
    if (i < token.size() && (token[i] == '+' || token[i] == '-')) negative = token[i++] == '-';
    long long value = 0;
    for (; i < token.size() && token[i] >= '0' && token[i] <= '9'; ++i) {
        value = value * 10 + (token[i] - '0');
        if (value > static_cast<long long>(INT_MAX) + 1) value = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative) value = -value;
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

bool has_leading_number(const std::string& token) { return number_prefix(token) > 0; }

bool is_number(const std::string& token) { return !token.empty() && number_prefix(token) == token.size(); }

bool all_digits(const std::string& token) {
    return !token.empty() &&
           std::all_of(token.begin(), token.end(), [](unsigned char ch) { return ch >= '0' && ch <= '9'; });
}

double leading_double(const std::string& token) {
    const std::size_t len = number_prefix(token);
    if (len == 0) return 0.0;
    // from_chars rounds as strtod does, several times faster; it takes no plus sign and
    // leaves to strtod the numbers beyond a double's range (infinity, or zero).
    const char* first = token.data() + (token[0] == '+' ? 1 : 0);
    const char* last = token.data() + len;
    double value = 0.0;
    const auto [end, ec] = std::from_chars(first, last, value);
    if (ec == std::errc() && end == last) return value;
    return std::strtod(token.substr(0, len).c_str(), nullptr);
}

std::vector<std::string> rest_of_line_tokens(std::istream& in) {
    std::string line;
    std::getline(in, line);
    std::vector<std::string> tokens;
    split_tokens(line, tokens, kValueDelims);
    return tokens;
}
