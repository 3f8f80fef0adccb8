#include "io/MarkerBody.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <functional>
#include <future>

#include "io/InputPlace.h"
#include "io/Tokens.h"

namespace {

std::string num(long long v) { return std::to_string(v); }

// Refuses a name given twice (compared without regard to case): names are matched that
// way, and a repeated marker name is most often a line copied over the one it replaced.
// The names are checked in bulk, in their order: a check takes the names given since
// the last one and throws at the first that repeats an earlier name, naming both lines.
class UniqueNames {
public:
    UniqueNames(const std::string& what, const std::string& kind, const std::string& path)
        : _what(what), _kind(kind), _path(path) {}
    // Checks the names up to the count of lines (name i given on lines[i]).
    void check(const std::vector<std::string>& names, const std::vector<std::size_t>& lines) {
        const std::size_t count = lines.size();
        if (count <= _checked) return;
        _key.resize(count);
#pragma omp parallel for schedule(static) if (count - _checked > 4096)
        for (std::size_t i = _checked; i < count; ++i) _key[i] = key(names[i]);
        if (2 * count > _slot.size()) {
            _slot.assign(std::bit_ceil(4 * count), 0);
            for (std::size_t i = 0; i < _checked; ++i) *free_slot(i, names) = i + 1;
        }
        for (std::size_t j = _checked; j < count; ++j) {
            std::size_t* slot = free_slot(j, names);
            if (*slot != 0) {
                const std::size_t i = *slot - 1;
                throw at_place(_what + " \"" + shown_text(names[j]) + "\" is specified more than once in " + _kind + "!",
                               {_path, lines[i], lines[j], names[j]});
            }
            *slot = j + 1;
        }
        _checked = count;
    }

private:
    static char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
    // FNV-1a of the upper-cased name.
    static std::uint64_t key(const std::string& name) {
        std::uint64_t h = 1469598103934665603ull;
        for (char c : name) h = (h ^ static_cast<unsigned char>(upper(c))) * 1099511628211ull;
        return h;
    }
    // The slot of name j's table: the one of an earlier equal name, else the free one.
    std::size_t* free_slot(std::size_t j, const std::vector<std::string>& names) {
        const std::size_t mask = _slot.size() - 1;
        for (std::size_t at = _key[j] & mask;; at = (at + 1) & mask) {
            std::size_t& slot = _slot[at];
            if (slot == 0) return &slot;
            const std::string& a = names[slot - 1];
            const std::string& b = names[j];
            if (_key[slot - 1] == _key[j] && a.size() == b.size() &&
                std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return upper(x) == upper(y); }))
                return &slot;
        }
    }

    std::string _what, _kind, _path;
    std::size_t _checked = 0;
    std::vector<std::uint64_t> _key;  // by name
    std::vector<std::size_t> _slot;   // open addressing: name index + 1, 0 free
};

// One record of the body, parsed on any thread: what the reader needs of a record
// whose counts are right, so that only a faulty record or the header is split again.
struct ParsedRecord {
    std::size_t begin = 0, end = 0;  // its text in the chunk
    std::size_t newlines = 0;        // line feeds in it
    std::size_t lead = 0;            // line feeds before its first token
    std::size_t count = 0;           // its tokens
    std::string first;               // the first token, upper-cased
    kels::UnwrittenBytes symbols;    // the first character of every other token
    bool unknown = false;            // a symbol that is none of the source's
    // Where a taken record's symbols go: its marker's row (individuals as columns) or
    // its individual's column; kNowhere for the header and blank records.
    std::size_t dest = 0;
};

constexpr std::size_t kNowhere = static_cast<std::size_t>(-1);

// The bytes from the stream's place to its end; the largest size when it cannot tell.
std::size_t bytes_left(std::istream& in) {
    const std::istream::pos_type here = in.tellg();
    if (here == std::istream::pos_type(-1)) return static_cast<std::size_t>(-1);
    in.seekg(0, std::ios::end);
    const std::istream::pos_type end = in.tellg();
    in.seekg(here);
    if (end == std::istream::pos_type(-1) || end < here) return static_cast<std::size_t>(-1);
    return static_cast<std::size_t>(end - here);
}

