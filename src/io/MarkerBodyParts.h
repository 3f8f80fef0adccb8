#pragma once
// The data records of a marker body (after its header), parsed straight into their
// places in the table: a marker's row (individuals as columns), or groups of
// individuals set down their columns together (markers as columns). One thread reads
// the text a window at a time. Several cut it into parts of a window, taken in order:
// a thread reads its part once, counts the records that begin in it (and finds
// "*MarkerEnd*"), learns the row of its first record from the part before and parses
// the part. What each record holds beyond its symbols (names, counts, lines) is then
// taken in file order.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "base/Unwritten.h"
#include "io/MarkerBody.h"
#include "io/MarkerBodyText.h"
#include "io/MarkerRecordParser.h"

class MarkerBodyParts {
public:
    // Where the records go.
    struct Layout {
        bool by_marker = false;  // individuals as columns: one record per marker
        std::size_t n_ind = 0, n_mk = 0;
        // With keep, the symbols go to store (one row per marker, one symbol per
        // individual) and the names of the records that have a row to row_names.
        bool keep = false;
        char* store = nullptr;
        std::vector<std::string>* row_names = nullptr;
    };
    // The records from the offset first of the text on.
    MarkerBodyParts(const MarkerBodyText& text, const MarkerRecordParser& parser, std::uint64_t first,
                    const MarkerBodySource& source, const Layout& layout);

    // Reads and parses every part, on all threads when there are several.
    void read();
    // The threads a read runs on.
    static std::size_t thread_count();

    // Frees the threads' buffers and records on a thread of their own when the read ran on
    // several (unmapping them would hold this thread while every other thread is told to
    // forget their pages); nothing is read after.
    void release_behind();

    // Calls take(record, name) for each record in file order, "*MarkerEnd*" the last;
    // name is the record's name when it has tokens and no row (an empty text else).
    template <class Take>
    void in_file_order(Take&& take) {
        std::string none;
        for (const PartRecords& part : _parsed) {
            ThreadScratch& scratch = _scratches[part.thread];
            std::size_t named = part.first_name;
            for (std::size_t i = part.first; i < part.first + part.count; ++i) {
                const MarkerRecord& r = scratch.records[i];
                const bool unnamed = r.end_word || r.count == 0 || r.placed;
                take(r, unnamed ? none : scratch.names[named++]);
            }
        }
    }

private:
    static constexpr std::uint64_t kNone = std::numeric_limits<std::uint64_t>::max();
    // The row of a part's first record is not known yet; no record after "*MarkerEnd*".
    static constexpr std::uint64_t kUnset = kNone, kEnded = kNone - 1;

    // What counting a part finds.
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
        kels::UnwrittenBytes other;         // a part counted for the thread that holds it
        std::vector<MarkerRecord> records;  // of its parts, in order
        std::vector<std::string> names;     // of the records with tokens and no row
    };
    // A part's records and names: those of its thread's scratch from first on.
    struct PartRecords {
        std::size_t thread = 0, first = 0, count = 0, first_name = 0;
    };

    std::uint64_t part_begin(std::size_t p) const { return _first + _data_bytes * p / _parts; }
    std::string_view count_part(std::size_t p, PartCount& c, std::uint64_t& at, kels::UnwrittenBytes& buffer,
                                kels::UnwrittenBytes& spare) const;
    void parse_part(std::size_t p, std::size_t thread, std::uint64_t x, std::size_t dest, std::uint64_t limit,
                    std::string_view w, std::uint64_t at);
    void hand_on(std::size_t p, std::uint64_t row, const PartCount& c);
    std::uint64_t wait_row(std::size_t p, ThreadScratch& scratch);
    void make_scratch();

    const MarkerBodyText& _text;
    const MarkerRecordParser& _parser;
    const Layout _layout;
    const std::uint64_t _first, _size, _data_bytes;
    const std::size_t _window, _count_wait, _threads, _parts;
    // Individuals set down their columns at a time (markers as columns).
    const std::size_t _group;

    std::vector<PartCount> _counts;
    std::vector<PartRecords> _parsed;
    std::vector<ThreadScratch> _scratches;
    // The row of each part's first record: see wait_row.
    std::vector<std::atomic<std::uint64_t>> _row_of;
    std::atomic<std::size_t> _next_part{0};
};
