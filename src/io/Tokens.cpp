/*
 * Cuts streams and strings into words and tokens and reads the numbers they begin with. Two kinds
 * of separator are in use: read_word and seek_words end a word at white space, while split_tokens
 * ends a token at one of the caller's delimiters or at a byte outside the token alphabet;
 * seek_keyword applies the second to each word of the first. leading_double, has_leading_number
 * and is_number share number_prefix, so the tests and the value agree on where a number ends.
 */
#include "io/Tokens.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <climits>
#include <cstdint>
#include <cstring>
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
    // An exponent is taken only when it has digits of its own: "1e-3" gives 4, "12e" gives 2 and
    // "5kg" gives 1. Digits on either side of the point count, so "-.5" gives 3; a lone sign or
    // point gives 0.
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
    // This return comes before the clearing, so starts is left unchanged as well; a text of
    // delimiters only also returns 0 but empties both lists.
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
    // key_of cuts at the first '=' and this at the last, so "A=B=C" gives the key "A" and the
    // value "C", and "B" is in neither.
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
    // The white space that ends the word is looked at but not taken; rest_of_line_tokens and the
    // "#" skip in seek_keyword need that line end to be still unread, or they would run on into
    // the next line.
    for (; c != kEnd && !space(c); c = buf->snextc()) word.push_back(static_cast<char>(c));
    if (c == kEnd) in.setstate(std::ios::eofbit);
    return true;
}

std::size_t seek_words(std::istream& in, const std::vector<std::string>& keywords, std::size_t chunk) {
    const auto space = [](unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    const std::size_t none = keywords.size();
    std::vector<std::string> wanted;
    for (const auto& k : keywords) wanted.push_back(upper_copy(k));
    const bool plain = std::all_of(wanted.begin(), wanted.end(), [&](const std::string& w) {
        return !w.empty() && std::none_of(w.begin(), w.end(), [&](char c) { return space(static_cast<unsigned char>(c)); });
    });
    // The chunk search needs a place to return to and keywords that are single words. Otherwise
    // words are read one by one, and a keyword that is empty or holds white space never matches,
    // since read_word gives no such word.
    const std::streamoff start = in.good() ? std::streamoff(in.tellg()) : std::streamoff(-1);
    if (start < 0 || !plain || wanted.empty() || chunk == 0) {
        std::string word;
        while (read_word(in, word)) {
            const auto at = std::find(wanted.begin(), wanted.end(), upper_copy(word));
            if (at != wanted.end()) return static_cast<std::size_t>(at - wanted.begin());
        }
        return none;
    }
    // The first characters a keyword's word can begin with, in both cases of a letter.
    std::string firsts;
    std::size_t longest = 0;
    for (const auto& w : wanted) {
        const char c = w[0];
        for (char f : {c, c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c})
            if (firsts.find(f) == std::string::npos) firsts += f;
        longest = std::max(longest, w.size());
    }
    std::streambuf* buf = in.rdbuf();
    std::string text;  // the bytes not yet searched
    auto text_at = static_cast<std::uint64_t>(start);
    bool after_space = true;  // the byte before text ends a word (or is none)
    std::vector<std::size_t> next(firsts.size());
    // Each round adds up to chunk bytes behind those left undecided. With a longest keyword of 5
    // and 12 bytes in text, limit is 7: places 0 to 6 are decided and the last 5 bytes stay for
    // the next round. A short read is not taken as the end; a read of 0 bytes is, and that last
    // round searches all that is left.
    for (bool end = false; !end;) {
        const std::size_t old = text.size();
        text.resize(old + chunk);
        const auto got = static_cast<std::size_t>(
            std::max<std::streamsize>(buf->sgetn(text.data() + old, static_cast<std::streamsize>(chunk)), 0));
        text.resize(old + got);
        end = got == 0;
        // A word at p is decided once the byte after the longest keyword from p is read.
        const std::size_t limit = end ? text.size() : text.size() < longest ? 0 : text.size() - longest;
        // The next place of each first character at or after p (limit: none).
        const auto find = [&](std::size_t k, std::size_t p) {
            const void* h = std::memchr(text.data() + p, firsts[k], limit - p);
            return h ? static_cast<std::size_t>(static_cast<const char*>(h) - text.data()) : limit;
        };
        for (std::size_t k = 0; k < firsts.size(); ++k) next[k] = find(k, 0);
        for (std::size_t p = 0; p < limit; ++p) {
            // A place is looked up again only once p has passed it, so a character whose next
            // place lies far ahead costs no new memchr.
            for (std::size_t k = 0; k < firsts.size(); ++k)
                if (next[k] < p) next[k] = find(k, p);
            p = *std::min_element(next.begin(), next.end());
            if (p >= limit) break;
            // A first character inside a word starts no word: with the keyword "END", the "E" of
            // "BEND" is passed over.
            if (!(p == 0 ? after_space : space(static_cast<unsigned char>(text[p - 1])))) continue;
            for (std::size_t w = 0; w < wanted.size(); ++w) {
                const std::size_t n = wanted[w].size();
                if (p + n > text.size() || upper_copy(text.substr(p, n)) != wanted[w]) continue;
                // The word must end here too, so "END" is not found in "ENDING". A match with no
                // byte after it can occur only in the last round.
                if (p + n < text.size() && !space(static_cast<unsigned char>(text[p + n]))) continue;
                // The buffer has been read past the match, so the stream is put back to the byte
                // right after the word, where read_word would have left it.
                in.clear();
                in.seekg(static_cast<std::streamoff>(text_at + p + n));
                if (p + n == text.size()) in.setstate(std::ios::eofbit);  // the word ends the stream
                return w;
            }
        }
        // Noted before the erase, because the byte before the next text decides whether a word can
        // begin at its place 0. With limit 0 nothing is erased and the old answer still holds.
        if (limit > 0) after_space = space(static_cast<unsigned char>(text[limit - 1]));
        text.erase(0, limit);
        text_at += limit;
    }
    in.setstate(std::ios::eofbit | std::ios::failbit);
    return none;
}

bool seek_word(std::istream& in, const std::string& keyword, std::size_t chunk) {
    return seek_words(in, {keyword}, chunk) == 0;
}

bool seek_keyword(std::istream& in, const std::string& keyword) {
    const std::string wanted = upper_copy(keyword);
    std::string word;
    std::vector<std::string> tokens;
    while (read_word(in, word)) {
        // A word made only of delimiters, such as ";", has no tokens[0] to look at.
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
        // The cap is one above INT_MAX, so "-2147483648" still comes out exact, and holding value
        // there keeps the multiplication by 10 far within long long however many digits follow.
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
    // "1e999" comes here and gives infinity, which is why is_trait_number refuses it although
    // is_number accepts it.
    return std::strtod(token.substr(0, len).c_str(), nullptr);
}

std::vector<std::string> rest_of_line_tokens(std::istream& in) {
    std::string line;
    std::getline(in, line);
    std::vector<std::string> tokens;
    split_tokens(line, tokens, kValueDelims);
    return tokens;
}
