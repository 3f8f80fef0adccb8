#pragma once
// Reads a marker body (see MarkerBody.h) in file order: the header, then the data
// records (parsed on all threads by MarkerBodyParts), whose names, lines and counts are
// taken here one after the other, so that the first fault in file order is the one
// reported, whatever the threads.

#include <array>
#include <cstddef>
#include <cstdint>
#include <istream>
#include <string>
#include <vector>

#include "base/Error.h"
#include "base/Unwritten.h"
#include "io/MarkerBody.h"
#include "base/PopulateAhead.h"
#include "io/MarkerBodyText.h"
#include "io/MarkerRecordParser.h"
#include "io/UniqueNames.h"

class MarkerBodyReader {
public:
    MarkerBodyReader(std::istream& in, int ind_num, int mk_num, MarkerBodyFile file, const MarkerBodySource& source,
                     bool whole_tokens);
    // The table, or the reader's message at the first fault; once.
    MarkerTable read();

private:
    std::uint64_t read_header();
    void read_records(std::uint64_t first);
    void finish();
    void end_body(std::uint64_t x, std::size_t lead);

    std::uint64_t record_text(std::uint64_t x);
    std::size_t line_of(std::size_t k) const;
    void check_names();
    kels::Error fail(const std::string& message, std::size_t k, bool with_token);
    void take_header();
    void take(const MarkerRecord& r, std::string& name);
    void name_record(long long d, std::string name, bool placed);
    void note_unknown(std::size_t row);

    const int _ind_num, _mk_num;
    const std::size_t _n_ind, _n_mk;  // the counts, never below 0
    const bool _data_file, _whole_tokens;
    const std::string _kind;  // "data file" or "genotype file"
    const MarkerBodySource& _source;
    const MarkerBodyText _text;
    // The symbols go straight to their place in the table, sized once from the declared
    // counts when the rest of the stream can hold them (each symbol takes a character
    // and a delimiter); when it cannot, the body is bound to end short of its count and
    // nothing is kept, so a wrong count in a header cannot ask for memory the file does
    // not fill.
    const bool _keep;
    const std::array<bool, 256> _known;  // the symbols a genotype may be
    const MarkerRecordParser _parser;
    MarkerTable _table;
    // The table's pages mapped ahead of the parse (more than one thread); stopped before
    // the table is given away, and first when the reader is destroyed.
    kels::PopulateAhead _mapping;
    std::vector<std::vector<std::string>> _by_ind_tokens;  // markers as columns, whole tokens
    bool _by_marker = false;  // individuals as columns: one record per marker
    long long _records = 0;   // records with tokens, the header included
    bool _ended = false;
    UniqueNames _markers, _individuals;

    // The record split again (the header, a faulty record, whole tokens).
    std::string _record;
    std::vector<std::string> _tokens;
    std::vector<std::size_t> _starts;
    std::size_t _line;         // the line where the next record begins
    std::size_t _record_line;  // the line where the record taken begins
    std::size_t _end_line = 0;  // the line of "*MarkerEnd*"
    kels::UnwrittenBytes _spare;
};
