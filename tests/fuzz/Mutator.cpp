/*
 * Makes one random edit in a text, drawing its choices from the caller's generator, and hands back
 * a short report of it. The text is first cut into lines and tokens held as byte offsets, not
 * copies, so these lists describe the text only until the first replacement; the edits therefore
 * scan, choose, copy out what they need and change the text last. The value edits fall back to the
 * general ones when they find no fitting place, while the refusal edits report failure instead.
 * The order and number of draws decide the result, so an added draw changes what follows from the
 * same seed.
 */
#include "fuzz/Mutator.h"

#include <algorithm>
#include <cctype>

// The state moves by a fixed step before it is mixed, and the mixing works on a copy, so a zero
// seed is as usable as another. The unsigned arithmetic is meant to wrap.
std::uint64_t FuzzRandom::next() {
    std::uint64_t z = (_state += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

// For n = 0 no number is drawn, so the generator stays where it was. Otherwise the remainder gives
// 0 to n-1, for example 0 to 99 for a percentage.
std::size_t FuzzRandom::below(std::size_t n) { return n == 0 ? 0 : static_cast<std::size_t>(next() % n); }

// Neighbouring indexes start from states one apart, and the mixing in next() spreads them. Each of
// its steps can be undone, so two indexes under the same seed do not give the same result.
std::uint64_t mutant_seed(std::uint64_t seed, std::uint64_t index) {
    FuzzRandom r(seed * 0x100000001b3ULL + index);
    r.next();
    return r.next();
}

namespace {

// The carriage return counts as a blank, so in a text with CR LF line ends it stays out of the
// last token. The newline is absent because lines_of has already cut there.
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }
bool is_separator(char c) { return is_blank(c) || c == ';' || c == ','; }

std::string line_text(const std::string& text, const TextLine& l) { return text.substr(l.begin, l.end - l.begin); }

// Texts that readers meet at their edges: counts at and past the integer limits, number
// forms the option codecs or strtod take, non-finite values, missing marks, keywords of
// every format, separators.
const std::vector<std::string> kTokens = {
    "",      "0",         "-1",          "1",           "2",          "3",         "9",          "00",
    "010",   "x1F",       "0x1F",        "2147483647",  "2147483648", "-2147483648", "4294967295",
    "9223372036854775807", "99999999999999999999", "1e9", "1e154", "1e308", "1e400", "-1e400", "1e-400",
    "NaN",   "nan",       "INF",         "-inf",        "abc",        ".",         "-",          "?",
    "N/A",   ";",         "*",           "#",           "=",          "1.5",       "-0",         "+",
    "e5",    "1e",        "1,5",         "*TraitBegin*", "*TraitEnd*", "*MarkerBegin*", "*MarkerEnd*",
    "*MapBegin*", "*MapEnd*", "#MK",     "#Ind",        "#Mk-Allele", "-e",        "-s",         "-n",
    "-b",    "-c",        "-p",          "-traits",     "*Chromosomes:", "*OrderInfo:", "*Units:", "*MapFunc:",
    "_Population", "_TotalMarker", "_TraitNumber", "_Genotypes", "_Environments", "_Replications",
    "_MarkerNumbers", "_Chromosomes", "_DistanceUnit", "_MapFunction", "yes", "no", "P1=A", "F1=H",
    "A/B",   "AA",        "H",           "B",           "\t",         "\"",        "\\",         "/",
};

// The array is used as single bytes with sizeof as their count, so the zero byte is an ordinary
// entry. The casts are needed because 0xff and 0x80 do not fit a signed char inside braces.
const char kBytes[] = {'\0', '\r', '\n', '\t', ' ', '*', '-', '.', ';', '#', '=', '0', '9', 'x', '"', '\\',
                       '/',  'A',  'B',  'H',  static_cast<char>(0xff), static_cast<char>(0x80)};

// About 4 calls in 100 give one character repeated 1000 or 70000 times, to reach length limits.
// The others take an entry of the table.
std::string token_text(FuzzRandom& rng) {
    if (rng.chance(4)) return std::string(rng.chance(50) ? 70000 : 1000, rng.chance(50) ? 'A' : '9');
    return rng.pick(kTokens);
}

}  // namespace

// A final newline does not open another line: "a\n\n" gives [0,1) and [2,2), and an empty text
// gives no lines. Callers must check for that before choosing one.
std::vector<TextLine> lines_of(const std::string& text) {
    std::vector<TextLine> out;
    std::size_t b = 0;
    while (b < text.size()) {
        const std::size_t e = text.find('\n', b);
        if (e == std::string::npos) {
            out.push_back({b, text.size()});
            break;
        }
        out.push_back({b, e});
        b = e + 1;
    }
    return out;
}

// Offsets count from the start of the whole text, not of the line. Separators in a row make no
// empty token: the line "a;; b" at offset 0 gives [0,1) and [4,5).
std::vector<TextLine> tokens_in(const std::string& text, const TextLine& line) {
    std::vector<TextLine> out;
    std::size_t i = line.begin;
    while (i < line.end) {
        while (i < line.end && is_separator(text[i])) ++i;
        const std::size_t b = i;
        while (i < line.end && !is_separator(text[i])) ++i;
        // After trailing separators the second loop has nothing to take and i equals b, so no
        // empty token is stored.
        if (i > b) out.push_back({b, i});
    }
    return out;
}

bool is_decimal(const std::string& s) {
    std::size_t i = 0, digits = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, ++digits;
    }
    // Digits on both sides of the point share one count, so "5." and ".5" pass while "." and "-"
    // fail.
    if (digits == 0) return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        const std::size_t b = i;
        while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i;
        // An exponent mark needs digits after it, so "1e" and "1e+" are refused.
        if (i == b) return false;
    }
    // The whole token must be used up: "1.2.3" stops at its second point and is no decimal.
    return i == s.size();
}

