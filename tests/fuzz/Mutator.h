#pragma once
// Mutations of input texts for the input fuzz test. Everything is drawn from one small
// generator with a fixed algorithm, so a mutant is made again from the seed, the case
// and its number alone, on any machine.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class FuzzRandom {
public:
    explicit FuzzRandom(std::uint64_t seed) : _state(seed) {}
    std::uint64_t next();                 // splitmix64
    std::size_t below(std::size_t n);     // 0 .. n-1; 0 when n is 0
    bool chance(unsigned percent) { return below(100) < percent; }
    template <class T>
    const T& pick(const std::vector<T>& v) { return v[below(v.size())]; }

private:
    std::uint64_t _state;
};

// A mixed seed for mutant `index` of a run with `seed`.
std::uint64_t mutant_seed(std::uint64_t seed, std::uint64_t index);

// Lines of a text (without their line ends) and where each begins.
struct TextLine {
    std::size_t begin = 0, end = 0;  // [begin, end) in the text, the line end excluded
};
std::vector<TextLine> lines_of(const std::string& text);

// Tokens of a line: runs of characters other than blanks, ';' and ','.
std::vector<TextLine> tokens_in(const std::string& text, const TextLine& line);

// One random edit of any kind: bytes, tokens, lines, a cut. Returns what it did, for the
// failure report.
std::string mutate_randomly(std::string& text, FuzzRandom& rng);

// One edit that keeps the file's layout and changes its data: a value replaced by another
// of its line, by an edge number or by a missing mark, a row's values copied from another
// row or made constant or missing, a column made constant or missing. Mutants of such
// edits pass the readers more often and take odd data to the analysis (monomorphic,
// collinear and untyped markers, constant, extreme or unobserved traits). Returns what
// it did.
std::string mutate_values(std::string& text, FuzzRandom& rng);

// A part of a file where edits of a known kind must be refused.
struct Section {
    std::function<bool(const std::string& line)> begins;  // the first line that matches
    std::size_t skip = 0;                                 // lines from that one to the first of the section
    std::function<bool(const std::string& line)> ends;    // the first later line that matches (none: the file's end)
};

// Edits every reader must refuse.
enum class Refusal {
    bad_value,       // a value token replaced by a text that is no usable number ("abc", "NaN", "1e400")
    copied_row,      // a named row copied over the next one: a name given twice
    huge_count,      // a header count replaced by one the file cannot hold
    extra_token,     // a token added at the end of a row
};

struct RefusalRule {
    Refusal kind;
    Section section;
    std::size_t first_column = 0;  // bad_value: the first token of a line that is a value
    std::size_t line_tokens = 0;   // bad_value: only lines with this many tokens (0: any)
    std::size_t min_tokens = 0;    // bad_value: only lines with at least this many tokens
    std::size_t count_token = 1;   // huge_count: the token of the section's first line
};

// Applies a rule at a random place; false when the text offers no place for it.
bool apply_refusal(std::string& text, const RefusalRule& rule, FuzzRandom& rng, std::string& what);

// Line predicates for sections.
std::function<bool(const std::string&)> starts_with(std::string prefix);   // after leading blanks, any case
std::function<bool(const std::string&)> trimmed_is(std::string text);      // the whole line without blanks

// Whether a token is written as a decimal number.
bool is_decimal(const std::string& token);