// The class of each byte of the text: a delimiter, the line feed (a delimiter too), a
// character of a token whose symbol is one of the source's, or of one whose is not.
enum : unsigned char { kDelimiter = 0, kKnown = 1, kUnknown = 2, kLineFeed = 4 };
constexpr unsigned char kToken = kKnown | kUnknown;

std::array<unsigned char, 256> byte_classes(const std::array<bool, 256>& token_char,
                                            const std::array<bool, 256>& known) {
    std::array<unsigned char, 256> classes{};
    for (int c = 0; c < 256; ++c)
        classes[c] = token_char[c] ? (known[c] ? kKnown : kUnknown) : c == '\n' ? kLineFeed : kDelimiter;
    return classes;
}

void parse_record(const kels::UnwrittenBytes& text, const std::array<unsigned char, 256>& classes, ParsedRecord& r) {
    r.dest = kNowhere;
    r.first.clear();
    // A token takes a character and a delimiter: room for every symbol at once (the
    // scratch keeps its size from record to record, unwritten).
    if (r.symbols.size() < (r.end - r.begin + 1) / 2) r.symbols.resize((r.end - r.begin + 1) / 2);
    char* out = r.symbols.data();
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t end = r.end;
    std::size_t i = r.begin, count = 0, symbols = 0, newlines = 0, lead = 0;
    unsigned unknown = 0;
    while (i < end) {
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
            // ends no line.
            for (; i + 1 < end; i += 2) {
                const unsigned here = classes[p[i]];
                if (!(here & kToken) || classes[p[i + 1]] != kDelimiter) break;
                out[symbols++] = static_cast<char>(p[i]);
                unknown |= here;
                ++count;
            }
            if (i >= end || !(classes[p[i]] & kToken)) continue;
        }
        const std::size_t start = i++;
        while (i < end && (classes[p[i]] & kToken)) ++i;
        if (count++ == 0) {
            r.first.assign(text.data() + start, i - start);
        } else {
            out[symbols++] = static_cast<char>(p[start]);
            unknown |= classes[p[start]];
        }
    }
    r.unknown = (unknown & kUnknown) != 0;
    r.count = count;
    r.newlines = newlines;
    r.lead = lead;
    to_upper(r.first);
}

}  // namespace

