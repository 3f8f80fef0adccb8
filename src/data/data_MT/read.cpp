// The multi-way data file: the native layout, with founder symbols and whole genotype
// tokens, no input-file flags, no imputation, no replicate means and no outlier filter.
#include <fstream>
#include <numeric>
#include <set>

#include "data/data_MT.h"
#include "base/Error.h"
#include "data/HeaderKeys.h"
#include "io/InputPlace.h"
#include "io/MarkerBody.h"
#include "io/Tokens.h"

namespace {

// Required keywords, in the order a missing one is reported.
const std::vector<std::string> kRequired = {"_MultiwayCross", "_Population",   "_Genotypes",
                                            "_Observations",  "_TotalMarker",  "_TraitNumber",
                                            "_MarkerCode",    "_Environments", "_Replications"};

}  // namespace

// Scans the header word by word up to *MarkerBegin* and returns the line held in keys at that
// point, which read_data hands on as the starting place of the marker body. The map has to be
// loaded first, because _mk_num_chr is summed here and is not set here.
std::size_t data_MT::read_mt_header(std::istream& in, const std::string& path) {
    HeaderKeys keys(in, path, "data file");
    // The three effect keywords are optional, being absent from kRequired, so the flags are
    // cleared first. Otherwise a header without them would keep the values of an earlier read.
    _paternal = _maternal = _hetQTL = false;
    std::string word;
    bool begin = false;
    while (in >> word) {
        to_upper(word);
        // Words that do not begin with an underscore are passed over, so free text may stand
        // between keywords. An unknown underscore word gets past this test but matches no branch
        // below, and is dropped as well.
        if (word.empty() || (word[0] != '_' && word != "*MARKERBEGIN*")) continue;
        keys.at_keyword();
        if (word == "*MARKERBEGIN*") {
            begin = true;
            break;
        }
        if (word == "_MULTIWAYCROSS") {
            const std::string token = keys.values("_MultiwayCross", "population name")[0];
            _founder_num = leading_int(token);
            // The classes exist for four and eight founders only.
            if (_founder_num != 4 && _founder_num != 8)
                throw keys.at_token("Invalid number after the key word \"_MultiwayCross\" in the data file!", token);
            // Runs after the check above, so this reader builds the table for 4 or 8 founders
            // only.
            make_pair_table();
        } else if (word == "_POPULATION") {
            const auto t = keys.values("_Population", "population name");
            keys.check_population_words(t);
            _pop_name = t[0];
            // The comparison is exact, letter case included. _inbred later decides which classes
            // have a prior above zero.
            _inbred = _pop_name == "RIL" || _pop_name == "RI" || _pop_name == "DH";
        } else if (word == "_PATERNALEFFECTS") {
            _paternal = HeaderKeys::is_yes(keys.values("_PaternalEffects", "information"));
        } else if (word == "_MATERNALEFFECTS") {
            _maternal = HeaderKeys::is_yes(keys.values("_MaternalEffects", "information"));
        } else if (word == "_HETEROSISQTL") {
            _hetQTL = HeaderKeys::is_yes(keys.values("_HeterosisQTL", "information"));
        } else if (word == "_GENOTYPES") {
            _ind_num = keys.count("_Genotypes", "genotype");
        } else if (word == "_OBSERVATIONS") {
            _obs_num = keys.count("_Observations", "observation");
        } else if (word == "_TOTALMARKER") {
            _mk_num = keys.count("_TotalMarker", "total marker");
            // The 0LL start makes the sum run in long long, so many chromosomes cannot overflow an
            // int before the comparison.
            if (_mk_num != std::accumulate(_mk_num_chr.begin(), _mk_num_chr.end(), 0LL))
                throw keys.at("The total marker number are not the same in the map and data files!");
        } else if (word == "_TRAITNUMBER") {
            _trait_num = keys.count("_TraitNumber", "trait");
        } else if (word == "_MARKERCODE") {
            const auto t = rest_of_line_tokens(in);
            const long long F = _founder_num;
            // The limits use the founder number read so far, so _MultiwayCross has to stand above
            // _MarkerCode. Four founders allow 4 to 6 + 8 = 14 codes, eight founders allow 8 to 28
            // + 16 = 44.
            if (static_cast<long long>(t.size()) > F * (F - 1) / 2 + 2 * F)
                throw keys.at("Too many marker codes specified in data file!");
            if (static_cast<long long>(t.size()) < F) throw keys.at("Too few marker codes specified in data file!");
            // This branch takes its line directly instead of through keys.values, so it marks the
            // keyword itself for the final keys.require.
            keys.mark("_MarkerCode");
            try {
                parse_codes(t);
            } catch (const kels::Error& e) {
                // The text of the parse_codes error is kept and thrown again through keys, which
                // adds the place of the keyword.
                throw keys.at(e.what());
            }
        } else if (word == "_ENVIRONMENTS") {
            _has_env = HeaderKeys::is_yes(keys.values("_Environments", "information"));
        } else if (word == "_REPLICATIONS") {
            _has_rep = HeaderKeys::is_yes(keys.values("_Replications", "information"));
        }
    }
    if (!begin) throw at_place("Can not find the key word \"*MarkerBegin*\" in data file!", {path});
    // Checked after the loop has stopped at *MarkerBegin*, so a required keyword that stands below
    // the marker body counts as absent.
    keys.require(kRequired);
    return keys.line;
}

