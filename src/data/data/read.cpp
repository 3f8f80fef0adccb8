// Reading the native data file and the genotype/phenotype pair into data: header
// keywords and input-file flags, the marker genotypes, the trait lines.
#include <algorithm>
#include <array>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <numeric>
#include <set>
#include <sstream>
#include <string_view>

#include "base/Error.h"
#include "data/HeaderKeys.h"
#include "data/data.h"
#include "io/InputPlace.h"
#include "io/MarkerBody.h"
#include "io/Tokens.h"
#include "io/TraitBody.h"
#include "base/BuildFamily.h"

namespace {

std::string num(long long v) { return std::to_string(v); }

// The keywords of the data-file header and of the phenotype-file header, in the order
// in which a missing required one is reported.
const std::vector<std::string> kDataRequired = {"_Population",  "_Genotypes",  "_Observations",
                                                "_TotalMarker", "_TraitNumber", "_MarkerCode",
                                                "_Environments", "_Replications"};
const std::vector<std::string> kPhenoRequired = {"_Population",  "_Genotypes",   "_Observations",
                                                 "_Chromosomes", "_TotalMarker", "_TraitNumber",
                                                 "_MarkerCode",  "_Environments", "_Replications"};

const std::string kTraitBegin = "*TraitBegin*";

// The first token of the stream from offset at on ("" when there is none).
std::string first_token(std::istream& in, std::uint64_t at) {
    in.clear();
    in.seekg(static_cast<std::streamoff>(at));
    std::string word;
    std::vector<std::string> tokens;
    while (read_word(in, word))
        if (split_tokens(word, tokens, kValueDelims) > 0) return tokens[0];
    return {};
}

// The offset of the last line feed among the bytes [begin, end) of the stream, read
// backwards a window at a time; none: -1.
std::int64_t last_line_feed(std::istream& in, std::uint64_t begin, std::uint64_t end) {
    std::string window(std::size_t{1} << 16, '\0');
    while (end > begin) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(window.size(), end - begin));
        in.clear();
        in.seekg(static_cast<std::streamoff>(end - n));
        if (!in.read(window.data(), static_cast<std::streamsize>(n))) return -1;
        const std::size_t k = std::string_view(window.data(), n).rfind('\n');
        if (k != std::string_view::npos) return static_cast<std::int64_t>(end - n + k);
        end -= n;
    }
    return -1;
}

// The marker body's header record from the stream's place on: whether it names the
// individuals ("#MK" first) and how many names it has. Read a piece at a time, however
// long; the stream is put back.
struct BodyHeader {
    bool individuals_named = false;
    long long names = 0;
};

BodyHeader body_header(std::istream& in) {
    const std::streampos at = in.tellg();
    const std::array<bool, 256> token = token_characters(kValueDelims);
    BodyHeader header;
    long long tokens = 0;
    bool inside = false;
    std::string first;
    std::string piece(std::size_t{1} << 16, '\0');
    for (bool more = true; more;) {
        in.read(piece.data(), static_cast<std::streamsize>(piece.size()));
        const auto got = static_cast<std::size_t>(in.gcount());
        more = got == piece.size();
        for (std::size_t i = 0; i < got; ++i) {
            const char c = piece[i];
            if (c == ';') {
                more = false;
                break;
            }
            const bool in_token = token[static_cast<unsigned char>(c)];
            if (in_token && !inside) ++tokens;
            if (in_token && tokens == 1 && first.size() < 4) first += c;
            inside = in_token;
        }
    }
    in.clear();
    in.seekg(at);
    header.individuals_named = upper_copy(first) == "#MK";
    header.names = std::max(tokens - 1, 0LL);
    return header;
}

}  // namespace

