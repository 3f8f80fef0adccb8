#pragma once
// The records of a marker body, one at a time: how a record begins (blank or not,
// "*MarkerEnd*" in a data file) and its parse (its name, the first character of each
// other token, its counts).

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "io/MarkerBody.h"
#include "io/MarkerBodyText.h"
#include "io/PairBlocks.h"

// What the reader keeps of a record.
struct MarkerRecord {
    std::uint64_t begin = 0, end = 0;  // its text (end: its record end, or the end of the text)
    std::size_t count = 0;             // its tokens
    std::size_t newlines = 0;          // line feeds in it
    std::size_t lead = 0;              // line feeds before its first token
    std::uint64_t key = 0;             // its name's key (UniqueNames::key), with tokens
    bool unknown = false;              // a symbol that is none of the source's
    bool end_word = false;             // "*MarkerEnd*" (data file): the body ends before it
    bool placed = false;               // its name was set in its row of the table's names
};

class MarkerRecordParser {
public:
    // known: the symbols a genotype may be (noted in MarkerRecord::unknown otherwise).
    MarkerRecordParser(const std::array<bool, 256>& known, MarkerBodyFile file);

    bool data_file() const { return _data_file; }
    char record_end() const { return _record_end; }

    // Parses the record text [p, p + len): its first token goes to first (as written),
    // the first character of each other token to out, cap symbols at most; r gets the
    // counts (its place in the text is the caller's).
    void parse(const unsigned char* p, std::size_t len, char* out, std::size_t cap, std::string& first,
               MarkerRecord& r) const;

    // How a record begins: blank or not, the line feeds before its first token, and
    // whether that token is "*MarkerEnd*" (looked for only in a data file).
    struct Start {
        bool blank = true;
        std::size_t lead = 0;
        bool end_word = false;
    };
    Start start(ByteCursor& bytes, std::uint64_t x) const;

private:
    // The class of each byte of the text: a delimiter, the line feed (a delimiter too), a
    // character of a token whose symbol is one of the source's, or of one whose is not.
    enum : unsigned char { kDelimiter = 0, kKnown = 1, kUnknown = 2, kLineFeed = 4, kToken = kKnown | kUnknown };
    using ByteClasses = std::array<unsigned char, 256>;
    static ByteClasses byte_classes(const std::array<bool, 256>& known);
    static std::array<bool, 256> known_tokens(const ByteClasses& classes);

    bool _data_file;
    char _record_end;
    ByteClasses _classes;
    PairBlocks _blocks;
};
