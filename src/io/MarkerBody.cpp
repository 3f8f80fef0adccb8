#include "io/MarkerBody.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <limits>
#include <atomic>

#ifdef _OPENMP
#include <omp.h>
#endif
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
        const std::size_t keyed = std::min(_key.size(), count);
        _key.resize(count);
#pragma omp parallel for schedule(static) if (count - keyed > 4096)
        for (std::size_t i = keyed; i < count; ++i) _key[i] = key(names[i]);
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

    // FNV-1a of the upper-cased name.
    static std::uint64_t key(const std::string& name) {
        std::uint64_t h = 1469598103934665603ull;
        for (char c : name) h = (h ^ static_cast<unsigned char>(upper(c))) * 1099511628211ull;
        return h;
    }
    // The key of name i (of the next check), found beside its parse.
    void keyed(std::size_t i, std::uint64_t key) {
        if (_key.size() == i) _key.push_back(key);
    }

private:
    static char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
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

constexpr std::uint64_t kNone = std::numeric_limits<std::uint64_t>::max();

// The text of the body, from the stream's place to its end: a regular file is read at
// any offset, by every thread at once, a window at a time, so that the text is never
// held whole; the rest of another stream is held whole.
class BodyText {
public:
    BodyText(std::istream& in, const std::string& path) {
        if (auto* file = dynamic_cast<std::filebuf*>(in.rdbuf()); file && file->is_open() && open_at(in, path)) return;
        std::array<char, 1 << 16> piece;
        while (in.read(piece.data(), piece.size()) || in.gcount() > 0)
            _held.append(piece.data(), static_cast<std::size_t>(in.gcount()));
        _size = _held.size();
    }
    ~BodyText() {
        if (_fd >= 0) ::close(_fd);
    }
    BodyText(const BodyText&) = delete;
    BodyText& operator=(const BodyText&) = delete;

    std::uint64_t size() const { return _size; }
    // Whether read gives views of the held text (no buffer needed).
    bool held() const { return _fd < 0; }
    // The bytes from at on, len at most (fewer at the end of the text); a file's bytes
    // are read into buffer.
    std::string_view read(std::uint64_t at, std::size_t len, kels::UnwrittenBytes& buffer) const {
        if (at >= _size) return {};
        len = static_cast<std::size_t>(std::min<std::uint64_t>(len, _size - at));
        if (_fd < 0) return std::string_view(_held).substr(static_cast<std::size_t>(at), len);
        if (buffer.size() < len) buffer.resize(len);
        std::size_t got = 0;
        while (got < len) {
            const ssize_t r = ::pread(_fd, buffer.data() + got, len - got, static_cast<off_t>(_start + at + got));
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) break;  // a file cut short meanwhile ends where it stops
            got += static_cast<std::size_t>(r);
        }
        return {buffer.data(), got};
    }

private:
    // Opens the stream's file for reading at offsets; false when the stream is not the
    // regular file the path names (as far as its size tells).
    bool open_at(std::istream& in, const std::string& path) {
        const std::istream::pos_type here = in.tellg();
        if (here == std::istream::pos_type(-1)) return false;
        in.seekg(0, std::ios::end);
        const std::istream::pos_type end = in.tellg();
        in.seekg(here);
        if (end == std::istream::pos_type(-1) || end < here) return false;
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return false;
        struct stat st {};
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
            static_cast<std::uint64_t>(st.st_size) != static_cast<std::uint64_t>(end)) {
            ::close(fd);
            return false;
        }
        _fd = fd;
        _start = static_cast<std::uint64_t>(here);
        _size = static_cast<std::uint64_t>(end - here);
        return true;
    }

    int _fd = -1;
    std::uint64_t _start = 0, _size = 0;
    std::string _held;
};

// The class of each byte of the text: a delimiter, the line feed (a delimiter too), a
// character of a token whose symbol is one of the source's, or of one whose is not.
enum : unsigned char { kDelimiter = 0, kKnown = 1, kUnknown = 2, kLineFeed = 4 };
constexpr unsigned char kToken = kKnown | kUnknown;
using ByteClasses = std::array<unsigned char, 256>;

