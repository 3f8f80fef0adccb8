#pragma once
// The few text functions every input reader cuts its files with: a token splitter
// with a delimiter set, the key and value of KEY=VALUE items, upper-casing, a
// case-insensitive name lookup and a keyword search on a stream. None keeps state.

#include <array>
#include <cstddef>
#include <istream>
#include <string>
#include <vector>

// The delimiter set of keyword values and records: blank, comma, tab, semicolon, line feed.
inline constexpr const char* kValueDelims = " ,\t;\n";

// Splits text into the maximal runs of token characters that are not in delims.
// Token characters are printable ASCII, tab, line feed and every byte of 128 or
// more (so UTF-8 and Latin-1 names stay whole); carriage returns and other control
// characters always separate. An empty text returns 0 and leaves out unchanged;
// otherwise out is replaced and the number of tokens returned.
// With starts, the offset in text of each token's first character is put there too.
int split_tokens(const std::string& text, std::vector<std::string>& out, const std::string& delims,
                 std::vector<std::size_t>* starts = nullptr);
// The token characters of split_tokens with the given delimiters, by byte value.
std::array<bool, 256> token_characters(const std::string& delims);

// The text before the first '=' (empty without one).
std::string key_of(const std::string& text);
// The text after the last '=' (empty without one).
std::string value_of(const std::string& text);

// Upper-cases the letters a to z in place; every other byte keeps its value.
void to_upper(std::string& text);
std::string upper_copy(std::string text);

// Position of the first entry equal to name regardless of the case of a to z,
// or names.size() when there is none.
std::size_t find_name(const std::vector<std::string>& names, const std::string& name);

// Reads the next word as in >> word does (words end at white space; the stream's
// state after it as after >>), straight from the stream's buffer: several times faster
// over a whole file.
bool read_word(std::istream& in, std::string& word);

// Moves past the first word equal to one of keywords (case of a to z ignored), as reading
// words with read_word and comparing them would (the stream's place and state after it as
// after that reading), and gives that keyword's index; at the end of the stream:
// keywords.size(). The text is searched a chunk at a time for the keywords' first
// characters; a stream that cannot tell its place is read word by word.
std::size_t seek_words(std::istream& in, const std::vector<std::string>& keywords,
                       std::size_t chunk = std::size_t{1} << 16);
// The same for one keyword: whether it was found.
bool seek_word(std::istream& in, const std::string& keyword, std::size_t chunk = std::size_t{1} << 16);

// Reads words until one whose first token equals keyword (case of a to z ignored);
// the stream then stands right after that word. A word "#" skips the rest of its
// line. Returns false at the end of the stream.
bool seek_keyword(std::istream& in, const std::string& keyword);

// The leading decimal integer of a token: an optional sign, then digits; 0 when
// the token does not begin with a number. Values beyond int saturate.
int leading_int(const std::string& token);
// The leading decimal floating-point number of a token; 0 when it has none.
double leading_double(const std::string& token);
// True when the token begins with a decimal number (what leading_double reads).
bool has_leading_number(const std::string& token);
// True when the whole token is a decimal number: 12, -0.5, 1e-3 (not NA, nan, inf, 5kg).
bool is_number(const std::string& token);
// True when the token is digits only: a count or an index as files write them (not 1e3, 4.5, -1).
bool all_digits(const std::string& token);

// The tokens of the rest of the current line of in, split with kValueDelims:
// the values of a keyword that was just read. A last line without a line end counts.
std::vector<std::string> rest_of_line_tokens(std::istream& in);