// The cases that find no usable line, token or number break out of the switch and end at the blank
// insertion below, so the caller gets a report in those cases too.
std::string mutate_randomly(std::string& text, FuzzRandom& rng) {
    const auto lines = lines_of(text);
    // The position may be one past the last byte, which lets an insertion append to the text. It
    // also works for an empty text, where it is 0.
    const std::size_t pos = rng.below(text.size() + 1);
    switch (rng.below(11)) {
        case 0:
            if (pos < text.size()) text[pos] = static_cast<char>(text[pos] ^ (1 << rng.below(8)));
            return "flip a bit at byte " + std::to_string(pos);
        case 1: {
            const char c = kBytes[rng.below(sizeof kBytes)];
            text.insert(pos, 1, c);
            return "insert byte " + std::to_string(static_cast<unsigned char>(c)) + " at " + std::to_string(pos);
        }
        case 2: {
            const std::size_t n = 1 + rng.below(16);
            text.erase(std::min(pos, text.size()), n);
            return "delete " + std::to_string(n) + " bytes at " + std::to_string(pos);
        }
        case 3: {
            const std::size_t from = rng.below(text.size() + 1), n = 1 + rng.below(64);
            // The chunk is a copy, so inserting it cannot disturb its source. It may be shorter
            // than n near the end of the text, which is why the report gives its real size.
            const std::string chunk = text.substr(std::min(from, text.size()), n);
            text.insert(pos, chunk);
            return "copy " + std::to_string(chunk.size()) + " bytes from " + std::to_string(from) + " to " +
                   std::to_string(pos);
        }
        // Two case numbers share this edit, which makes it twice as likely as the others.
        case 4:
        case 5: {  // a token replaced by an edge text or by another token of the file
            if (lines.empty()) break;
            const TextLine& l = lines[rng.below(lines.size())];
            const auto tokens = tokens_in(text, l);
            if (tokens.empty()) break;
            const TextLine& t = tokens[rng.below(tokens.size())];
            std::string by = token_text(rng);
            // In a quarter of the calls a token from a random line takes the place of the edge
            // text. If that line has no tokens, the edge text stays.
            if (rng.chance(25)) {
                const TextLine& o = lines[rng.below(lines.size())];
                const auto others = tokens_in(text, o);
                if (!others.empty()) by = line_text(text, others[rng.below(others.size())]);
            }
            // The old token is copied before the replacement, since its offsets point at the new
            // text afterwards. The report keeps 40 characters of each side because a replacement
            // can be 70000 long.
            const std::string was = line_text(text, t);
            text.replace(t.begin, t.end - t.begin, by);
            return "replace token \"" + was.substr(0, 40) + "\" at " + std::to_string(t.begin) + " by \"" +
                   by.substr(0, 40) + "\"";
        }
        case 6: {
            if (lines.empty()) break;
            const std::size_t k = rng.below(lines.size());
            const std::size_t e = std::min(lines[k].end + 1, text.size());
            text.erase(lines[k].begin, e - lines[k].begin);
            return "delete line " + std::to_string(k + 1);
        }
        case 7: {
            if (lines.empty()) break;
            const std::size_t k = rng.below(lines.size());
            const std::string copy = line_text(text, lines[k]) + "\n";
            const std::size_t at = std::min(lines[k].end + 1, text.size());
            text.insert(at, copy);
            return "repeat line " + std::to_string(k + 1);
        }
        case 8: {
            if (lines.size() < 2) break;
            const std::size_t a = rng.below(lines.size()), b = rng.below(lines.size());
            const std::string ta = line_text(text, lines[a]), tb = line_text(text, lines[b]);
            // A line swapped with itself would change nothing, so this falls through to the blank
            // insertion.
            if (a == b) break;
            const std::size_t first = std::min(a, b), second = std::max(a, b);
            const std::string& t1 = first == a ? tb : ta;  // the text that goes to the first place
            const std::string& t2 = first == a ? ta : tb;
            // The later line is replaced first. The two texts may differ in length, and replacing
            // the earlier one first would shift the offsets of the later.
            text.replace(lines[second].begin, lines[second].end - lines[second].begin, t2);
            text.replace(lines[first].begin, lines[first].end - lines[first].begin, t1);
            return "swap lines " + std::to_string(a + 1) + " and " + std::to_string(b + 1);
        }
        case 9:
            text.resize(pos);
            return "cut at byte " + std::to_string(pos);
        case 10: {  // a number scaled to an edge
            // Numbers are gathered from the whole text before one is drawn, so each has the same
            // chance whatever line it stands on.
            std::vector<TextLine> numbers;
            for (const auto& l : lines)
                for (const auto& t : tokens_in(text, l))
                    if (is_decimal(line_text(text, t))) numbers.push_back(t);
            if (numbers.empty()) break;
            const TextLine& t = numbers[rng.below(numbers.size())];
            static const std::vector<std::string> edges = {"0", "-1", "-0", "2147483647", "2147483648", "-2147483648",
                                                           "1e308", "1e-308", "1e154", "100000000", "65536"};
            const std::string by = rng.pick(edges);
            const std::string was = line_text(text, t);
            text.replace(t.begin, t.end - t.begin, by);
            return "number \"" + was + "\" at " + std::to_string(t.begin) + " to " + by;
        }
    }
    text.insert(pos, 1, ' ');
    return "insert a blank at " + std::to_string(pos);
}