ByteClasses byte_classes(const std::array<bool, 256>& token_char, const std::array<bool, 256>& known) {
    ByteClasses classes{};
    for (int c = 0; c < 256; ++c)
        classes[c] = token_char[c] ? (known[c] ? kKnown : kUnknown) : c == '\n' ? kLineFeed : kDelimiter;
    return classes;
}

// Sixteen one-character tokens at a time, each followed by a blank, comma, tab or
// semicolon: the bulk of a body, taken with vector compares when the symbols a genotype
// may be are few.
class PairBlocks {
public:
    explicit PairBlocks(const ByteClasses& classes) {
#if defined(__SSE2__)
        int n = 0;
        for (int c = 0; c < 256; ++c)
            if (classes[c] == kKnown) {
                if (n == 8) return;
                _known[n++] = _mm_set1_epi8(static_cast<char>(c));
            }
        if (n == 0) return;
        for (int k = n; k < 8; ++k) _known[k] = _known[0];
        _eight = n > 4;
        _enabled = true;
#else
        (void)classes;
#endif
    }
    bool enabled() const { return _enabled; }
    // The 32 bytes at p as 16 pairs of a known symbol and a delimiter that ends no line:
    // their symbols go to out and true is returned; otherwise nothing is written.
    bool take(const unsigned char* p, char* out) const {
#if defined(__SSE2__)
        constexpr unsigned kOdd = 0xAAAAAAAAu, kEven = 0x55555555u;
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
        const auto both = [&](auto&& f) {
            return static_cast<unsigned>(_mm_movemask_epi8(f(a))) | static_cast<unsigned>(_mm_movemask_epi8(f(b))) << 16;
        };
        const auto eq = [](__m128i v, char c) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(c)); };
        // Blanks, most often; else any of the four.
        if ((both([&](__m128i v) { return eq(v, ' '); }) & kOdd) != kOdd &&
            (both([&](__m128i v) {
                 return _mm_or_si128(_mm_or_si128(eq(v, ' '), eq(v, ',')), _mm_or_si128(eq(v, '\t'), eq(v, ';')));
             }) & kOdd) != kOdd)
            return false;
        const unsigned known = both([this](__m128i v) {
            __m128i k = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, _known[0]), _mm_cmpeq_epi8(v, _known[1])),
                                     _mm_or_si128(_mm_cmpeq_epi8(v, _known[2]), _mm_cmpeq_epi8(v, _known[3])));
            if (_eight)
                k = _mm_or_si128(k, _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, _known[4]), _mm_cmpeq_epi8(v, _known[5])),
                                                 _mm_or_si128(_mm_cmpeq_epi8(v, _known[6]), _mm_cmpeq_epi8(v, _known[7]))));
            return k;
        });
        if ((known & kEven) != kEven) return false;
        const __m128i low = _mm_set1_epi16(0x00FF);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(_mm_and_si128(a, low), _mm_and_si128(b, low)));
        return true;
#else
        (void)p;
        (void)out;
        return false;
#endif
    }

private:
    bool _enabled = false;
#if defined(__SSE2__)
    bool _eight = false;  // more than four symbols: all eight compared
    __m128i _known[8];    // the known symbols, the first repeated in the free places
#endif
};

// What the reader keeps of a record: its place in the text and what it counted.
struct RecordInfo {
    std::uint64_t begin = 0, end = 0;  // its text (end: its record end, or the end of the text)
    std::size_t count = 0;             // its tokens
    std::size_t newlines = 0;          // line feeds in it
    std::size_t lead = 0;              // line feeds before its first token
    std::uint64_t key = 0;             // its name's key (UniqueNames::key), with tokens
    bool unknown = false;              // a symbol that is none of the source's
    bool end_word = false;             // "*MarkerEnd*" (data file): the body ends before it
};

