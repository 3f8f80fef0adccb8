// The multi-way data file: the native layout, with founder symbols and whole genotype
// tokens, no input-file flags, no imputation, no replicate means and no outlier filter.
#include <fstream>
#include <numeric>
#include <set>

#include "data/data_MT.h"
#include "base/Error.h"
#include "io/InputPlace.h"
#include "io/MarkerBody.h"
#include "io/Tokens.h"

namespace {

// Required keywords, in the order a missing one is reported.
const std::vector<std::string> kRequired = {"_MultiwayCross", "_Population",   "_Genotypes",
                                            "_Observations",  "_TotalMarker",  "_TraitNumber",
                                            "_MarkerCode",    "_Environments", "_Replications"};

// Looks at the first token only and in any letter case. The list must not be empty, which values
// ensures by throwing first.
bool is_yes(const std::vector<std::string>& tokens) { return upper_copy(tokens[0]) == "YES"; }

}  // namespace

// Walks through the header up to *MarkerBegin*, storing each value as its keyword turns up and
// noting the required ones in seen. The stream is left just behind *MarkerBegin*, where
// read_mt_markers goes on. The marker counts per chromosome must already be known from the map.
std::size_t data_MT::read_mt_header(std::istream& in, const std::string& path) {
    std::set<std::string> seen;
    std::size_t line = 0;  // of the keyword being read
    // The lambdas capture line by reference, so an error names the line of the keyword in hand,
    // not the value line had when they were defined.
    auto at = [&](const std::string& message) { return at_place(message, {path, line}); };
    auto at_token = [&](const std::string& message, const std::string& token) {
        return at_place(message, {path, line, 0, token});
    };
    auto values = [&](const std::string& key, const std::string& what) {
        auto tokens = rest_of_line_tokens(in);
        if (tokens.empty()) throw at("No " + what + " found after \"" + key + "\" in data file!");
        // A keyword is noted only once it has a value, and the callers can therefore take element
        // 0 without a check.
        seen.insert(key);
        return tokens;
    };
    auto count = [&](const std::string& key, const char* what) {
        const std::string token = values(key, "number")[0];
        const int n = leading_int(token);
        // Zero and negative counts are refused here, because the counts later size the genotype
        // tables.
        if (n < 1) throw at_token(std::string("Invalid ") + what + " number in data file!", token);
        return n;
    };
    // These flags have optional keywords. Clearing them gives a header that lacks the keywords the
    // value false, whatever was read before.
    _paternal = _maternal = _hetQTL = false;
    std::string word;
    bool begin = false;
    while (in >> word) {
        to_upper(word);
        if (word.empty() || (word[0] != '_' && word != "*MARKERBEGIN*")) continue;
        // Taken before the branch reads the rest of the line, while the stream still stands right
        // behind the keyword.
        line = current_line(in, path);
        if (word == "*MARKERBEGIN*") {
            begin = true;
            break;
        }
        if (word == "_MULTIWAYCROSS") {
            const std::string token = values("_MultiwayCross", "population name")[0];
            _founder_num = leading_int(token);
            // The classes exist for four and eight founders only.
            if (_founder_num != 4 && _founder_num != 8)
                throw at_token("Invalid number after the key word \"_MultiwayCross\" in the data file!", token);
            make_pair_table();
        } else if (word == "_POPULATION") {
            _pop_name = values("_Population", "population name")[0];
            // An exact match with letter case; any other population name counts as not inbred.
            _inbred = _pop_name == "RIL" || _pop_name == "RI" || _pop_name == "DH";
        } else if (word == "_PATERNALEFFECTS") {
            _paternal = is_yes(values("_PaternalEffects", "information"));
        } else if (word == "_MATERNALEFFECTS") {
            _maternal = is_yes(values("_MaternalEffects", "information"));
        } else if (word == "_HETEROSISQTL") {
            _hetQTL = is_yes(values("_HeterosisQTL", "information"));
        } else if (word == "_GENOTYPES") {
            _ind_num = count("_Genotypes", "genotype");
        } else if (word == "_OBSERVATIONS") {
            _obs_num = count("_Observations", "observation");
        } else if (word == "_TOTALMARKER") {
            _mk_num = count("_TotalMarker", "total marker");
            // Compares with the map's markers summed over the chromosomes. read_mt_markers depends
            // on this equality, as it steps through the table rows by the map's counts.
            if (_mk_num != std::accumulate(_mk_num_chr.begin(), _mk_num_chr.end(), 0LL))
                throw at("The total marker number are not the same in the map and data files!");
        } else if (word == "_TRAITNUMBER") {
            _trait_num = count("_TraitNumber", "trait");
        } else if (word == "_MARKERCODE") {
            const auto t = rest_of_line_tokens(in);
            const long long F = _founder_num;
            // The bounds depend on the founder number, so _MultiwayCross must come earlier in the
            // header. For F = 4 the most is 6 + 8 = 14 codes and the least is 4.
            if (static_cast<long long>(t.size()) > F * (F - 1) / 2 + 2 * F)
                throw at("Too many marker codes specified in data file!");
            if (static_cast<long long>(t.size()) < F) throw at("Too few marker codes specified in data file!");
            // The line was read without values, so the keyword has to be noted here or the final
            // check would report it as absent.
            seen.insert("_MarkerCode");
            try {
                parse_codes(t);
            } catch (const kels::Error& e) {
                // Replaces the error by one with the same text plus the file and line, which
                // parse_codes is not given.
                throw at(e.what());
            }
        } else if (word == "_ENVIRONMENTS") {
            _has_env = is_yes(values("_Environments", "information"));
        } else if (word == "_REPLICATIONS") {
            _has_rep = is_yes(values("_Replications", "information"));
        }
    }
    if (!begin) throw at_place("Can not find the key word \"*MarkerBegin*\" in data file!", {path});
    // Follows the order of kRequired, so with several keywords absent the first in that list is
    // the one reported.
    for (const auto& key : kRequired)
        if (!seen.count(key)) throw at_place("Can not find the key word \"" + key + "\" in data file!", {path});
    // The line of *MarkerBegin*, since that keyword was the last to set it.
    return line;
}

