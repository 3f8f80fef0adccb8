#include "io/MarkerBodyParts.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "base/ReleaseBehind.h"
#include "io/UniqueNames.h"

#ifdef _OPENMP
#include <omp.h>
#endif
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

std::size_t MarkerBodyParts::thread_count() {
#ifdef _OPENMP
    return static_cast<std::size_t>(omp_get_max_threads());
#else
    return 1;
#endif
}

MarkerBodyParts::MarkerBodyParts(const MarkerBodyText& text, const MarkerRecordParser& parser, std::uint64_t first,
                                 const MarkerBodySource& source, const Layout& layout)
    : _text(text),
      _parser(parser),
      _layout(layout),
      _first(first),
      _size(text.size()),
      _data_bytes(first < _size ? _size - first : 0),
      _window(std::max<std::size_t>(source.chunk_bytes, 1)),
      _count_wait(source.count_wait),
      _threads(thread_count()),
      // One thread reads the text in one pass; several cut it into parts of a window each.
      _parts(_data_bytes == 0 || _threads == 1 ? 1 : static_cast<std::size_t>((_data_bytes + _window - 1) / _window)),
      // Enough to fill a cache line of a row, within about a MiB of symbols a thread.
      _group(std::clamp<std::size_t>(
          std::bit_floor(std::max<std::size_t>((std::size_t{1} << 20) / std::max<std::size_t>(layout.n_mk, 1), 1)), 1,
          64)),
      _counts(_parts),
      _parsed(_parts),
      _scratches(_parts > 1 ? _threads : 1),
      _row_of(_parts + 1) {
    for (auto& r : _row_of) r.store(kUnset, std::memory_order_relaxed);
    _row_of[0].store(0, std::memory_order_relaxed);
}

// Reads part p into buffer and counts the records that begin in it, up to "*MarkerEnd*";
// gives the part's text, which begins at the offset at (the byte before the part).
std::string_view MarkerBodyParts::count_part(std::size_t p, PartCount& c, std::uint64_t& at,
                                             kels::UnwrittenBytes& buffer, kels::UnwrittenBytes& spare) const {
    const char record_end = _parser.record_end();
    const std::uint64_t a = part_begin(p), b = part_begin(p + 1);
    // A record begins at a when a record end stands before it.
    at = p == 0 ? a : a - 1;
    std::uint64_t x = p == 0 ? a : kNone;
    const std::string_view w = _text.read(at, static_cast<std::size_t>(b - at), buffer);
    ByteCursor bytes(_text, w, at, spare);
    for (std::size_t k = 0;;) {
        if (x == kNone) {
            const void* e = std::memchr(w.data() + k, record_end, w.size() - k);
            if (!e) break;
            k = static_cast<std::size_t>(static_cast<const char*>(e) - w.data()) + 1;
            x = at + k;
        }
        if (x >= b || x >= _size) break;
        if (c.first_begin == kNone) c.first_begin = x;
        ++c.records;
        const MarkerRecordParser::Start s = _parser.start(bytes, x);
        if (s.end_word) {
            c.end_word = x;
            break;
        }
        c.nonblank += !s.blank;
        x = kNone;
        if (k >= w.size()) break;
    }
    return w;
}

// Parses the records that begin in part p from x on and before limit (the "*MarkerEnd*"
// record's begin, which ends the part too), the first with tokens to the row dest; w
// holds the text from the offset at on (read again where it ends).
void MarkerBodyParts::parse_part(std::size_t p, std::size_t thread, std::uint64_t x, std::size_t dest,
                                 std::uint64_t limit, std::string_view w, std::uint64_t at) {
    const bool by_marker = _layout.by_marker;
    const std::size_t n_ind = _layout.n_ind, n_mk = _layout.n_mk;
    char* const store = _layout.store;
    ThreadScratch& scratch = _scratches[thread];
    kels::UnwrittenBytes& columns = scratch.columns;
    PartRecords& out = _parsed[p];
    out = {thread, scratch.records.size(), 0, scratch.names.size()};
    const std::uint64_t b = part_begin(p + 1);
    const std::size_t rows = by_marker ? n_mk : n_ind;  // the records that have a place
    std::size_t group_first = dest, in_group = 0;
    // Sets the group's symbols down their columns, by blocks of markers whose symbols
    // stay in cache.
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
    std::size_t want = _window;
    bool whole = true;  // the window holds all it was asked for
    while (x < b && x < limit && x < _size) {
        if (x < at || x >= at + w.size()) {
            w = _text.read(x, want, scratch.buffer);
            whole = w.size() == std::min<std::uint64_t>(want, _size - x);
            at = x;
        }
        if (_parser.data_file()) {
            ByteCursor bytes(_text, w, at, scratch.spare);
            const MarkerRecordParser::Start s = _parser.start(bytes, x);
            if (s.end_word) {
                MarkerRecord r;
                r.begin = x;
                r.lead = s.lead;
                r.end_word = true;
                scratch.records.push_back(r);
                ++out.count;
                break;
            }
        }
        const std::size_t k = static_cast<std::size_t>(x - at);
        const void* e = std::memchr(w.data() + k, _parser.record_end(), w.size() - k);
        if (!e && at + w.size() < _size && whole) {
            // The record goes on past the window: read again from its begin, in a larger
            // window when it fills one.
            if (k == 0) want *= 2;
            w = {};
            continue;
        }
        const std::size_t stop = e ? static_cast<std::size_t>(static_cast<const char*>(e) - w.data()) : w.size();
        MarkerRecord r;
        r.begin = x;
        r.end = at + stop;
        char* to = nullptr;
        std::size_t cap = 0;
        if (_layout.keep && dest < rows) {
            if (by_marker) {
                to = store + dest * n_ind;
                cap = n_ind;
            } else {
                to = columns.data() + (dest - group_first) * n_mk;
                cap = n_mk;
            }
        }
        std::string name;
        _parser.parse(reinterpret_cast<const unsigned char*>(w.data()) + k, stop - k, to, cap, name, r);
        if (r.count > 0) {
            r.key = UniqueNames::key(name);
            r.placed = _layout.row_names && dest < rows;
            if (r.placed)
                (*_layout.row_names)[dest] = std::move(name);
            else
                scratch.names.push_back(std::move(name));
        }
        scratch.records.push_back(r);
        ++out.count;
        if (r.count > 0) {
            // A group ends at a multiple of its size: threads share no cache line of a row
            // but at the edges of their parts.
            if (to && !by_marker && (++in_group, (dest + 1) % _group == 0)) put_group();
            ++dest;
        }
        x = r.end + 1;
        want = _window;
    }
    if (in_group > 0) put_group();
}