// Parses the record text [p, p + len): its first token goes to first (upper-cased), the
// first character of each other token to out, cap symbols at most.
void parse_record(const unsigned char* p, std::size_t len, const ByteClasses& classes, const PairBlocks& blocks,
                  char* out, std::size_t cap, std::string& first, RecordInfo& r) {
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
                if (blocks.enabled())
                    while (i + 32 <= len && symbols + 16 <= cap && blocks.take(p + i, out + symbols)) {
                        i += 32;
                        symbols += 16;
                        count += 16;
                    }
                const std::size_t stop = std::min(len, i + 32);
                std::size_t j = i;
                for (; j + 1 < stop; j += 2) {
                    const unsigned here = classes[p[j]];
                    if (!(here & kToken) || classes[p[j + 1]] != kDelimiter) break;
                    if (symbols < cap) out[symbols] = static_cast<char>(p[j]);
                    ++symbols;
                    unknown |= here;
                    ++count;
                }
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
            if (symbols < cap) out[symbols] = static_cast<char>(p[start]);
            ++symbols;
            unknown |= classes[p[start]];
        }
    }
    r.unknown = (unknown & kUnknown) != 0;
    r.count = count;
    r.newlines = newlines;
    r.lead = lead;
    to_upper(first);
}

// How a record begins: blank or not, the line feeds before its first token, and whether
// that token is "*MarkerEnd*" (looked for only in a data file).
struct RecordStart {
    bool blank = true;
    std::size_t lead = 0;
    bool end_word = false;
};

// The bytes of the text one at a time from an offset on, through a window of it.
class ByteCursor {
public:
    ByteCursor(const BodyText& text, std::string_view window, std::uint64_t window_at, kels::UnwrittenBytes& spare)
        : _text(text), _window(window), _at(window_at), _spare(spare) {}
    static constexpr std::size_t kWindow = 256;  // the bytes read at a time
    // The byte at offset x (x increasing from call to call); -1 past the end of the text.
    int at(std::uint64_t x) {
        if (x < _at || x >= _at + _window.size()) {
            _window = _text.read(x, kWindow, _spare);
            _at = x;
            if (_window.empty()) return -1;
        }
        return static_cast<unsigned char>(_window[static_cast<std::size_t>(x - _at)]);
    }

private:
    const BodyText& _text;
    std::string_view _window;
    std::uint64_t _at;
    kels::UnwrittenBytes& _spare;
};

RecordStart record_start(ByteCursor& bytes, std::uint64_t x, char record_end, bool data_file,
                         const ByteClasses& classes) {
    RecordStart s;
    for (;; ++x) {
        const int c = bytes.at(x);
        if (c < 0 || c == static_cast<unsigned char>(record_end)) return s;
        if (classes[c] & kToken) break;
        if (c == '\n') ++s.lead;
    }
    s.blank = false;
    if (!data_file) return s;
    static constexpr char kWord[] = "*MARKEREND*";
    for (std::size_t k = 0; k < sizeof kWord - 1; ++k) {
        int c = bytes.at(x + k);
        if (c >= 'a' && c <= 'z') c -= 'a' - 'A';
        if (c != kWord[k]) return s;
    }
    const int after = bytes.at(x + sizeof kWord - 1);
    s.end_word = after < 0 || !(classes[after] & kToken);
    return s;
}

}  // namespace

