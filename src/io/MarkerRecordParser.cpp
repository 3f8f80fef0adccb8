/*
 * Turns record text into symbols and counts by looking up each byte in a table of classes built
 * once from the known symbols. start only peeks at how a record opens, while parse walks all of
 * its text. Both are const and keep their state in locals and the caller's arguments.
 */
#include "io/MarkerRecordParser.h"

#include <algorithm>

#include "io/Tokens.h"

MarkerRecordParser::MarkerRecordParser(const std::array<bool, 256>& known, MarkerBodyFile file)
    : _data_file(file == MarkerBodyFile::data_file),
      _record_end(_data_file ? ';' : '\n'),
      _classes(byte_classes(known)),
      _blocks(known_tokens(_classes)) {}

MarkerRecordParser::ByteClasses MarkerRecordParser::byte_classes(const std::array<bool, 256>& known) {
    const std::array<bool, 256> token_char = token_characters(kValueDelims);
    ByteClasses classes{};
    for (int c = 0; c < 256; ++c)
        classes[c] = token_char[c] ? (known[c] ? kKnown : kUnknown) : c == '\n' ? kLineFeed : kDelimiter;
    return classes;
}

// Taken from the classes rather than from known, because known may be true for every byte,
// delimiters included.
std::array<bool, 256> MarkerRecordParser::known_tokens(const ByteClasses& classes) {
    std::array<bool, 256> symbols{};
    for (int c = 0; c < 256; ++c) symbols[c] = classes[c] == kKnown;
    return symbols;
}

// For the text "m1 A B\nH", first becomes "m1", out gets A, B and H, count is 4, newlines 1 and
// lead 0. A blank record leaves first as it was and gives a count of 0.
void MarkerRecordParser::parse(const unsigned char* p, std::size_t len, char* out, std::size_t cap,
                               std::string& first, MarkerRecord& r) const {
    const ByteClasses& classes = _classes;
    std::size_t i = 0, count = 0, symbols = 0, newlines = 0, lead = 0;
    unsigned unknown = 0;
    while (i < len) {
        if (!(classes[p[i]] & kToken)) {
            if (classes[p[i]] == kLineFeed) {
                ++newlines;
                if (count == 0) ++lead;
            }
            ++i;
            continue;
        }
        if (count > 0) {
            // The common run: one-character tokens, each followed by one delimiter that
            // ends no line; sixteen at a time while they are known symbols.
            for (;;) {
                if (_blocks.enabled())
                    while (i + 32 <= len && symbols + 16 <= cap && _blocks.take(p + i, out + symbols)) {
                        i += 32;
                        symbols += 16;
                        count += 16;
                    }
                const std::size_t stop = std::min(len, i + 32);
                std::size_t j = i;
                for (; j + 1 < stop; j += 2) {
                    const unsigned here = classes[p[j]];
                    // A longer token or a line feed stops the run here, so that the outer loop can
                    // skip the token's remaining characters or count the line.
                    if (!(here & kToken) || classes[p[j + 1]] != kDelimiter) break;
                    if (symbols < cap) out[symbols] = static_cast<char>(p[j]);
                    ++symbols;
                    unknown |= here;
                    ++count;
                }
                // A full 32 bytes taken singly, perhaps for one unknown symbol, leads back to the
                // blocks; any earlier stop leaves the run.
                const bool all = j == i + 32;
                i = j;
                if (!all) break;
            }
            if (i >= len || !(classes[p[i]] & kToken)) continue;
        }
        const std::size_t start = i++;
        while (i < len && (classes[p[i]] & kToken)) ++i;
        if (count++ == 0) {
            first.assign(reinterpret_cast<const char*>(p) + start, i - start);
        } else {
            // Symbols past cap are dropped but still counted, so a record with too many shows in
            // r.count.
            if (symbols < cap) out[symbols] = static_cast<char>(p[start]);
            ++symbols;
            unknown |= classes[p[start]];
        }
    }
    r.unknown = (unknown & kUnknown) != 0;
    r.count = count;
    r.newlines = newlines;
    r.lead = lead;
}

MarkerRecordParser::Start MarkerRecordParser::start(ByteCursor& bytes, std::uint64_t x) const {
    Start s;
    for (;; ++x) {
        const int c = bytes.at(x);
        // The record ended before any token, so it stays blank, with the line feeds met so far in
        // lead.
        if (c < 0 || c == static_cast<unsigned char>(_record_end)) return s;
        if (_classes[c] & kToken) break;
        if (c == '\n') ++s.lead;
    }
    s.blank = false;
    if (!_data_file) return s;
    static constexpr char kWord[] = "*MARKEREND*";
    for (std::size_t k = 0; k < sizeof kWord - 1; ++k) {
        int c = bytes.at(x + k);
        if (c >= 'a' && c <= 'z') c -= 'a' - 'A';
        if (c != kWord[k]) return s;
    }
    const int after = bytes.at(x + sizeof kWord - 1);
    // The word must be a whole token: "*MarkerEnd*;" ends the body, "*MarkerEnd*2" does not.
    s.end_word = after < 0 || !(_classes[after] & kToken);
    return s;
}
