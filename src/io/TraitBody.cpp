#include "io/TraitBody.h"

#include "io/Tokens.h"

namespace {

std::string num(long long v) { return std::to_string(v); }

bool is_value(const std::string& token) {
    return token == "." || is_number(token);
}

const char* const kTooManyTraitData =
    " in data file?\n 2. Please omit the environmental column data if your data is collected from one environment.\n"
    " 3. Please omit the replicational column data if your data is collected without replication.\n 4. Have you "
    "terminated each trait data line with a \";\"? ";

}  // namespace

TraitBody read_trait_body(std::istream& in, const TraitBodyLayout& layout) {
    const long long expected =
        layout.trait_num + 1LL + layout.cof_num + (layout.has_env ? 1 : 0) + (layout.has_rep ? 1 : 0);
    TraitBody body;
    long long records = 0;  // the trait-name record included
    bool ended = false;
    std::string text;
    std::vector<std::string> tokens;
    while (std::getline(in, text, ';')) {
        if (split_tokens(text, tokens, kValueDelims) == 0) continue;
        to_upper(tokens[0]);
        if (tokens[0] == "*TRAITEND*") {
            ended = true;
            break;
        }
        const long long count = static_cast<long long>(tokens.size());
        if (records++ == 0) {
            if (count < expected) throw num(expected - count) + " trait name(s) absent in the data file!";
            if (count > expected)
                throw std::string("Please check the data file: 1. Whether too many trait names are specified") +
                      kTooManyTraitData;
            body.trait_names.assign(tokens.end() - layout.trait_num, tokens.end());
            continue;
        }
        const long long line = records - 1;
        if (line > layout.obs_num) throw "Too many trait data lines specified in data file!";
        if (count < expected) throw num(expected - count) + " trait data absent in line " + num(line) + " in data file!";
        if (count > expected)
            throw "Please check the data file: 1. Whether too many trait data specified in line " + num(line) +
                  kTooManyTraitData;
        TraitRecord record;
        auto t = tokens.begin();
        for (int k = 0; k < layout.cof_num; ++k, ++t) {
            if (!is_value(*t))
                throw "Invalid cofactor value \"" + *t + "\" in line " + num(line) + " of the " + layout.file_kind +
                      " \"" + layout.path + "\"!";
            record.cofactors.push_back(*t);
        }
        if (layout.has_env) record.env = *t++;
        if (layout.has_rep) record.rep = *t++;
        record.ind = *t++;
        for (int k = 0; k < layout.trait_num; ++k, ++t) {
            if (!is_value(*t))
                throw "Invalid value \"" + *t + "\" of trait \"" + body.trait_names[k] + "\" in line " + num(line) +
                      " of the " + layout.file_kind + " \"" + layout.path + "\"!";
            record.values.push_back(*t);
        }
        body.lines.push_back(std::move(record));
    }
    if (!ended) throw "Can not find the key word \"*TraitEnd*\" in data file!";
    if (records - 1 < layout.obs_num)
        throw num(layout.obs_num + 1LL - records) + " trait data line(s) absent in data file!";
    return body;
}