MarkerTable read_marker_body(std::istream& in, int ind_num, int mk_num, MarkerBodyFile file,
                             const MarkerBodySource& source, bool whole_tokens) {
    const bool data_file = file == MarkerBodyFile::data_file;
    const char record_end = data_file ? ';' : '\n';
    const std::string kind = data_file ? "data file" : "genotype file";
    const std::string& path = source.path;
    const BodyText body(in, path);
    const std::uint64_t size = body.size();

    // The symbols go straight to their place in the table, sized once from the declared
    // counts when the rest of the stream can hold them (each symbol takes a character
    // and a delimiter); when it cannot, the body is bound to end short of its count and
    // nothing is kept, so a wrong count in a header cannot ask for memory the file
    // does not fill.
    MarkerTable table;
    const std::size_t n_ind = static_cast<std::size_t>(std::max(ind_num, 0));
    const std::size_t n_mk = static_cast<std::size_t>(std::max(mk_num, 0));
    const double declared = static_cast<double>(n_mk) * static_cast<double>(n_ind);
    const bool keep = !whole_tokens && 2.0 * declared <= static_cast<double>(size) + 1.0;
    if (keep) table.symbols.resize(n_mk * n_ind);
    std::array<bool, 256> known;
    known.fill(true);
    if (source.symbols) known = *source.symbols;
    if (keep && source.symbols) table.unknown.assign(n_mk, n_ind);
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
    kels::UnwrittenBytes spare;
    // The record's text from offset x to its record end (or the end of the text), and
    // the offset of that end.
    const auto record_text = [&](std::uint64_t x) {
        text.clear();
        for (std::uint64_t at = x;;) {
            const std::string_view piece = body.read(at, std::size_t{1} << 16, spare);
            const std::size_t stop = piece.find(record_end);
            text.append(piece.substr(0, stop));
            if (stop != std::string_view::npos) return at + stop;
            if (piece.empty()) return size;
            at += piece.size();
        }
    };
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
    // Takes the header, split from text.
    const auto take_header = [&] {
        split_tokens(text, tokens, kValueDelims, &starts);
        to_upper(tokens[0]);
        const long long count = static_cast<long long>(tokens.size());
        const std::size_t last = tokens.size() - 1;
        records = 1;
        by_marker = tokens[0] == "#MK";
        table.individuals_as_columns = by_marker;
        // The header names the columns: individuals (one record per marker) or markers.
        const long long want = (by_marker ? ind_num : mk_num) + 1LL;
        if (count < want)
            throw fail(num(want - count) + (by_marker ? " indiviudal" : " marker") + " name(s) absent in " + kind + "!",
                       last, false);
        if (count > want)
            throw fail("Please check the " + kind + " again: 1. Whether too many " +
                           (by_marker ? "individual" : "marker") + " names are specified in " + kind +
                           "?\n 2. Have you terminated each marker data line with a \";\"?" + (by_marker ? "" : " "),
                       static_cast<std::size_t>(want), true);
        std::vector<std::string>& names = by_marker ? table.ind_names : table.mk_names;
        std::vector<std::size_t>& lines = by_marker ? table.ind_lines : table.mk_lines;
        names.assign(tokens.begin() + 1, tokens.end());
        // The names' lines, counting the line feeds once (a header may hold many names).
        lines.reserve(names.size());
        std::size_t name_line = record_line, counted = 0;
        for (std::size_t k = 1; k < tokens.size(); ++k) {
            name_line += static_cast<std::size_t>(std::count(text.begin() + counted, text.begin() + starts[k], '\n'));
            counted = starts[k];
            lines.push_back(name_line);
        }
        (by_marker ? individuals : markers).check(names, lines);
    };
    // Takes a data record in file order: one whose counts are right by what the parse
    // counted; whole tokens and faulty records are split again here.
    // The records' names: set in place by the parse where the table has a row for them
    // (row_names), else pushed here in file order.
    const auto name_record = [&](long long d, std::string name, bool placed) {
        std::vector<std::string>& names = by_marker ? table.mk_names : table.ind_names;
        if (placed)
            names[static_cast<std::size_t>(d - 1)] = std::move(name);
        else
            names.push_back(std::move(name));
    };
    const auto take = [&](const RecordInfo& r, std::string& name, std::uint64_t key, bool placed) {
        const long long d = records;  // data record, from 1
        const long long count = static_cast<long long>(r.count);
        // A record is a marker's (individuals as columns) or an individual's.
        if (!whole_tokens && d <= (by_marker ? mk_num : ind_num) && count == (by_marker ? ind_num : mk_num) + 1LL) {
            ++records;
            (by_marker ? markers : individuals).keyed(static_cast<std::size_t>(d - 1), key);
            if (!placed) name_record(d, std::move(name), false);
            (by_marker ? table.mk_lines : table.ind_lines).push_back(record_line + r.lead);
            return;
        }
        text.assign(body.read(r.begin, static_cast<std::size_t>(r.end - r.begin), spare));
        split_tokens(text, tokens, kValueDelims, &starts);
        to_upper(tokens[0]);
        const std::size_t last = tokens.size() - 1;
        ++records;
        name_record(d, tokens[0], placed);
        if (by_marker) {
            if (d > mk_num) throw fail("Too many marker data lines specified in " + kind + "!", 0, true);
            if (count < ind_num + 1LL)
                throw fail(num(ind_num + 1LL - count) + " marker data point(s) of marker \"" + shown_text(tokens[0]) +
                               "\" absent in " + kind + "!",
                           last, false);
            if (count > ind_num + 1LL)
                throw fail("Too many marker data points of marker \"" + shown_text(tokens[0]) + "\" absent in " + kind + "!",
                           static_cast<std::size_t>(ind_num) + 1, true);
            table.mk_lines.push_back(line_of(0));
            if (whole_tokens) table.token_rows.emplace_back(tokens.begin() + 1, tokens.end());
        } else {
            if (d > ind_num) throw fail("Too many marker genotype data lines specified in " + kind + "!", 0, true);
            if (count < mk_num + 1LL)
                throw fail(num(mk_num + 1LL - count) + " marker data of the " + num(d) + "th ind. absent in " + kind +
                               "!",
                           last, false);
            if (count > mk_num + 1LL)
                throw fail("Too many marker data of ind. " + shown_text(tokens[0]) + " specified in " + kind + "!",
                           static_cast<std::size_t>(mk_num) + 1, true);
            table.ind_lines.push_back(line_of(0));
            if (whole_tokens) by_ind_tokens.emplace_back(tokens.begin() + 1, tokens.end());
        }
    };

    const std::array<bool, 256> token_char = token_characters(kValueDelims);
    const ByteClasses classes = byte_classes(token_char, known);

    // The header: the first record with a token (blank records before it only count lines).
    std::uint64_t first = 0;  // where the data records begin
    while (first < size) {
        ByteCursor bytes(body, {}, 0, spare);
        const RecordStart start = record_start(bytes, first, record_end, data_file, classes);
        record_line = line;
        if (start.end_word) {
            ended = true;
            end_line = record_line + start.lead;
            first = size;
            break;
        }
        const std::uint64_t end = record_text(first);
        first = end + 1;
        line += data_file ? static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) : 1;
        if (start.blank) continue;
        take_header();
        break;
    }

    // The data records are parsed straight into their places in the table: a marker's
    // row (individuals as columns), or groups of individuals set down their columns
    // together (markers as columns). One thread reads the text a window at a time.
    // Several cut it into parts of a window, taken in order: a thread reads its part
    // once, counts the records that begin in it (and finds "*MarkerEnd*"), learns the
    // row of its first record from the part before and parses the part.
    const std::size_t window = std::max<std::size_t>(source.chunk_bytes, 1);
    const std::uint64_t data_bytes = first < size ? size - first : 0;