std::string mutate_values(std::string& text, FuzzRandom& rng) {
    const auto lines = lines_of(text);
    // rows: lines with a name and at least one value, not a header line ("#MK ...",
    // "_TotalMarker ...")
    std::vector<std::size_t> rows;
    // Token lists are indexed by line number, also for lines that are not rows, so an entry of
    // rows serves both this table and the reports.
    std::vector<std::vector<TextLine>> tokens(lines.size());
    for (std::size_t k = 0; k < lines.size(); ++k) {
        tokens[k] = tokens_in(text, lines[k]);
        if (tokens[k].size() >= 2 && text[tokens[k][0].begin] != '#' && text[tokens[k][0].begin] != '_')
            rows.push_back(k);
    }
    // pick must not be given an empty list, so a text without rows goes to the general edits here.
    if (rows.empty()) return mutate_randomly(text, rng);
    const std::size_t k = rng.pick(rows);
    const auto& row = tokens[k];
    // Token 0 is the row's name and is left out. With 4 tokens the draw gives columns 1 to 3,
    // reported as tokens 2 to 4; rows have at least 2 tokens, so there is a column to draw.
    const std::size_t column = 1 + rng.below(row.size() - 1);
    const TextLine& t = row[column];
    const std::string where = "line " + std::to_string(k + 1) + " token " + std::to_string(column + 1);
    // the missing marks of the layouts: native and MapMaker genotypes and traits, QTL
    // Cartographer genotypes
    static const std::vector<std::string> missing = {".", "-", "-1"};
    switch (rng.below(8)) {
        case 0:
        case 1: {  // a value of the row replaced by another of the row
            const std::string by = line_text(text, row[1 + rng.below(row.size() - 1)]);
            text.replace(t.begin, t.end - t.begin, by);
            return where + " set to \"" + by.substr(0, 40) + "\" of its row";
        }
        case 2: {  // a number at an edge a reader takes
            // A token that is not a number leaves the switch, and the general edits take over at
            // the end.
            if (!is_decimal(line_text(text, t))) break;
            static const std::vector<std::string> edges = {"0", "-0", "1e-300", "1e300", "-1e300", "123456789", "1e-6"};
            const std::string by = rng.pick(edges);
            text.replace(t.begin, t.end - t.begin, by);
            return where + " set to " + by;
        }
        case 3: {  // the row's values copied from another row of as many tokens
            std::vector<std::size_t> like;
            for (std::size_t j : rows)
                if (j != k && tokens[j].size() == row.size()) like.push_back(j);
            if (like.empty()) break;
            const std::size_t j = rng.pick(like);
            // The span runs from the second token to the end of the last, so the separators
            // between the values come along and the name stays. It is copied out before the target
            // row changes.
            const std::string values = text.substr(tokens[j][1].begin, tokens[j].back().end - tokens[j][1].begin);
            text.replace(row[1].begin, row.back().end - row[1].begin, values);
            return "values of line " + std::to_string(k + 1) + " copied from line " + std::to_string(j + 1);
        }
        case 4: {  // the row's values made one, or missing
            const std::string value = rng.chance(30) ? rng.pick(missing) : line_text(text, t);
            // Columns are replaced from the last to the first, so a change of length does not move
            // the tokens still to be done. With 4 tokens c takes 3, 2, 1 and stops before the
            // name.
            for (std::size_t c = row.size(); c-- > 1;) text.replace(row[c].begin, row[c].end - row[c].begin, value);
            return "values of line " + std::to_string(k + 1) + " set to \"" + value.substr(0, 40) + "\"";
        }
        case 5: {  // the column made one, or missing, in every row of as many tokens
            const std::string value = rng.chance(30) ? rng.pick(missing) : line_text(text, t);
            // Rows were collected in ascending order, so walking them backwards edits the end of
            // the text first and keeps the offsets of earlier rows valid. The equal token count
            // also guarantees that the column exists in the row.
            for (auto j = rows.rbegin(); j != rows.rend(); ++j)
                if (tokens[*j].size() == row.size()) {
                    const TextLine& u = tokens[*j][column];
                    text.replace(u.begin, u.end - u.begin, value);
                }
            return "token " + std::to_string(column + 1) + " of every row like line " + std::to_string(k + 1) +
                   " set to \"" + value.substr(0, 40) + "\"";
        }
        case 6:
        case 7: {  // a value missing
            const std::string by = rng.pick(missing);
            text.replace(t.begin, t.end - t.begin, by);
            return where + " set to \"" + by + "\"";
        }
    }
    return mutate_randomly(text, rng);
}