// The row of each part's first record, known once every part before it is counted: the
// thread of part p hands it on to part p + 1 as soon as it has counted p, so that threads
// wait only for the counts of the parts before theirs (parts are taken in order) and
// never for a parse; kEnded after "*MarkerEnd*".
void MarkerBodyParts::hand_on(std::size_t p, std::uint64_t row, const PartCount& c) {
    _row_of[p + 1].store(row == kEnded || c.end_word != kNone ? kEnded : row + c.nonblank, std::memory_order_release);
}

// A thread that waits longer than a count takes counts the parts it waits for itself (a
// count is the same whoever makes it): a thread that lost its processor holds no other
// back.
std::uint64_t MarkerBodyParts::wait_row(std::size_t p, ThreadScratch& scratch) {
    for (std::size_t spins = 0;; ++spins) {
        const std::uint64_t row = _row_of[p].load(std::memory_order_acquire);
        if (row != kUnset) return row;
        if (spins < _count_wait) {
#if defined(__SSE2__)
            _mm_pause();
#endif
            continue;
        }
        std::size_t q = p - 1;
        while (_row_of[q].load(std::memory_order_acquire) == kUnset) --q;
        for (; q < p; ++q) {
            if (_row_of[q + 1].load(std::memory_order_acquire) != kUnset) continue;
            PartCount c;
            std::uint64_t at = 0;
            count_part(q, c, at, scratch.other, scratch.spare);
            hand_on(q, _row_of[q].load(std::memory_order_acquire), c);
        }
    }
}

// Every thread's buffers, room for about twice its share of the rows' records (the parts
// go to the threads as they come free; more is allocated as needed) and its column groups.
void MarkerBodyParts::make_scratch() {
    const std::size_t rows = _layout.by_marker ? _layout.n_mk : _layout.n_ind;
    for (ThreadScratch& t : _scratches) {
        if (!_text.held() && _parts > 1) {
            t.buffer.resize(std::min<std::uint64_t>(_window + 1, _data_bytes + 1));
            t.other.resize(t.buffer.size());
        } else if (!_text.held()) {
            t.buffer.resize(std::min<std::uint64_t>(_window, _data_bytes));
        }
        t.spare.resize(ByteCursor::kWindow);
        if (!_layout.by_marker && _layout.keep) t.columns.resize(_group * _layout.n_mk);
        if (_layout.keep) t.records.reserve(std::min<std::size_t>(rows + 1, 2 * (rows + 1) / _scratches.size() + 64));
    }
}

void MarkerBodyParts::read() {
    if (_data_bytes == 0) return;
    make_scratch();
#pragma omp parallel if (_parts > 1)
    {
#ifdef _OPENMP
        const std::size_t thread = static_cast<std::size_t>(omp_get_thread_num());
#else
        const std::size_t thread = 0;
#endif
        for (std::size_t p; (p = _next_part.fetch_add(1, std::memory_order_relaxed)) < _parts;) {
            if (_parts == 1) {
                parse_part(p, thread, _first, 0, kNone, {}, 0);
                continue;
            }
            ThreadScratch& scratch = _scratches[thread];
            PartCount& c = _counts[p];
            std::uint64_t at = 0;
            const std::string_view w = count_part(p, c, at, scratch.buffer, scratch.spare);
            const std::uint64_t row = wait_row(p, scratch);
            hand_on(p, row, c);
            if (row == kEnded || c.first_begin == kNone) continue;
            parse_part(p, thread, c.first_begin, static_cast<std::size_t>(row),
                       c.end_word == kNone ? kNone : c.end_word + 1, w, at);
        }
    }
}

void MarkerBodyParts::release_behind() {
    if (_scratches.size() > 1) kels::ReleaseBehind::ForRun().release(std::move(_scratches));
}