#ifdef _OPENMP
    const std::size_t threads = static_cast<std::size_t>(omp_get_max_threads());
#else
    const std::size_t threads = 1;
#endif
    // One thread reads the text in one pass; several cut it into parts of a window each.
    const std::size_t parts =
        data_bytes == 0 || threads == 1 ? 1 : static_cast<std::size_t>((data_bytes + window - 1) / window);
    const auto part_begin = [&](std::size_t p) { return first + data_bytes * p / parts; };
    struct PartCount {
        std::uint64_t first_begin = kNone;  // its first record's begin
        std::size_t records = 0, nonblank = 0;
        std::uint64_t end_word = kNone;  // the begin of its "*MarkerEnd*" record
    };
    // What a thread works with, made before the threads start: a thread that allocates
    // while the others fault pages of the table in (a buffer mapped or unmapped, its first
    // allocation setting up a heap of its own) makes them wait on the process's lock of
    // its memory map.
    struct ThreadScratch {
        kels::UnwrittenBytes buffer, spare, columns;
        kels::UnwrittenBytes other;  // a part counted for the thread that holds it
        std::vector<RecordInfo> records;  // of its parts, in order
        std::vector<std::string> names;   // of the records with tokens and no row, "*MarkerEnd*" aside
    };
    // A part's records and names: those of its thread's scratch from first on.
    struct PartRecords {
        std::size_t thread = 0, first = 0, count = 0, first_name = 0;
    };
    std::vector<PartCount> counts(parts);
    std::vector<PartRecords> parsed(parts);
    std::vector<ThreadScratch> scratches;
    const PairBlocks blocks(classes);
    char* const store = table.symbols.data();
    // The names of the records that have a row, set by the parse (see name_record).
    std::vector<std::string>* const row_names = keep ? &(by_marker ? table.mk_names : table.ind_names) : nullptr;
    if (row_names) row_names->resize(by_marker ? n_mk : n_ind);
    // Individuals set down their columns at a time (markers as columns): enough to fill
    // a cache line of a row, within about a MiB of symbols a thread.
    const std::size_t group =
        std::clamp<std::size_t>(std::bit_floor(std::max<std::size_t>((std::size_t{1} << 20) / std::max<std::size_t>(n_mk, 1), 1)), 1, 64);

    // Reads part p into buffer and counts the records that begin in it, up to
    // "*MarkerEnd*"; gives the part's text (from the byte before it) for its parse.
    const auto count_part = [&](std::size_t p, PartCount& c, kels::UnwrittenBytes& buffer,
                                kels::UnwrittenBytes& spare) {
        const std::uint64_t a = part_begin(p), b = part_begin(p + 1);
        // A record begins at a when a record end stands before it.
        const std::uint64_t at = p == 0 ? a : a - 1;
        std::uint64_t x = p == 0 ? a : kNone;
        const std::string_view w = body.read(at, static_cast<std::size_t>(b - at), buffer);
        ByteCursor bytes(body, w, at, spare);
        for (std::size_t k = 0;;) {
            if (x == kNone) {
                const void* e = std::memchr(w.data() + k, record_end, w.size() - k);
                if (!e) break;
                k = static_cast<std::size_t>(static_cast<const char*>(e) - w.data()) + 1;
                x = at + k;
            }
            if (x >= b || x >= size) break;
            if (c.first_begin == kNone) c.first_begin = x;
            ++c.records;
            const RecordStart s = record_start(bytes, x, record_end, data_file, classes);
            if (s.end_word) {
                c.end_word = x;
                break;
            }
            c.nonblank += !s.blank;
            x = kNone;
            if (k >= w.size()) break;
        }
        return std::pair{w, at};
    };
    // Parses the records that begin in part p and before limit (the "*MarkerEnd*"
    // record's begin, which ends the part too).
    const auto parse_part = [&](std::size_t p, std::size_t thread, std::uint64_t x, std::size_t dest,
                                std::uint64_t limit, std::string_view w, std::uint64_t at) {
        ThreadScratch& scratch = scratches[thread];
        kels::UnwrittenBytes& columns = scratch.columns;
        PartRecords& out = parsed[p];
        out = {thread, scratch.records.size(), 0, scratch.names.size()};
        const std::uint64_t b = part_begin(p + 1);
        const std::size_t rows = by_marker ? n_mk : n_ind;  // the records that have a place
        std::size_t group_first = dest, in_group = 0;
        // Sets the group's symbols down their columns, by blocks of markers whose
        // symbols stay in cache.
        const auto put_group = [&] {
            constexpr std::size_t kBlock = 64;
            for (std::size_t k0 = 0; k0 < n_mk; k0 += kBlock) {
                const std::size_t k1 = std::min(n_mk, k0 + kBlock);
                for (std::size_t k = k0; k < k1; ++k) {
                    char* row = store + k * n_ind + group_first;
                    for (std::size_t j = 0; j < in_group; ++j) row[j] = columns[j * n_mk + k];
                }
            }
            group_first += in_group;
            in_group = 0;
        };
        std::size_t want = window;
        bool whole = true;  // the window holds all it was asked for
        while (x < b && x < limit && x < size) {
            if (x < at || x >= at + w.size()) {
                w = body.read(x, want, scratch.buffer);
                whole = w.size() == std::min<std::uint64_t>(want, size - x);
                at = x;
            }
            if (data_file) {
                ByteCursor bytes(body, w, at, scratch.spare);
                const RecordStart s = record_start(bytes, x, record_end, data_file, classes);
                if (s.end_word) {
                    RecordInfo r;
                    r.begin = x;
                    r.lead = s.lead;
                    r.end_word = true;
                    scratch.records.push_back(r);
                    ++out.count;
                    break;
                }
            }
            const std::size_t k = static_cast<std::size_t>(x - at);
            const void* e = std::memchr(w.data() + k, record_end, w.size() - k);
            if (!e && at + w.size() < size && whole) {
                // The record goes on past the window: read again from its begin, in a
                // larger window when it fills one.
                if (k == 0) want *= 2;
                w = {};
                continue;
            }
            const std::size_t stop = e ? static_cast<std::size_t>(static_cast<const char*>(e) - w.data()) : w.size();
            RecordInfo r;
            r.begin = x;
            r.end = at + stop;
            char* to = nullptr;
            std::size_t cap = 0;
            if (keep && dest < rows) {
                if (by_marker) {
                    to = store + dest * n_ind;
                    cap = n_ind;
                } else {
                    to = columns.data() + (dest - group_first) * n_mk;
                    cap = n_mk;
                }
            }
            std::string name;
            parse_record(reinterpret_cast<const unsigned char*>(w.data()) + k, stop - k, classes, blocks, to, cap, name,
                         r);
            if (r.count > 0) r.key = UniqueNames::key(name);
            scratch.records.push_back(r);
            ++out.count;
            if (r.count > 0) {
                if (row_names && dest < rows)
                    (*row_names)[dest] = std::move(name);
                else
                    scratch.names.push_back(std::move(name));
                // A group ends at a multiple of its size: threads share no cache line of a row
                // but at the edges of their parts.
                if (to && !by_marker && (++in_group, (dest + 1) % group == 0)) put_group();
                ++dest;
            }
            x = r.end + 1;
            want = window;
        }
        if (in_group > 0) put_group();
    };

    // The row of each part's first record, known once every part before it is counted:
    // the thread of part p hands it on to part p + 1 as soon as it has counted p, so that
    // threads wait only for the counts of the parts before theirs (parts are taken in
    // order) and never for a parse; kEnded after "*MarkerEnd*". A thread that waits
    // longer than a count takes counts the parts it waits for itself: a thread that lost
    // its processor holds no other back.
    constexpr std::uint64_t kUnset = kNone, kEnded = kNone - 1;
    std::vector<std::atomic<std::uint64_t>> row_of(parts + 1);
    for (auto& r : row_of) r.store(kUnset, std::memory_order_relaxed);
    row_of[0].store(0, std::memory_order_relaxed);
    const auto hand_on = [&](std::size_t p, std::uint64_t row, const PartCount& c) {
        row_of[p + 1].store(row == kEnded || c.end_word != kNone ? kEnded : row + c.nonblank, std::memory_order_release);
    };
    const auto wait_row = [&](std::size_t p, ThreadScratch& scratch) {
        for (std::size_t spins = 0;; ++spins) {
            const std::uint64_t row = row_of[p].load(std::memory_order_acquire);
            if (row != kUnset) return row;
            if (spins < source.count_wait) {
#if defined(__SSE2__)
                _mm_pause();
#endif
                continue;
            }
            std::size_t q = p - 1;
            while (row_of[q].load(std::memory_order_acquire) == kUnset) --q;
            for (; q < p; ++q) {
                if (row_of[q + 1].load(std::memory_order_acquire) != kUnset) continue;
                PartCount c;
                count_part(q, c, scratch.other, scratch.spare);
                hand_on(q, row_of[q].load(std::memory_order_acquire), c);
            }
        }
    };
    std::atomic<std::size_t> next_part{0};
    scratches.resize(parts > 1 ? threads : 1);
    if (first < size) {
        // Room for about twice a thread's share of the rows (the parts go to the threads
        // as they come free); more is allocated as needed.
        const std::size_t rows = by_marker ? n_mk : n_ind;
        for (ThreadScratch& t : scratches) {
            if (!body.held() && parts > 1) {
                t.buffer.resize(std::min<std::uint64_t>(window + 1, size - first + 1));
                t.other.resize(t.buffer.size());
            } else if (!body.held()) {
                t.buffer.resize(std::min<std::uint64_t>(window, size - first));
            }
            t.spare.resize(ByteCursor::kWindow);
            if (!by_marker && keep) t.columns.resize(group * n_mk);
            if (keep) t.records.reserve(std::min<std::size_t>(rows + 1, 2 * (rows + 1) / scratches.size() + 64));
        }
#pragma omp parallel if (parts > 1)
        {
#ifdef _OPENMP
            const std::size_t thread = static_cast<std::size_t>(omp_get_thread_num());
#else
            const std::size_t thread = 0;
#endif
            for (std::size_t p; (p = next_part.fetch_add(1, std::memory_order_relaxed)) < parts;) {
                if (parts == 1) {
                    parse_part(p, thread, first, 0, kNone, {}, 0);
                    continue;
                }
                ThreadScratch& scratch = scratches[thread];
                PartCount& c = counts[p];
                const auto [w, at] = count_part(p, c, scratch.buffer, scratch.spare);
                const std::uint64_t row = wait_row(p, scratch);
                hand_on(p, row, c);
                if (row == kEnded || c.first_begin == kNone) continue;
                parse_part(p, thread, c.first_begin, static_cast<std::size_t>(row),
                           c.end_word == kNone ? kNone : c.end_word + 1, w, at);
            }
        }
    }

    // The records in file order: names, counts, and the first fault.
    if (keep) (by_marker ? table.mk_lines : table.ind_lines).reserve(by_marker ? n_mk : n_ind);
    for (const PartRecords& part : parsed) {
        const ThreadScratch& scratch = scratches[part.thread];
        std::size_t named = part.first_name;
        for (std::size_t i = part.first; i < part.first + part.count; ++i) {
            const RecordInfo& r = scratch.records[i];
            record_line = line;
            if (r.end_word) {
                ended = true;
                end_line = record_line + r.lead;
                break;
            }
            line += data_file ? r.newlines : 1;
            if (r.count == 0) continue;
            const long long d = records;
            const bool placed = row_names && static_cast<std::size_t>(d - 1) < row_names->size();
            std::string none;
            take(r, placed ? none : scratches[part.thread].names[named++], r.key, placed);
            // The rare records with a symbol of no code: each row's first individual with one.
            if (!r.unknown || table.unknown.empty()) continue;
            const std::size_t dest = static_cast<std::size_t>(d - 1);
            if (by_marker) {
                const char* row = store + dest * n_ind;
                std::size_t i = 0;
                while (i < n_ind && known[static_cast<unsigned char>(row[i])]) ++i;
                table.unknown[dest] = std::min(table.unknown[dest], i);
            } else {
                for (std::size_t k = 0; k < n_mk; ++k)
                    if (!known[static_cast<unsigned char>(store[k * n_ind + dest])])
                        table.unknown[k] = std::min(table.unknown[k], dest);
            }
        }
        if (ended) break;
    }
    scratches.clear();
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