// Turns the marker table into lists indexed by chromosome, individual and marker. The rows of the
// table follow the map order, so one running row number serves all chromosomes: with 3 markers on
// the first, marker 0 of the second is row 3.
void data_MT::read_mt_markers(std::istream& in, const std::string& path, std::size_t first_line) {
    MarkerTable table = read_marker_body(in, _ind_num, _mk_num, MarkerBodyFile::data_file, {path, first_line}, true);
    _geno_raw.assign(_chr_num, std::vector<std::vector<std::string>>(_ind_num));
    _geno_cls.assign(_chr_num, std::vector<std::vector<std::string>>(_ind_num));
    std::size_t row = 0;
    for (int c = 0; c < _chr_num; ++c)
        for (int k = 0; k < _mk_num_chr[c]; ++k, ++row) {
            for (int i = 0; i < _ind_num; ++i) {
                std::string& token = table.token_rows[row][i];
                // A token that names no class of the population (a heterozygote in inbred
                // lines, three alleles, a conjunction alone) is refused here as well.
                std::string name = valid_geno(token) ? norm_geno(token) : std::string();
                // A missing call "." is accepted before Class_of is asked, since it belongs to no
                // class.
                if (name.empty() || (name != "." && Class_of(name) < 0))
                    throw at_place("Invalid genotype type of marker \"" + shown_text(table.mk_names[row]) +
                                       "\" from ind. " + shown_text(table.ind_names[static_cast<std::size_t>(i)]) +
                                       " in data file!",
                                   {path, table.line_of(row, static_cast<std::size_t>(i)), 0, token});
                // Both strings are moved only after the check, because the error message still
                // needs the token. The table's tokens must not be read after this loop.
                _geno_cls[c][i].push_back(std::move(name));
                _geno_raw[c][i].push_back(std::move(token));
            }
        }
    // Done after the genotype loop, so the messages above quote the names as the table first held
    // them, and before the names are moved into the members.
    upper_case_record_names(table);
    _ind_index = std::move(table.ind_names);
    _mk_names.assign(_chr_num, {});
    row = 0;
    for (int c = 0; c < _chr_num; ++c)
        for (int k = 0; k < _mk_num_chr[c]; ++k) _mk_names[c].push_back(std::move(table.mk_names[row++]));
}

// The order matters: the header supplies the counts, founder number and codes with which the
// marker body is sized and checked, and the traits are then read from the same stream.
void data_MT::read_data(const std::string& path) {
    std::ifstream in;
    open_input(in, path, "Can not open the data file \"" + path + "\" !");
    const std::size_t body_line = read_mt_header(in, path);
    read_mt_markers(in, path, body_line);
    make_founder_grps();
    read_data_file_traits(in, path);
    RemoveMissObs();
    count_labels();
}