std::size_t data::read_header(std::istream& in, InputFile file, const std::string& path) {
    const bool pheno = file == InputFile::phenotype_file;
    const std::string kind = pheno ? "phenotype file" : "data file";
    const std::string end_word = pheno ? "*TRAITBEGIN*" : "*MARKERBEGIN*";
    const auto& required = pheno ? kPhenoRequired : kDataRequired;
    HeaderKeys keys(in, path, kind);
    std::size_t& line = keys.line;
    static const std::set<std::string> keywords = {
        "_MULTIWAYCROSS", "_POPULATION",  "_PATERNALEFFECTS", "_MATERNALEFFECTS", "_HETEROSISQTL",
        "_GENOTYPES",     "_OBSERVATIONS", "_CHROMOSOMES",    "_TOTALMARKER",     "_TRAITNUMBER",
        "_MARKERCODE",    "_PREDICTION",   "_COFACTORS",      "_ENVIRONMENTS",    "_REPLICATIONS"};

    std::size_t counts_line = 0;
    InputPlace total_place;      // of the "_TotalMarker" count
    InputPlace genotypes_place;  // of the "_Genotypes" count
    std::string word;
    bool begin = false;
    while (in >> word) {
        to_upper(word);
        if (word == end_word) {
            begin = true;
            keys.at_keyword();
            break;
        }
        if (!keywords.count(word)) continue;
        keys.at_keyword();
        if (!pheno && word == "_MULTIWAYCROSS") {
            _founder_num = leading_int(keys.values("_MultiwayCross", "population name")[0]);
        } else if (word == "_POPULATION") {
            const auto t = keys.values("_Population", "population name");
            keys.check_population_words(t);
            _pop_name = t[0];
            if (t.size() > 1 && upper_copy(t[1]) == "T") {
                if (!_run.map_epistasis)
                    throw keys.at_token(
                        "Please select the choice \"Map Epistasis\" if you want to map triplet interacting QTLs!", t[1]);
                _flags.map_triplet = true;
                _flags.triplet_line = keys.line;
                _flags.triplet_word = t[1];
                if (t.size() > 2 && upper_copy(t[2]) == "3D") {
                    if (_run.scan_2d)
                        _flags.scan_3d = true;
                    else
                        std::cout << keys.at_token("The 3D scan needs the 2D scan (\"-2d yes\"): the triplets are "
                                                   "sought among the loci found instead.",
                                                   t[2])
                                         .what()
                                  << "\n\n";
                }
            }
        } else if (!pheno && (word == "_PATERNALEFFECTS" || word == "_MATERNALEFFECTS" || word == "_HETEROSISQTL")) {
            const std::string key = word == "_PATERNALEFFECTS"   ? "_PaternalEffects"
                                    : word == "_MATERNALEFFECTS" ? "_MaternalEffects"
                                                                 : "_HeterosisQTL";
            const bool yes = HeaderKeys::is_yes(keys.values(key, "information"));
            (word == "_PATERNALEFFECTS" ? _paternal : word == "_MATERNALEFFECTS" ? _maternal : _hetQTL) = yes;
        } else if (word == "_GENOTYPES") {
            const auto t = keys.values("_Genotypes", "number");
            _ind_num = keys.count_of(t[0], "genotype");
            genotypes_place = {path, line, 0, t[0]};
            _flags.est_ind_geno = t.size() > 1;
            if (_flags.est_ind_geno) {
                const double r = leading_double(t[1]);
                if (!(r >= 0 && r <= 1))
                    throw keys.at_token("Invalid display scale of individual genotype estimation in " + kind + "!", t[1]);
                _flags.est_ind_ratio = r;
            }
        } else if (word == "_OBSERVATIONS") {
            const auto t = keys.values("_Observations", "number");
            _obs_num = keys.count_of(t[0], "observation");
            if (kFamily.selection_methods && pheno && t.size() == 2) {
                const std::string method = upper_copy(t[1]);
                _flags.slct_method = method == "S" ? 2 : method == "B" ? 1 : 0;
            }
        } else if (pheno && word == "_CHROMOSOMES") {
            auto t = rest_of_line_tokens(in);
            if (t.empty()) throw keys.at("No number found after \"_Observations\" in phenotype file!");
            keys.mark("_Chromosomes");
            _chr_num = leading_int(t[0]);
            if (_chr_num < 1 || static_cast<long long>(t.size()) != _chr_num + 1LL)
                throw keys.at_token("Invalid chromosome number in phenotype file!", t[0]);
            _chr_names.assign(t.begin() + 1, t.end());
        } else if (word == "_TOTALMARKER") {
            const auto t = keys.values("_TotalMarker", "number");
            _mk_num = keys.count_of(t[0], "total marker");
            total_place = {path, line, 0, t[0]};
            if (pheno) {
                _mk_num_chr.clear();
                for (std::size_t i = 1; i < t.size(); ++i) _mk_num_chr.push_back(leading_int(t[i]));
                counts_line = line;
            } else if ((_run.algorithm == 0 || has_map()) &&
                       _mk_num != std::accumulate(_mk_num_chr.begin(), _mk_num_chr.end(), 0LL)) {
                // the markers are dealt to the map's chromosomes by position
                throw keys.at_token("The total marker number are not the same in the map and data files!", t[0]);
            }
        } else if (word == "_TRAITNUMBER") {
            _trait_num = keys.count("_TraitNumber", "trait");
        } else if (word == "_MARKERCODE") {
            auto t = rest_of_line_tokens(in);
            if (t.size() > 5) throw keys.at_token("Too many marker codes specified in " + kind + "!", t[5]);
            if (t.size() < 2) throw keys.at("Too few marker codes specified in " + kind + "!");
            keys.mark("_MarkerCode");
            try {
                set_marker_codes(t);
            } catch (const kels::Error& e) {
                throw keys.at(e.what());
            }
        } else if (kFamily.prediction_options && pheno && word == "_PREDICTION") {
            const auto t = keys.values("_Prediction", "information");
            if (HeaderKeys::is_yes(t)) _flags.prediction = true;
            if (t.size() == 2 || t.size() == 3) _flags.pred_p_value = leading_double(t[1]);
            if (t.size() == 3) _flags.pred_var_ratio = leading_double(t[2]);
        } else if (word == "_COFACTORS") {
            // leading cofactor columns of the trait body, in the data file as in the
            // phenotype file (filter writes its covariates so)
            const auto t = keys.values("_Cofactors", "information");
            _has_cof = HeaderKeys::is_yes(t);
            _cof_num = 0;
            if (_has_cof) {
                if (t.size() < 2) throw keys.at("No information found about the number of cofactors");
                _cof_num = leading_int(t[1]);
                if (_cof_num < 0 || !is_number(t[1])) throw keys.at_token("Invalid cofactor number in " + kind + "!", t[1]);
            }
        } else if (word == "_ENVIRONMENTS") {
            _has_env = HeaderKeys::is_yes(keys.values("_Environments", "information"));
        } else if (word == "_REPLICATIONS") {
            const auto t = keys.values("_Replications", "information");
            _has_rep = HeaderKeys::is_yes(t);
            if (_has_rep && (_run.algorithm == 1 || (t.size() > 1 && upper_copy(t[1]) == "B"))) _rep_blocks = true;
        }
    }
    if (!begin)
        throw at_place(pheno ? "Can not find the key word \"*TraitBegin*\" in phenotype file!"
                             : "Can not find the key word \"*MarkerBegin*\" in data file!",
                       {path});
    keys.require(required);
    if (!keys.seen("_MultiwayCross")) _founder_num = 2;
    if (!kFamily.cofactors && _has_cof && _cof_num > 0)
        std::cout << "This build maps without cofactors: the " << _cof_num << " cofactor column(s) of the " << kind
                  << " are read over!" << std::endl;
    // Each genotype of the marker body takes a symbol and a separator: a count the file
    // cannot hold is refused before anything is sized by it. The body's header names one
    // of the two counts' items; the count it does not bear out is the one blamed.
    if (!pheno && 2.0 * _mk_num * _ind_num > static_cast<double>(file_size_of(path)) + 1.0) {
        const std::string cannot_hold =
            " The file cannot hold " + num(_mk_num) + " markers of " + num(_ind_num) + " individuals.";
        const BodyHeader header = body_header(in);
        const bool genotypes = header.individuals_named ? header.names != _ind_num : header.names == _mk_num;
        if (genotypes) throw at_place("Invalid genotype number in data file!" + cannot_hold, genotypes_place);
        throw at_place("Invalid total marker number in data file!" + cannot_hold, total_place);
    }
    if (pheno) {
        // The genotype file is dealt to the chromosomes by these counts.
        line = counts_line;
        if (static_cast<int>(_mk_num_chr.size()) != _chr_num)
            throw keys.at("The " + num(_mk_num_chr.size()) + " marker number(s) after \"_TotalMarker\" do not match the " +
                     num(_chr_num) + " chromosome(s) in phenotype file!");
        for (int c = 0; c < _chr_num; ++c)
            if (_mk_num_chr[c] < 1)
                throw keys.at("Invalid marker number of the " + num(c + 1) + "th chromosome in phenotype file!");
        if (std::accumulate(_mk_num_chr.begin(), _mk_num_chr.end(), 0LL) != _mk_num)
            throw keys.at("The marker numbers of the chromosomes do not add up to the total marker number in phenotype "
                     "file!");
    }
    return line;
}