// Checks each genotype token and files it under chromosome and individual, both as written and as
// its normalised class name. Within an individual the entries stand in map order, matching
// _mk_names[c].
void data_MT::read_mt_markers(std::istream& in, const std::string& path, std::size_t first_line) {
    MarkerTable table = read_marker_body(in, _ind_num, _mk_num, MarkerBodyFile::data_file, {path, first_line}, true);
    // Moved out before the loop, so the error message below must take the individual's name from
    // _ind_index and not from the table.
    _ind_index = std::move(table.ind_names);
    _mk_names.assign(_chr_num, {});
    _geno_raw.assign(_chr_num, std::vector<std::vector<std::string>>(_ind_num));
    _geno_cls.assign(_chr_num, std::vector<std::vector<std::string>>(_ind_num));
    std::size_t row = 0;
    for (int c = 0; c < _chr_num; ++c)
        for (int k = 0; k < _mk_num_chr[c]; ++k, ++row) {
            const std::string& marker = table.mk_names[row];
            _mk_names[c].push_back(marker);
            for (int i = 0; i < _ind_num; ++i) {
                std::string& token = table.token_rows[row][i];
                // A token that names no class of the population (a heterozygote in inbred
                // lines, three alleles, a conjunction alone) is refused here as well.
                std::string name = valid_geno(token) ? norm_geno(token) : std::string();
                // An empty name stands for a token that failed valid_geno or could not be
                // normalised. The missing call "." passes without a class.
                if (name.empty() || (name != "." && Class_of(name) < 0))
                    throw at_place("Invalid genotype type of marker \"" + marker + "\" from ind. " + _ind_index[i] +
                                       " in data file!",
                                   {path, table.line_of(row, static_cast<std::size_t>(i)), 0, token});
                _geno_cls[c][i].push_back(std::move(name));
                // The token is given up last, after the error message that may quote it.
                _geno_raw[c][i].push_back(std::move(token));
            }
        }
}

void data_MT::read_data(const std::string& path) {
    std::ifstream in;
    open_input(in, path, "Can not open the data file \"" + path + "\" !");
    const std::size_t body_line = read_mt_header(in, path);
    read_mt_markers(in, path, body_line);
    make_founder_grps();

    // Reading the marker body may have left the stream at its end or in a failed state, in which a
    // seek would not work, so the state is reset first. The search then starts from the top of the
    // file and finds *TraitBegin* wherever it stands.
    in.clear();
    in.seekg(0);
    if (!seek_keyword(in, "*TraitBegin*"))
        throw at_place("Can not find the key word \"*TraitBegin*\" in data file!", {path});
    read_trait_lines(in, InputFile::data_file, path, current_line(in, path));
    take_as_read_copy();
    RemoveMissObs();
    count_labels();
}
