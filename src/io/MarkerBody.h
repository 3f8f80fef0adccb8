#pragma once
// The marker genotype body, in one of two layouts:
//   individuals as columns: "#MK" i1 i2 ...;  then per marker: name g1 g2 ...
//   markers as columns:     any m1 m2 ...;    then per individual: name g1 g2 ...
// It is the part of the native data file between "*MarkerBegin*" and "*MarkerEnd*"
// (records end at ';') and the whole genotype file (records are lines). A genotype is
// the first character of its token; "." is missing.

#include <istream>
#include <string>
#include <vector>

enum class MarkerBodyFile { data_file, genotype_file };

struct MarkerTable {
    std::vector<std::string> mk_names;   // in body order
    std::vector<std::string> ind_names;  // in genotype order
    std::vector<std::string> rows;       // one row per marker in body order, one symbol per individual
    // With whole tokens (multi-way crosses, whose genotypes are several characters):
    // one row per marker in body order, one token per individual; rows stays empty.
    std::vector<std::vector<std::string>> token_rows;
};

// Reads a body of mk_num markers and ind_num individuals, with the record and body ends
// of the given file, and throws the reader's message at the first count that is wrong.
MarkerTable read_marker_body(std::istream& in, int ind_num, int mk_num, MarkerBodyFile file,
                             bool whole_tokens = false);