void data::lay_default_distances() {
    // A pair brings no map: every chromosome's markers lie 10 cM apart in file order,
    // as the native reader lays SNPs, so the map queries have distances to read.
    const int rows = _mk_num_chr.empty() ? 0 : *std::max_element(_mk_num_chr.begin(), _mk_num_chr.end());
    _dist.assign(_chr_num, std::vector<double>(rows, -10.0));
    for (int c = 0; c < _chr_num; ++c)
        for (int i = 0; i < _mk_num_chr[c]; ++i) _dist[c][i] = i == 0 ? 0.0 : 10.0;
    _unit = "cM";
    _unit_factor = 1.0;
    _map_func_txt = "H";
}

data::MarkerBodyPlace data::read_marker_genotypes(std::istream& in, bool genotype_file, const std::string& path,
                                                  std::size_t first_line) {
    const std::streamoff begin = in.tellg();
    // Every symbol is one of the marker codes or "." (missing): the reader notes each
    // row's first other symbol, and the first in row order is reported.
    std::array<bool, 256> known{};
    known[static_cast<unsigned char>('.')] = true;
    for (char m : _mk_sym)
        if (m != '\0') known[static_cast<unsigned char>(m)] = true;
    MarkerBodySource source{path, first_line};
    source.symbols = &known;
    MarkerTable table = read_marker_body(
        in, _ind_num, _mk_num, genotype_file ? MarkerBodyFile::genotype_file : MarkerBodyFile::data_file, source);
    const std::string kind = genotype_file ? "genotype file" : "data file";

    for (std::size_t row = 0; row < table.unknown.size(); ++row)
        if (const std::size_t i = table.unknown[row]; i < table.ind_names.size())
            throw at_place("Invalid genotype type of marker \"" + shown_text(table.mk_names[row]) + "\" from ind. " +
                               shown_text(table.ind_names[i]) + " in " + kind + "!",
                           {path, table.line_of(row, i), 0, std::string(1, table.row(row)[i])});
    upper_case_record_names(table);

    // A word of the body that reads "*TraitBegin*" would be one of its tokens: the header's
    // first, a name, or a genotype whose symbol is '*'.
    MarkerBodyPlace place;
    if (!genotype_file && begin >= 0) {
        place.begin = static_cast<std::uint64_t>(begin);
        place.end = place.begin + table.end_record;
        place.end_line = table.end_record_line;
        place.passable = std::find(_mk_sym.begin(), _mk_sym.end(), kTraitBegin[0]) == _mk_sym.end() &&
                         find_name(table.mk_names, kTraitBegin) == table.mk_names.size() &&
                         find_name(table.ind_names, kTraitBegin) == table.ind_names.size() &&
                         upper_copy(first_token(in, place.begin)) != upper_copy(kTraitBegin);
    }

    _mk_names.assign(_chr_num, {});
    std::size_t next = 0;
    for (int c = 0; c < _chr_num; ++c) {
        _mk_names[c].reserve(static_cast<std::size_t>(std::max(_mk_num_chr[c], 0)));
        for (int k = 0; k < _mk_num_chr[c]; ++k) _mk_names[c].push_back(std::move(table.mk_names[next++]));
    }
    _ind_index = std::move(table.ind_names);
    // The body's rows are the store's: a marker's symbols over the individuals.
    _geno = GenotypeStore(std::move(table.symbols), static_cast<std::size_t>(_ind_num), _mk_num_chr);
    if constexpr (kFamily.imputes_genotypes) impute_genotypes(_geno);
    return place;
}