std::function<bool(const std::string&)> starts_with(std::string prefix) {
    // The closure owns its prefix, so the predicate can outlive the argument it was made from.
    // What follows the prefix is ignored: "#mk" also accepts a line that begins with "#Mk-Allele".
    return [prefix = std::move(prefix)](const std::string& line) {
        std::size_t i = 0;
        while (i < line.size() && is_blank(line[i])) ++i;
        // i cannot pass the line's size, so the unsigned subtraction does not wrap, and the check
        // keeps the index i + k below inside the line.
        if (line.size() - i < prefix.size()) return false;
        for (std::size_t k = 0; k < prefix.size(); ++k)
            if (std::toupper(static_cast<unsigned char>(line[i + k])) != std::toupper(static_cast<unsigned char>(prefix[k])))
                return false;
        return true;
    };
}

std::function<bool(const std::string&)> trimmed_is(std::string text) {
    return [text = std::move(text)](const std::string& line) {
        std::size_t b = 0, e = line.size();
        while (b < e && is_blank(line[b])) ++b;
        while (e > b && is_blank(line[e - 1])) --e;
        // Unlike starts_with, this compares case and the full remaining text. Blanks inside the
        // line count, and so does a closing ';', since only blanks are trimmed at the ends.
        return line.compare(b, e - b, text) == 0;
    };
}

namespace {

// The lines of the rule's section ([first, last) as line numbers from 0).
bool section_lines(const std::string& text, const std::vector<TextLine>& lines, const Section& s, std::size_t& first,
                   std::size_t& last) {
    std::size_t b = 0;
    while (b < lines.size() && !s.begins(line_text(text, lines[b]))) ++b;
    if (b == lines.size()) return false;
    // The skip may lead past the last line. The loop below then does not run and the result is
    // false, so callers use first and last only after a true result.
    first = b + s.skip;
    last = first;
    while (last < lines.size() && !(s.ends && s.ends(line_text(text, lines[last])))) ++last;
    return first < last;
}

const std::vector<std::string> kBadValues = {"abc", "NaN", "nan", "INF", "-inf", "1e400", "-1e999", "1.2.3", "x1F"};

}  // namespace

