#include "io/MarkerBody.h"

#include "io/Tokens.h"

namespace {

std::string num(long long v) { return std::to_string(v); }

}  // namespace

MarkerTable read_marker_body(std::istream& in, int ind_num, int mk_num, MarkerBodyFile file, bool whole_tokens) {
    const bool data_file = file == MarkerBodyFile::data_file;
    const char record_end = data_file ? ';' : '\n';
    const std::string kind = data_file ? "data file" : "genotype file";

    // Rows are built from what the body holds, never sized from the declared counts
    // alone, so a wrong count in a header cannot ask for memory the file does not fill.
    MarkerTable table;
    std::vector<std::string> by_ind;  // markers as columns: one symbol string per individual
    std::vector<std::vector<std::string>> by_ind_tokens;  // the same with whole tokens
    bool by_marker = false;  // individuals as columns: one record per marker
    long long records = 0;   // records with tokens, the header included
    bool ended = false;

    std::string text;
    std::vector<std::string> tokens;
    while (std::getline(in, text, record_end)) {
        if (split_tokens(text, tokens, kValueDelims) == 0) continue;
        to_upper(tokens[0]);
        if (data_file && tokens[0] == "*MARKEREND*") {
            ended = true;
            break;
        }
        const long long count = static_cast<long long>(tokens.size());
        if (records++ == 0) {  // header
            by_marker = tokens[0] == "#MK";
            if (by_marker) {
                if (count < ind_num + 1LL) throw num(ind_num + 1LL - count) + " indiviudal name(s) absent in " + kind + "!";
                if (count > ind_num + 1LL)
                    throw "Please check the data file again: 1. Whether too many individual names are specified in data "
                          "file?\n 2. Have you terminated each marker data line with a \";\"?";
                table.ind_names.assign(tokens.begin() + 1, tokens.end());
            } else {
                if (count < mk_num + 1LL) throw num(mk_num + 1LL - count) + " marker name(s) absent in data file!";
                if (count > mk_num + 1LL)
                    throw "Please check the data file again: 1. Whether too many marker names are specified in data "
                          "file?\n 2. Have you terminated each marker data line with a \";\"? ";
                table.mk_names.assign(tokens.begin() + 1, tokens.end());
            }
            continue;
        }
        const long long r = records - 1;  // data record, from 1
        if (by_marker) {
            table.mk_names.push_back(tokens[0]);
            if (r > mk_num) throw "Too many marker data lines specified in data file!";
            if (count < ind_num + 1LL)
                throw num(ind_num + 1LL - count) + " marker data point(s) of marker \"" + tokens[0] +
                      "\" absent in data file!";
            if (count > ind_num + 1LL)
                throw "Too many marker data points of marker \"" + tokens[0] + "\" absent in data file!";
            if (whole_tokens) {
                table.token_rows.emplace_back(tokens.begin() + 1, tokens.end());
                continue;
            }
            std::string row(ind_num, '.');
            for (int i = 0; i < ind_num; ++i) row[i] = tokens[i + 1][0];
            table.rows.push_back(std::move(row));
        } else {
            table.ind_names.push_back(tokens[0]);
            if (r > ind_num) throw "Too many marker genotype data lines specified in data file!";
            if (count < mk_num + 1LL)
                throw num(mk_num + 1LL - count) + " marker data of the " + num(r) + "th ind. absent in data file!";
            if (count > mk_num + 1LL)
                throw "Too many marker data of ind. " + tokens[0] + " specified in data file!";
            if (whole_tokens) {
                by_ind_tokens.emplace_back(tokens.begin() + 1, tokens.end());
                continue;
            }
            std::string symbols(mk_num, '.');
            for (int k = 0; k < mk_num; ++k) symbols[k] = tokens[k + 1][0];
            by_ind.push_back(std::move(symbols));
        }
    }
    if (data_file && !ended) throw "Can not find the key word \"*MarkerEnd*\" in data file!";
    if (by_marker && records < mk_num + 1LL)
        throw num(mk_num + 1LL - records) + " line(s) marker data absent in " + kind + "!";
    if (!by_marker && records < ind_num + 1LL)
        throw num(ind_num + 1LL - records) + " line(s) of marker data absent in data file!";
    if (!by_marker && whole_tokens) {
        table.token_rows.assign(mk_num, std::vector<std::string>(ind_num));
        for (int i = 0; i < ind_num; ++i)
            for (int k = 0; k < mk_num; ++k) table.token_rows[k][i] = std::move(by_ind_tokens[i][k]);
    } else if (!by_marker) {
        table.rows.assign(mk_num, std::string(ind_num, '.'));
        for (int i = 0; i < ind_num; ++i)
            for (int k = 0; k < mk_num; ++k) table.rows[k][i] = by_ind[i][k];
    }
    return table;
}
