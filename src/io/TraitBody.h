#pragma once
// The trait body of the native data file and of the phenotype file: records ending at
// ';' from "*TraitBegin*" to a record whose first token is "*TraitEnd*". The first
// record names the columns; every further record is one observation line:
//   [cofactors...] [environment] [replication] individual value...

#include <cstddef>
#include <istream>
#include <string>
#include <vector>

struct TraitBodyLayout {
    int trait_num = 0;
    int cof_num = 0;  // leading cofactor columns (phenotype file)
    bool has_env = false;
    bool has_rep = false;
    int obs_num = 0;  // declared observation lines
    std::string file_kind;  // "data file" or "phenotype file", named by the messages
    std::string path;
    std::size_t first_line = 1;  // the file line where the body begins (after "*TraitBegin*")
};

// The record's first token is kept upper-cased (an environment label, an individual);
// ind_written is the individual as written, for the messages about it.
struct TraitRecord {
    std::vector<std::string> cofactors;
    std::string env, rep, ind, ind_written;
    std::vector<std::string> values;  // as written; "." is missing
    std::size_t line = 0;             // file line of the record's first token
};

struct TraitBody {
    std::vector<std::string> trait_names;
    std::vector<TraitRecord> lines;
};

// The largest magnitude of a value: squares and sums of squares of such values stay
// finite, so the outlier filter and the analyses can use them.
inline constexpr double kLargestValue = 1e150;

// A decimal number of magnitude at most kLargestValue: a trait value the analyses can use.
bool is_trait_number(const std::string& token);

// Reads the body from the stream's position (right after "*TraitBegin*"). Every value
// and cofactor must be "." or a decimal number of magnitude at most kLargestValue (NaN
// and infinities are refused); the first token of each record is upper-cased, as the
// readers always have. Every message ends with the place of the fault.
TraitBody read_trait_body(std::istream& in, const TraitBodyLayout& layout);