void data::read_trait_lines(std::istream& in, InputFile file, const std::string& path, std::size_t first_line) {
    TraitBodyLayout layout;
    layout.trait_num = _trait_num;
    layout.cof_num = _has_cof ? _cof_num : 0;
    layout.has_env = _has_env;
    layout.has_rep = _has_rep;
    layout.obs_num = _obs_num;
    layout.file_kind = file == InputFile::phenotype_file ? "phenotype file" : "data file";
    layout.path = path;
    layout.first_line = first_line;
    TraitBody body = read_trait_body(in, layout);
    _trait_source = {path, layout.file_kind, {}, {}};

    _trait_names = std::move(body.trait_names);
    _pheno.assign(_trait_num, {});
    _cof_txt.assign(layout.cof_num, {});
    _cof_vals.assign(layout.cof_num, {});
    auto add_label = [](std::vector<std::string>& labels, std::vector<std::string>& set, const std::string& label) {
        labels.push_back(label);
        if (std::find(set.begin(), set.end(), label) == set.end()) set.push_back(label);
    };
    for (auto& line : body.lines) {
        for (int k = 0; k < layout.cof_num; ++k) {
            _cof_vals[k].push_back(leading_double(line.cofactors[k]));
            _cof_txt[k].push_back(std::move(line.cofactors[k]));
        }
        if (_has_env) add_label(_env_of_obs, _env_set, line.env);
        if (_has_rep) add_label(_rep_of_obs, _rep_set, line.rep);
        _ind_of_obs.push_back(std::move(line.ind));
        _trait_source.individuals.push_back(std::move(line.ind_written));
        for (int t = 0; t < _trait_num; ++t) _pheno[t].push_back(std::move(line.values[t]));
        _trait_source.lines.push_back(line.line);
    }
}