// The false results come before any draw or change, so text, what and the generator are then as
// they were. On success what is filled before the edit, while the offsets still point at the old
// text.
bool apply_refusal(std::string& text, const RefusalRule& rule, FuzzRandom& rng, std::string& what) {
    const auto lines = lines_of(text);
    std::size_t first = 0, last = 0;
    if (!section_lines(text, lines, rule.section, first, last)) return false;
    switch (rule.kind) {
        case Refusal::bad_value: {
            std::vector<TextLine> values;
            for (std::size_t k = first; k < last; ++k) {
                const auto tokens = tokens_in(text, lines[k]);
                if (rule.line_tokens != 0 && tokens.size() != rule.line_tokens) continue;
                if (tokens.size() < rule.min_tokens) continue;
                // Tokens before first_column are passed over, and so are those that are not
                // numbers. With first_column 1, the row "m1 0.5 A 2" offers 0.5 and 2.
                for (std::size_t j = rule.first_column; j < tokens.size(); ++j)
                    if (is_decimal(line_text(text, tokens[j]))) values.push_back(tokens[j]);
            }
            if (values.empty()) return false;
            const TextLine& t = values[rng.below(values.size())];
            const std::string by = rng.pick(kBadValues);
            what = "value \"" + line_text(text, t) + "\" at byte " + std::to_string(t.begin) + " replaced by \"" +
                   by + "\"";
            text.replace(t.begin, t.end - t.begin, by);
            return true;
        }
        case Refusal::copied_row: {
            // pairs of neighbouring rows that both begin with a name
            std::vector<std::size_t> rows;
            // Both lines of a pair must lie inside the section, so a section of one line offers
            // none.
            for (std::size_t k = first; k + 1 < last; ++k) {
                const std::string a = line_text(text, lines[k]), b = line_text(text, lines[k + 1]);
                // A line that starts with a blank or separator is not taken as a named row, even
                // if it holds tokens.
                if (!a.empty() && !b.empty() && !is_separator(a[0]) && !is_separator(b[0]) &&
                    tokens_in(text, lines[k]).size() > 1)
                    rows.push_back(k);
            }
            if (rows.empty()) return false;
            const std::size_t k = rows[rng.below(rows.size())];
            what = "line " + std::to_string(k + 1) + " copied over line " + std::to_string(k + 2);
            // The line end is outside the replaced range, so the number of lines stays the same.
            text.replace(lines[k + 1].begin, lines[k + 1].end - lines[k + 1].begin, line_text(text, lines[k]));
            return true;
        }
        case Refusal::huge_count: {
            // section_lines returned true, so first is a valid line. The count is looked for there
            // alone, not further down the section.
            const auto tokens = tokens_in(text, lines[first]);
            if (tokens.size() <= rule.count_token) return false;
            const TextLine& t = tokens[rule.count_token];
            const std::string by = rng.chance(50) ? "2147483647" : "1000000000";
            what = "count \"" + line_text(text, t) + "\" on line " + std::to_string(first + 1) + " set to " + by;
            text.replace(t.begin, t.end - t.begin, by);
            return true;
        }
        case Refusal::extra_token: {
            std::vector<std::size_t> rows;
            for (std::size_t k = first; k < last; ++k)
                if (tokens_in(text, lines[k]).size() > 1) rows.push_back(k);
            if (rows.empty()) return false;
            const std::size_t k = rows[rng.below(rows.size())];
            // after the row's last token (before a closing ';', which ends the row)
            const auto tokens = tokens_in(text, lines[k]);
            // The insertion point is the end of the last token, so trailing blanks, a carriage
            // return or a ';' stay behind the new token: "a 1;" becomes "a 1\t7;". The tab in the
            // inserted text keeps it apart from the old token.
            std::size_t at = tokens.back().end;
            const std::string by = rng.chance(50) ? "\t7" : "\tA";
            what = "token \"" + by.substr(1) + "\" added to line " + std::to_string(k + 1);
            text.insert(at, by);
            return true;
        }
    }
    return false;
}
