#pragma once
// The marker genotype body, in one of two layouts:
//   individuals as columns: "#MK" i1 i2 ...;  then per marker: name g1 g2 ...
//   markers as columns:     any m1 m2 ...;    then per individual: name g1 g2 ...
// It is the part of the native data file between "*MarkerBegin*" and "*MarkerEnd*"
// (records end at ';') and the whole genotype file (records are lines). A genotype is
// the first character of its token; "." is missing. Every message ends with the place
// of the fault (file, line, token).

#include <array>
#include <cstddef>
#include <cstdint>
#include <istream>
#include <string>
#include <string_view>
#include <vector>

#include "base/Unwritten.h"

enum class MarkerBodyFile { data_file, genotype_file };

// Where the body stands: the file's path and the line of its first character.
struct MarkerBodySource {
    std::string path;
    std::size_t first_line = 1;
    // The text a thread reads at a time (a window of the file; a record longer than
    // that is read whole). With several threads the text is cut into parts of this
    // size, each read once by one thread, which waits only for the parts before it to
    // be counted (to learn where its first record goes).
    std::size_t chunk_bytes = std::size_t{1} << 18;
    // How long (in spins) a thread waits for the parts before its own to be counted
    // before it counts them itself.
    std::size_t count_wait = 1024;
    // The symbols a genotype may be (none given: any); the reader notes each row's first
    // other symbol (MarkerTable::unknown) as it parses the text.
    const std::array<bool, 256>* symbols = nullptr;
};

struct MarkerTable {
    // As written in the file (upper_case_record_names stores them as a population does).
    std::vector<std::string> mk_names;   // in body order
    std::vector<std::string> ind_names;  // in genotype order
    // One row per marker in body order, one symbol per individual: marker k's symbols at
    // k * ind_names.size(), whichever layout the body has.
    kels::UnwrittenBytes symbols;
    std::string_view row(std::size_t k) const {
        return {symbols.data() + k * ind_names.size(), ind_names.size()};
    }
    // With the symbols of the source given: per row, the first individual whose symbol
    // is none of them (the individual count when there is none).
    std::vector<std::size_t> unknown;
    // With whole tokens (multi-way crosses, whose genotypes are several characters):
    // one row per marker in body order, one token per individual; symbols stays empty.
    std::vector<std::vector<std::string>> token_rows;
    // The file line of each marker's and each individual's name: the line of a genotype
    // is its marker's line when individuals are columns, else its individual's line.
    std::vector<std::size_t> mk_lines, ind_lines;
    bool individuals_as_columns = false;
    // Data file: where the "*MarkerEnd*" record begins (its offset from the stream's place
    // when the reading began: just after the record end before it) and the line there.
    std::uint64_t end_record = 0;
    std::size_t end_record_line = 0;
    std::size_t line_of(std::size_t marker, std::size_t individual) const {
        return individuals_as_columns ? mk_lines[marker] : ind_lines[individual];
    }
};

// Reads a body of mk_num markers and ind_num individuals, with the record and body ends
// of the given file, and throws the reader's message at the first count that is wrong,
// and at a marker or individual named twice (with both lines): the first fault in file
// order, whatever the threads. The stream may be read past the end of the body.
MarkerTable read_marker_body(std::istream& in, int ind_num, int mk_num, MarkerBodyFile file,
                             const MarkerBodySource& source, bool whole_tokens = false);

// Upper-cases the names that begin the records (the markers' when individuals are
// columns, else the individuals'), as the population keeps them; the reader leaves every
// name as written, so that its messages, and the caller's, quote them so.
void upper_case_record_names(MarkerTable& table);