void data::take_as_read_copy() {
    _pheno_g = _pheno;
    _ind_of_obs_g = _ind_of_obs;
    _env_of_obs_g = _env_of_obs;
    _obs_num_g = _obs_num;
}

bool data::averages_replicates() const { return _has_rep && !_rep_blocks; }

void data::count_labels() {
    _env_num = _env_set.empty() ? 1 : static_cast<int>(_env_set.size());
    _rep_num = _rep_set.empty() ? 1 : static_cast<int>(_rep_set.size());
    if (_has_env && _env_set.size() < 2)
        throw kels::Error(
            "Your data is actually collected from one environment, please set \"_Environments\" to \"no\"!");
    if (_has_rep && _rep_set.size() < 2)
        throw kels::Error("Your data actually have no replication, please set \"_Replications\" to \"no\"!");
}

void data::read_data(const std::string& path) {
    std::ifstream in;
    open_input(in, path, "Can not open the data file \"" + path + "\" !");
    const std::size_t body_line = read_header(in, InputFile::data_file, path);
    refuse_averaged_cofactors("data file", path);
    // Under the SNP algorithm a data set without a map lies on one chromosome; a map the
    // user gave keeps its chromosomes (names, sex chromosomes) and marker order.
    if (_run.algorithm == 1 && !has_map()) default_map();
    const MarkerBodyPlace body = read_marker_genotypes(in, false, path, body_line);
    read_data_file_traits(in, path, body);
    if (averages_replicates()) average_reps();
    filter_outliers();
    RemoveMissObs();
    count_labels();
}