MarkerTable read_marker_body(std::istream& in, int ind_num, int mk_num, MarkerBodyFile file,
                             const MarkerBodySource& source, bool whole_tokens) {
    const bool data_file = file == MarkerBodyFile::data_file;
    const char record_end = data_file ? ';' : '\n';
    const std::string kind = data_file ? "data file" : "genotype file";
    const std::string& path = source.path;

    // The symbols go straight to their place in the table, sized once from the declared
    // counts when the rest of the stream can hold them (each symbol takes a character
    // and a delimiter); when it cannot, the body is bound to end short of its count and
    // nothing is kept, so a wrong count in a header cannot ask for memory the file
    // does not fill.
    MarkerTable table;
    const double declared = static_cast<double>(std::max(mk_num, 0)) * static_cast<double>(std::max(ind_num, 0));
    const bool keep = !whole_tokens && 2.0 * declared <= static_cast<double>(bytes_left(in)) + 1.0;
    if (keep) table.symbols.resize(static_cast<std::size_t>(declared));
    std::array<bool, 256> known;
    known.fill(true);
    if (source.symbols) known = *source.symbols;
    if (keep && source.symbols) table.unknown.assign(static_cast<std::size_t>(std::max(mk_num, 0)), std::max(ind_num, 0));
    std::vector<std::vector<std::string>> by_ind_tokens;  // markers as columns, whole tokens
    bool by_marker = false;  // individuals as columns: one record per marker
    long long records = 0;   // records with tokens, the header included
    bool ended = false;
    UniqueNames markers("Marker", kind, path), individuals("Individual", kind, path);

    std::string text;
    std::vector<std::string> tokens;
    std::vector<std::size_t> starts;
    std::size_t line = source.first_line;  // the line where the next record begins
    std::size_t record_line = line;
    std::size_t end_line = 0;  // the line of "*MarkerEnd*"
    // The line of token k of the record.
    const auto line_of = [&](std::size_t k) {
        return record_line + static_cast<std::size_t>(std::count(text.begin(), text.begin() + starts[k], '\n'));
    };
    // The names given so far are checked before any other fault is reported: in file
    // order a repeated name came first.
    const auto check_names = [&] {
        markers.check(table.mk_names, table.mk_lines);
        individuals.check(table.ind_names, table.ind_lines);
    };
    const auto fail = [&](const std::string& message, std::size_t k, bool with_token) {
        check_names();
        return at_place(message, with_token ? InputPlace{path, line_of(k), 0, tokens[k]} : InputPlace{path, line_of(k)});
    };
    // Keeps the first character of each of the record's split tokens after its name as its
    // symbols, bound for row or column dest.
    const auto keep_tokens = [&](ParsedRecord& parsed, int symbols, long long dest) {
        parsed.symbols.resize(static_cast<std::size_t>(symbols));
        parsed.unknown = false;
        for (int k = 0; k < symbols; ++k) {
            parsed.symbols[k] = tokens[k + 1][0];
            parsed.unknown |= !known[static_cast<unsigned char>(parsed.symbols[k])];
        }
        parsed.dest = static_cast<std::size_t>(dest);
    };
    // Takes one record in file order; false after "*MarkerEnd*". Records whose counts are
    // right take the parsed form; the header and faulty records are split again here.
    const auto take = [&](const kels::UnwrittenBytes& chunk, ParsedRecord& parsed) {
        record_line = line;
        line += data_file ? parsed.newlines : 1;
        if (parsed.count == 0) return true;
        if (data_file && parsed.first == "*MARKEREND*") {
            ended = true;
            end_line = record_line + parsed.lead;
            return false;
        }
        if (records > 0 && !whole_tokens) {
            const long long r = records;  // data record, from 1
            const long long count = static_cast<long long>(parsed.count);
            const std::size_t first_line = record_line + parsed.lead;
            if (by_marker && r <= mk_num && count == ind_num + 1LL) {
                ++records;
                table.mk_names.push_back(parsed.first);
                table.mk_lines.push_back(first_line);
                parsed.dest = static_cast<std::size_t>(r - 1);
                return true;
            }
            if (!by_marker && r <= ind_num && count == mk_num + 1LL) {
                ++records;
                table.ind_names.push_back(parsed.first);
                table.ind_lines.push_back(first_line);
                parsed.dest = static_cast<std::size_t>(r - 1);
                return true;
            }
        }
        text.assign(chunk.data() + parsed.begin, parsed.end - parsed.begin);
        split_tokens(text, tokens, kValueDelims, &starts);
        to_upper(tokens[0]);
        const long long count = static_cast<long long>(tokens.size());
        const std::size_t last = tokens.size() - 1;
        if (records++ == 0) {  // header
            by_marker = tokens[0] == "#MK";
            table.individuals_as_columns = by_marker;
            if (by_marker) {
                if (count < ind_num + 1LL)
                    throw fail(num(ind_num + 1LL - count) + " indiviudal name(s) absent in " + kind + "!", last, false);
                if (count > ind_num + 1LL)
                    throw fail("Please check the " + kind + " again: 1. Whether too many individual names are "
                               "specified in " + kind + "?\n 2. Have you terminated each marker data line with a \";\"?",
                               static_cast<std::size_t>(ind_num) + 1, true);
                table.ind_names.assign(tokens.begin() + 1, tokens.end());
                for (std::size_t k = 1; k < tokens.size(); ++k) table.ind_lines.push_back(line_of(k));
                individuals.check(table.ind_names, table.ind_lines);
            } else {
                if (count < mk_num + 1LL)
                    throw fail(num(mk_num + 1LL - count) + " marker name(s) absent in " + kind + "!", last, false);
                if (count > mk_num + 1LL)
                    throw fail("Please check the " + kind + " again: 1. Whether too many marker names are specified "
                               "in " + kind + "?\n 2. Have you terminated each marker data line with a \";\"? ",
                               static_cast<std::size_t>(mk_num) + 1, true);
                table.mk_names.assign(tokens.begin() + 1, tokens.end());
                for (std::size_t k = 1; k < tokens.size(); ++k) table.mk_lines.push_back(line_of(k));
                markers.check(table.mk_names, table.mk_lines);
            }
            return true;
        }
        const long long r = records - 1;  // data record, from 1
        if (by_marker) {
            table.mk_names.push_back(tokens[0]);
            if (r > mk_num) throw fail("Too many marker data lines specified in " + kind + "!", 0, true);
            if (count < ind_num + 1LL)
                throw fail(num(ind_num + 1LL - count) + " marker data point(s) of marker \"" + shown_text(tokens[0]) +
                               "\" absent in " + kind + "!",
                           last, false);
            if (count > ind_num + 1LL)
                throw fail("Too many marker data points of marker \"" + shown_text(tokens[0]) + "\" absent in " + kind + "!",
                           static_cast<std::size_t>(ind_num) + 1, true);
            table.mk_lines.push_back(line_of(0));
            if (whole_tokens) {
                table.token_rows.emplace_back(tokens.begin() + 1, tokens.end());
                return true;
            }
            keep_tokens(parsed, ind_num, r - 1);
        } else {
            table.ind_names.push_back(tokens[0]);
            if (r > ind_num) throw fail("Too many marker genotype data lines specified in " + kind + "!", 0, true);
            if (count < mk_num + 1LL)
                throw fail(num(mk_num + 1LL - count) + " marker data of the " + num(r) + "th ind. absent in " + kind +
                               "!",
                           last, false);
            if (count > mk_num + 1LL)
                throw fail("Too many marker data of ind. " + shown_text(tokens[0]) + " specified in " + kind + "!",
                           static_cast<std::size_t>(mk_num) + 1, true);
            table.ind_lines.push_back(line_of(0));
            if (whole_tokens) {
                by_ind_tokens.emplace_back(tokens.begin() + 1, tokens.end());
                return true;
            }
            keep_tokens(parsed, mk_num, r - 1);
        }
        return true;
    };

    const std::array<bool, 256> token_char = token_characters(kValueDelims);
    const std::array<unsigned char, 256> classes = byte_classes(token_char, known);
    const std::size_t step = std::max<std::size_t>(source.chunk_bytes, 1);
    // Reads on after the rest kept in buffer, to the end of the stream or step bytes more
    // (the buffer, never written before it is read into, grows only for a record longer
    // than a chunk); true while the stream holds more.
    const auto read_into = [&in](kels::UnwrittenBytes& buffer, std::size_t step) {
        const std::size_t kept = buffer.size();
        const std::size_t want = kept < step ? step - kept : step;
        buffer.resize(kept + want);
        in.read(buffer.data() + kept, static_cast<std::streamsize>(want));
        buffer.resize(kept + static_cast<std::size_t>(in.gcount()));
        return static_cast<bool>(in);
    };
    kels::UnwrittenBytes chunk, ahead;
    std::vector<ParsedRecord> parsed;
    // Puts the symbols of the first taken records of the chunk in their places, on all
    // threads: a marker's row at once, or an individual's symbols down its column (by
    // blocks of markers, whose symbols of neighbouring individuals share cache lines).
    std::vector<std::size_t> placed;
    const auto place = [&](std::size_t taken) {
        if (!keep) return;
        placed.clear();
        for (std::size_t k = 0; k < taken; ++k)
            if (parsed[k].dest != kNowhere) placed.push_back(k);
        const std::size_t n = static_cast<std::size_t>(ind_num), P = placed.size();
        // The rare records with a symbol of no code: each row's first individual with one.
        for (std::size_t p = 0; p < P && !table.unknown.empty(); ++p) {
            const ParsedRecord& r = parsed[placed[p]];
            if (!r.unknown) continue;
            if (by_marker) {
                std::size_t i = 0;
                while (i < n && known[static_cast<unsigned char>(r.symbols[i])]) ++i;
                table.unknown[r.dest] = std::min(table.unknown[r.dest], i);
            } else {
                for (std::size_t k = 0; k < table.unknown.size(); ++k)
                    if (!known[static_cast<unsigned char>(r.symbols[k])])
                        table.unknown[k] = std::min(table.unknown[k], r.dest);
            }
        }
        char* out = table.symbols.data();
        const bool threads = P * (by_marker ? n : static_cast<std::size_t>(mk_num)) > (std::size_t{1} << 18);
        if (by_marker) {
#pragma omp parallel for schedule(static) if (threads)
            for (std::size_t p = 0; p < P; ++p) {
                const ParsedRecord& r = parsed[placed[p]];
                std::memcpy(out + r.dest * n, r.symbols.data(), n);
            }
            return;
        }
        constexpr int kBlock = 64;
#pragma omp parallel for schedule(static) if (threads)
        for (int b = 0; b < (mk_num + kBlock - 1) / kBlock; ++b) {
            const int end = std::min(mk_num, (b + 1) * kBlock);
            for (std::size_t p = 0; p < P; ++p) {
                const ParsedRecord& r = parsed[placed[p]];
                for (int k = b * kBlock; k < end; ++k) out[static_cast<std::size_t>(k) * n + r.dest] = r.symbols[k];
            }
        }
    };
    // A short first step, so that the threads start on the body soon.
    bool more = read_into(chunk, std::max<std::size_t>(step / 8, 1));
    for (;;) {
        // The complete records of the chunk; the rest waits for the next chunk (at the
        // end it is the last record).
        std::size_t records_in = 0, begin = 0;
        for (;;) {
            const void* at = std::memchr(chunk.data() + begin, record_end, chunk.size() - begin);
            const std::size_t stop = at ? static_cast<std::size_t>(static_cast<const char*>(at) - chunk.data())
                                        : chunk.size();
            if (!at && (more || begin == chunk.size())) break;
            if (parsed.size() <= records_in) parsed.resize(records_in + 1);
            parsed[records_in].begin = begin;
            parsed[records_in++].end = stop;
            begin = at ? stop + 1 : stop;
        }
        // The next text is read on a thread of its own, after the rest, while these
        // records are parsed and taken.
        std::future<bool> next;
        if (more) {
            ahead.assign(chunk.begin() + static_cast<std::ptrdiff_t>(begin), chunk.end());
            next = std::async(std::launch::async, read_into, std::ref(ahead), step);
        }
        // Threads only for text worth their start.
#pragma omp parallel for schedule(dynamic, 16) if (begin > (std::size_t{1} << 18))
        for (std::size_t k = 0; k < records_in; ++k) parse_record(chunk, classes, parsed[k]);
        std::size_t taken = 0;
        while (taken < records_in && take(chunk, parsed[taken])) ++taken;
        place(taken);
        if (!more || ended) break;
        more = next.get();
        chunk.swap(ahead);
    }
    check_names();
    const InputPlace end{path, end_line};
    if (data_file && !ended) throw at_place("Can not find the key word \"*MarkerEnd*\" in data file!", {path});
    if (by_marker && records < mk_num + 1LL)
        throw at_place(num(mk_num + 1LL - records) + " line(s) marker data absent in " + kind + "!", end);
    if (!by_marker && records < ind_num + 1LL)
        throw at_place(num(ind_num + 1LL - records) + " line(s) of marker data absent in " + kind + "!", end);
    if (!by_marker && whole_tokens) {
        table.token_rows.assign(mk_num, std::vector<std::string>(ind_num));
        for (int i = 0; i < ind_num; ++i)
            for (int k = 0; k < mk_num; ++k) table.token_rows[k][i] = std::move(by_ind_tokens[i][k]);
    } else if (!whole_tokens && !keep) {
        // A complete body fills its file at least as far as its counts ask.
        throw at_place("The marker body holds more than its file! read_marker_body", {path});
    }
    return table;
}
