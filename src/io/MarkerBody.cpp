#include "io/MarkerBody.h"

#include <algorithm>
#include <unordered_map>

#include "io/InputPlace.h"
#include "io/Tokens.h"

namespace {

std::string num(long long v) { return std::to_string(v); }

// Refuses a name given twice (compared without regard to case): names are matched that
// way, and a repeated marker name is most often a line copied over the one it replaced.
class UniqueNames {
public:
    UniqueNames(const std::string& what, const std::string& kind, const std::string& path)
        : _what(what), _kind(kind), _path(path) {}
    void add(const std::string& name, std::size_t line) {
        const auto [it, fresh] = _lines.emplace(upper_copy(name), line);
        if (!fresh)
            throw at_place(_what + " \"" + shown_text(name) + "\" is specified more than once in " + _kind + "!",
                           {_path, it->second, line, name});
    }

private:
    std::string _what, _kind, _path;
    std::unordered_map<std::string, std::size_t> _lines;
};

}  // namespace

MarkerTable read_marker_body(std::istream& in, int ind_num, int mk_num, MarkerBodyFile file,
                             const MarkerBodySource& source, bool whole_tokens) {
    const bool data_file = file == MarkerBodyFile::data_file;
    const char record_end = data_file ? ';' : '\n';
    const std::string kind = data_file ? "data file" : "genotype file";
    const std::string& path = source.path;

    // Rows are built from what the body holds, never sized from the declared counts
    // alone, so a wrong count in a header cannot ask for memory the file does not fill.
    MarkerTable table;
    std::vector<std::string> by_ind;  // markers as columns: one symbol string per individual
    std::vector<std::vector<std::string>> by_ind_tokens;  // the same with whole tokens
    bool by_marker = false;  // individuals as columns: one record per marker
    long long records = 0;   // records with tokens, the header included
    bool ended = false;
    UniqueNames markers("Marker", kind, path), individuals("Individual", kind, path);

    std::string text;
    std::vector<std::string> tokens;
    std::vector<std::size_t> starts;
    std::size_t line = source.first_line;  // the line where the next record begins
    std::size_t record_line = line;
    std::size_t end_line = 0;  // the line of "*MarkerEnd*"
    // The line of token k of the record.
    const auto line_of = [&](std::size_t k) {
        return record_line + static_cast<std::size_t>(std::count(text.begin(), text.begin() + starts[k], '\n'));
    };
    const auto fail = [&](const std::string& message, std::size_t k, bool with_token) {
        return at_place(message, with_token ? InputPlace{path, line_of(k), 0, tokens[k]} : InputPlace{path, line_of(k)});
    };
    while (std::getline(in, text, record_end)) {
        record_line = line;
        line += data_file ? static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) : 1;
        if (split_tokens(text, tokens, kValueDelims, &starts) == 0) continue;
        to_upper(tokens[0]);
        if (data_file && tokens[0] == "*MARKEREND*") {
            ended = true;
            end_line = line_of(0);
            break;
        }
        const long long count = static_cast<long long>(tokens.size());
        const std::size_t last = tokens.size() - 1;
        if (records++ == 0) {  // header
            by_marker = tokens[0] == "#MK";
            table.individuals_as_columns = by_marker;
            if (by_marker) {
                if (count < ind_num + 1LL)
                    throw fail(num(ind_num + 1LL - count) + " indiviudal name(s) absent in " + kind + "!", last, false);
                if (count > ind_num + 1LL)
                    throw fail("Please check the " + kind + " again: 1. Whether too many individual names are "
                               "specified in " + kind + "?\n 2. Have you terminated each marker data line with a \";\"?",
                               static_cast<std::size_t>(ind_num) + 1, true);
                table.ind_names.assign(tokens.begin() + 1, tokens.end());
                for (std::size_t k = 1; k < tokens.size(); ++k) {
                    individuals.add(tokens[k], line_of(k));
                    table.ind_lines.push_back(line_of(k));
                }
            } else {
                if (count < mk_num + 1LL)
                    throw fail(num(mk_num + 1LL - count) + " marker name(s) absent in " + kind + "!", last, false);
                if (count > mk_num + 1LL)
                    throw fail("Please check the " + kind + " again: 1. Whether too many marker names are specified "
                               "in " + kind + "?\n 2. Have you terminated each marker data line with a \";\"? ",
                               static_cast<std::size_t>(mk_num) + 1, true);
                table.mk_names.assign(tokens.begin() + 1, tokens.end());
                for (std::size_t k = 1; k < tokens.size(); ++k) {
                    markers.add(tokens[k], line_of(k));
                    table.mk_lines.push_back(line_of(k));
                }
            }
            continue;
        }
        const long long r = records - 1;  // data record, from 1
        if (by_marker) {
            table.mk_names.push_back(tokens[0]);
            if (r > mk_num) throw fail("Too many marker data lines specified in " + kind + "!", 0, true);
            if (count < ind_num + 1LL)
                throw fail(num(ind_num + 1LL - count) + " marker data point(s) of marker \"" + shown_text(tokens[0]) +
                               "\" absent in " + kind + "!",
                           last, false);
            if (count > ind_num + 1LL)
                throw fail("Too many marker data points of marker \"" + shown_text(tokens[0]) + "\" absent in " + kind + "!",
                           static_cast<std::size_t>(ind_num) + 1, true);
            markers.add(tokens[0], line_of(0));
            table.mk_lines.push_back(line_of(0));
            if (whole_tokens) {
                table.token_rows.emplace_back(tokens.begin() + 1, tokens.end());
                continue;
            }
            std::string row(ind_num, '.');
            for (int i = 0; i < ind_num; ++i) row[i] = tokens[i + 1][0];
            table.rows.push_back(std::move(row));
        } else {
            table.ind_names.push_back(tokens[0]);
            if (r > ind_num) throw fail("Too many marker genotype data lines specified in " + kind + "!", 0, true);
            if (count < mk_num + 1LL)
                throw fail(num(mk_num + 1LL - count) + " marker data of the " + num(r) + "th ind. absent in " + kind +
                               "!",
                           last, false);
            if (count > mk_num + 1LL)
                throw fail("Too many marker data of ind. " + shown_text(tokens[0]) + " specified in " + kind + "!",
                           static_cast<std::size_t>(mk_num) + 1, true);
            individuals.add(tokens[0], line_of(0));
            table.ind_lines.push_back(line_of(0));
            if (whole_tokens) {
                by_ind_tokens.emplace_back(tokens.begin() + 1, tokens.end());
                continue;
            }
            std::string symbols(mk_num, '.');
            for (int k = 0; k < mk_num; ++k) symbols[k] = tokens[k + 1][0];
            by_ind.push_back(std::move(symbols));
        }
    }
    const InputPlace end{path, end_line};
    if (data_file && !ended) throw at_place("Can not find the key word \"*MarkerEnd*\" in data file!", {path});
    if (by_marker && records < mk_num + 1LL)
        throw at_place(num(mk_num + 1LL - records) + " line(s) marker data absent in " + kind + "!", end);
    if (!by_marker && records < ind_num + 1LL)
        throw at_place(num(ind_num + 1LL - records) + " line(s) of marker data absent in " + kind + "!", end);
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
