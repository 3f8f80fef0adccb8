#pragma once
// The trait body of the native data file and of the phenotype file: records ending at
// ';' from "*TraitBegin*" to a record whose first token is "*TraitEnd*". The first
// record names the columns; every further record is one observation line:
//   [cofactors...] [environment] [replication] individual value...

#include <istream>
#include <string>
#include <vector>

struct TraitBodyLayout {
    int trait_num = 0;
    int cof_num = 0;  // leading cofactor columns (phenotype file)
    bool has_env = false;
    bool has_rep = false;
    int obs_num = 0;  // declared observation lines
    std::string file_kind;  // "data file" or "phenotype file", for the messages on values
    std::string path;
};

struct TraitRecord {
    std::vector<std::string> cofactors;
    std::string env, rep, ind;
    std::vector<std::string> values;  // as written; "." is missing
};

struct TraitBody {
    std::vector<std::string> trait_names;
    std::vector<TraitRecord> lines;
};

// Reads the body from the stream's position (right after "*TraitBegin*"). Every value
// and cofactor must be a decimal number or "."; the first token of each record is
// upper-cased, as the readers always have.
TraitBody read_trait_body(std::istream& in, const TraitBodyLayout& layout);