void data::read_data_file_traits(std::istream& in, const std::string& path, const MarkerBodyPlace& body) {
    // The keyword is the first one from the file's start. A passable marker body holds
    // none, so the search takes the text before the body, then goes on from the start of
    // the line where the body's end record begins: after a line feed a search stands
    // between words and outside a comment, whatever came before.
    const std::int64_t feed = body.passable ? last_line_feed(in, body.begin, body.end) : -1;
    std::size_t line = 0;
    if (feed >= 0) {
        std::string head(static_cast<std::size_t>(body.begin), '\0');
        in.clear();
        in.seekg(0);
        in.read(head.data(), static_cast<std::streamsize>(head.size()));
        std::istringstream head_in(head);
        if (seek_keyword(head_in, kTraitBegin)) {
            // The word before the body is "*MarkerBegin*": the keyword ends before the head does.
            const std::streamoff got = head_in.tellg();
            const std::size_t at = got < 0 ? head.size() : static_cast<std::size_t>(got);
            line = 1 + static_cast<std::size_t>(std::count(head.begin(), head.begin() + at, '\n'));
            in.clear();
            in.seekg(static_cast<std::streamoff>(at));
        } else {
            const auto from = static_cast<std::uint64_t>(feed) + 1;
            in.clear();
            in.seekg(static_cast<std::streamoff>(from));
            if (seek_keyword(in, kTraitBegin)) line = current_line(in, path, from, body.end_line);
        }
    } else {
        rewind_input(in);
        if (seek_keyword(in, kTraitBegin)) line = current_line(in, path);
    }
    if (line == 0) throw at_place("Can not find the key word \"*TraitBegin*\" in data file!", {path});
    read_trait_lines(in, InputFile::data_file, path, line);
    take_as_read_copy();
}

void data::read_phenotype_file(const std::string& path) {
    std::ifstream in;
    open_input(in, path, "Can not open the phenotype file \"" + path + "\" !");
    read_phenotype_file(in, path);
}

void data::read_phenotype_file(std::istream& in, const std::string& path) {
    rewind_input(in);
    const std::size_t body_line = read_header(in, InputFile::phenotype_file, path);
    short_chr_names();
    read_trait_lines(in, InputFile::phenotype_file, path, body_line);
    // The pair keeps the lines as read too, so the views of the as-read copy work.
    take_as_read_copy();
    count_labels();
    refuse_averaged_cofactors("phenotype file", path);
}

void data::refuse_averaged_cofactors(const std::string& kind, const std::string& path) const {
    if (_has_cof && averages_replicates())
        throw kels::Error(
            "Cofactors can not be used with averaged replications: please set \"_Replications\" to \"yes B\" in " +
            kind + " \"" + path + "\"!");
}

void data::read_genotype_file(const std::string& path) {
    std::ifstream in;
    open_input(in, path, "Can not open the genotype file \"" + path + "\" !");
    read_marker_genotypes(in, true, path, 1);
    // Laid only now that the body has shown the counts of the phenotype file to be true.
    lay_default_distances();
    if (averages_replicates()) average_reps();
    filter_outliers();
    RemoveMissObs();
}
