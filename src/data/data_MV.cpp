/*
 * Presents a population to multi-trait analysis by putting trait groups in the place of single
 * traits. Construction reads the groups from the data file header, copies the base fields from the
 * wrapped object, and lists for each group the lines with a missing member trait. Phenotype
 * matrices and genotype coefficients are then both built over a group's kept lines in the same
 * order, so their rows match. Questions about the map and the population as a whole are passed on
 * to the wrapped object.
 */
#include "data/data_MV.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <fstream>

#include "base/Error.h"
#include "io/InputPlace.h"
#include "io/Tokens.h"
#include "base/BuildFamily.h"

namespace {
std::string num(long long v) { return std::to_string(v); }
}  // namespace

// Ownership is taken over last. Until then _source points at the caller's object, which wrapped()
// needs during the steps below, and an error thrown by any of them leaves the caller's pointer
// intact. The order is fixed too: copy_base supplies the phenotype lines that RemoveMissObs goes
// through.
data_MV::data_MV(std::unique_ptr<data>& wrapped, const std::string& path) : _source(wrapped.get()) {
    if (wrapped->_src_form == 0) read_groups(path);
    copy_base();
    RemoveMissObs();
    calc_sample_ratio();
    _wrapped = std::move(wrapped);
    _source = nullptr;
}

data_MV::~data_MV() = default;

// Finds the first _TraitNumber above *MarkerBegin* and takes the tokens after the number as
// groups. For example, "_TraitNumber 3 1+3 2" gives _trait_num 3 and the groups {0,2} and {1},
// counted from 0.
void data_MV::read_groups(const std::string& path) {
    std::ifstream in(path);
    if (!in) throw kels::Error("Can not open the data file \"" + path + "\" !");
    // A byte order mark would otherwise stick to the first word of the file and keep it from
    // matching a keyword.
    skip_byte_order_mark(in);
    std::string word;
    while (in >> word) {
        to_upper(word);
        if (word == "*MARKERBEGIN*") break;
        if (word != "_TRAITNUMBER") continue;
        // Taken before getline moves the stream past the keyword's line.
        const std::size_t line_no = current_line(in, path);
        std::string line;
        std::getline(in, line);
        std::vector<std::string> tokens;
        split_tokens(line, tokens, " \t");
        if (tokens.empty())
            throw kels::Error("Multiple traits analysis:: No number found after \"_TraitNumber\" in data file!");
        _trait_num = leading_int(tokens[0]);
        if (_trait_num < 2) throw kels::Error("Multiple traits analysis:: Invalid trait number in data file!");
        // The members are numbered from 1 over the traits of the data set; a bad group
        // names the data file, the line and the group's token.
        const int traits = wrapped()._trait_num;
        for (std::size_t i = 1; i < tokens.size(); ++i) {
            const InputPlace place{.file = path, .line = line_no, .token = tokens[i]};
            std::vector<std::string> members;
            // Blanks and tabs have already separated the groups, so within a token it is the
            // comma, the semicolon and the plus sign that separate members.
            split_tokens(tokens[i], members, " ,\t;\n+");
            auto& group = _groups.emplace_back();
            for (const auto& m : members) {
                const int k = leading_int(m);
                if (k < 1 || k > traits)
                    throw at_place("Multiple traits analysis:: The trait number " + shown_text(m) + " of the group " +
                                       shown_text(tokens[i]) + " is not a trait from 1 to " + num(traits) +
                                       " in data file!",
                                   place);
                // A trait twice in one group would make the group's error matrix singular.
                if (std::find(group.begin(), group.end(), k - 1) != group.end())
                    throw at_place("Multiple traits analysis:: The trait number " + shown_text(m) +
                                       " stands twice in the group " + shown_text(tokens[i]) + " in data file!",
                                   place);
                // The file counts traits from 1, while _groups holds indexes from 0 that go
                // straight into _pheno and _trait_names.
                group.push_back(k - 1);
            }
            // Reached by a token made of separators alone, such as ",".
            if (group.empty())
                throw at_place("Multiple traits analysis:: The group " + shown_text(tokens[i]) +
                                   " names no trait in data file!",
                               place);
        }
        _group_num = static_cast<int>(_groups.size());
        // Needs the finished _groups, so it comes after the loop over the tokens.
        group_names();
        return;
    }
    throw kels::Error("Multiple traits analysis:: Can not find the key word \"_TraitNumber\" in data file!");
}

// Here k is the place within the group, not a trait number: for the group {0,2}, k = 1 gives the
// name of trait index 2.
const std::string& data_MV::Member_name(int g, int k) const {
    check_index(g, static_cast<long long>(_groups.size()), "Trait group index", "Member_name");
    check_index(k, static_cast<long long>(_groups[g].size()), "Trait index", "Member_name");
    return wrapped()._trait_names.at(static_cast<std::size_t>(_groups[g][k]));
}

// Joins the member names with a comma and a blank, in the order of the group, so members named A
// and C give "A, C". The list runs parallel to _groups and must be rebuilt if the groups change.
void data_MV::group_names() {
    const auto& names = wrapped()._trait_names;
    _group_names.clear();
    for (const auto& group : _groups) {
        std::string name;
        for (std::size_t k = 0; k < group.size(); ++k) name += (k ? ", " : "") + names[group[k]];
        _group_names.push_back(std::move(name));
    }
}

// Inherited code reads these fields from this object, not from the wrapped one, so a base field
// that such code starts to use has to be added here. _trait_num is left out on purpose of the
// groups: it keeps the number that read_groups stored.
void data_MV::copy_base() {
    const data& w = wrapped();
    _pop_name = w._pop_name;
    _pop_file = w._pop_file;
    _run = w._run;
    _rep_blocks = w._rep_blocks;
    _flags = w._flags;
    _rep_of_obs = w._rep_of_obs;
    _env_of_obs = w._env_of_obs;
    _env_of_obs_g = w._env_of_obs_g;
    _ind_of_obs = w._ind_of_obs;
    _ind_of_obs_g = w._ind_of_obs_g;
    _mk_num = w._mk_num;
    _chr_num = w._chr_num;
    _mk_num_chr = w._mk_num_chr;
    _geno = w._geno;
    _pheno = w._pheno;
    _pheno_g = w._pheno_g;
    _obs_num = w._obs_num;
    _obs_num_g = w._obs_num_g;
    // what the inherited views of environments and cofactors read
    _env_set = w._env_set;
    _env_num = w._env_num;
    // This function is not a template, so the branch is still compiled when cofactors are off, and
    // the fields must exist in either case.
    if constexpr (kFamily.cofactors) {
        _has_cof = w._has_cof;
        _cof_num = w._cof_num;
        _cof_vals = w._cof_vals;
        _cof_txt = w._cof_txt;
    }
}

void data_MV::RemoveMissObs() {
    const std::vector<std::string> names = wrapped()._ind_index;
    const int groups = static_cast<int>(_groups.size());
    auto missing_on = [&](const std::vector<int>& group, const std::vector<std::vector<std::string>>& pheno, int line) {
        return std::any_of(group.begin(), group.end(), [&](int t) { return pheno[t][line] == "."; });
    };
    _used_ind.assign(groups, {});
    _miss.assign(groups, {});
    for (int i = 0; i < _obs_num; ++i) {
        // individuals are named in any letter case, as the population's own linking allows
        const std::size_t k = find_name(names, _ind_of_obs[i]);
        // find_name answers with the size of the list when there is no match, so this has to be
        // tested before k is used as an index.
        if (k == names.size())
            throw kels::Error("No predefined ind. " + shown_text(_ind_of_obs[i]) +
                              " in data file! data_MV::RemoveMissObs");
        for (int g = 0; g < groups; ++g) {
            // Lines are visited in rising order, so _miss[g] is sorted, which group_columns
            // depends on. _used_ind[g] gets one entry per kept line, so an individual with several
            // lines appears several times.
            if (missing_on(_groups[g], _pheno, i)) _miss[g].push_back(i);
            else _used_ind[g].push_back(static_cast<int>(k));
        }
    }
    _miss_g.assign(groups, {});
    for (int h = 0; h < _obs_num_g; ++h) {
        // For the copy lines the individual is only checked to exist; no list of used individuals
        // is built from them.
        if (find_name(names, _ind_of_obs_g[h]) == names.size())
            throw kels::Error("No predefined ind. " + shown_text(_ind_of_obs_g[h]) + " in data file!");
        for (int g = 0; g < groups; ++g)
            if (missing_on(_groups[g], _pheno_g, h)) _miss_g[g].push_back(h);
    }
}

// ---------------------------------------------------------------- answered per group

bool data_MV::Is_multi_trait() const { return true; }
// Callers that loop over traits thereby loop over groups, and the index they pass to the methods
// below is a group index.
int data_MV::Trait_num() const { return _group_num; }

const std::string& data_MV::Trait_name(int g) const {
    check_index(g, static_cast<long long>(_group_names.size()), "Trait group index", "Trait_name");
    return _group_names[g];
}

int data_MV::Mk_num() const { return _mk_num; }

std::vector<std::string> data_MV::Pop_labels(int g) const {
    check_index(g, static_cast<long long>(_miss.size()), "Trait group index", "Pop_labels");
    // One label per kept line, as many as each column of Pheno_mat holds.
    return std::vector<std::string>(_obs_num - _miss[g].size(), _pop_name);
}

// One column per member trait over the kept lines (copy lines) of the group.
static void group_columns(const std::vector<int>& group, const std::vector<std::vector<std::string>>& pheno,
                          int lines, const std::vector<int>& miss, dmat& out) {
    out.assign(group.size(), {});
    for (std::size_t k = 0; k < group.size(); ++k) {
        std::size_t next = 0;
        for (int i = 0; i < lines; ++i) {
            if (next < miss.size() && miss[next] == i) {
                ++next;
                continue;
            }
            out[k].push_back(leading_double(pheno[group[k]][i]));
        }
    }
}

void data_MV::Pheno_mat(int g, dmat& out) const {
    check_index(g, static_cast<long long>(_miss.size()), "Trait group index", "Pheno_mat");
    group_columns(_groups[g], _pheno, _obs_num, _miss[g], out);
}

void data_MV::Pheno_mat_geno(int g, dmat& out) const {
    check_index(g, static_cast<long long>(_miss_g.size()), "Trait group index", "Pheno_mat_geno");
    // The copy lines have their own count and their own list of missing lines; mixing them with
    // _obs_num or _miss would shift the rows.
    group_columns(_groups[g], _pheno_g, _obs_num_g, _miss_g[g], out);
}

// Coefficients over the group's kept lines, from the wrapped population's genotypes and
// genotype probabilities: at every marker in map order, or at a test position between
// marker m and m + 1 (on marker m itself its own call is the call at the position).
void data_MV::marker_coeffs(int g, dmat& out, bool dominance) const {
    check_index(g, static_cast<long long>(_used_ind.size()), "Trait group index", "Coeff_a_mk");
    const data& w = wrapped();
    out.clear();
    for (int c = 0; c < _chr_num; ++c)
        for (int i = 0; i < _mk_num_chr[c]; ++i) {
            auto& column = out.emplace_back();
            // Going through _used_ind keeps the entries in the order of the rows of Pheno_mat for
            // the same group.
            for (int k : _used_ind[g]) column.push_back(dominance ? w.Coeff_d(k, c, i) : w.Coeff_a(k, c, i));
        }
}

void data_MV::position_coeffs(std::vector<double>& out, int g, int c, int m, double rL, double rR,
                              bool dominance) const {
    check_index(g, static_cast<long long>(_used_ind.size()), "Trait group index", "Coeff_a_pos");
    check_mk(c, m, "Coeff_a_pos");
    const data& w = wrapped();
    // A distance to the left marker below DBL_EPSILON counts as standing on marker m. Elsewhere
    // "." is passed, so the position is treated as having no call of its own.
    const bool on_marker = std::fabs(rL) < DBL_EPSILON;
    dvec p;
    out.clear();
    for (int k : _used_ind[g]) {
        w.calcu_pk(p, k, c, m, m + 1, rL, rR, on_marker ? _geno(c, static_cast<std::size_t>(k), m) : '.');
        // With p = {1, 0, 0} the additive value is 1 and the dominance value -0.5; with p = {0, 1,
        // 0} they are 0 and 0.5.
        out.push_back(dominance ? (p[1] - p[0] - p[2]) / 2 : p[0] - p[2]);
    }
}

void data_MV::Coeff_a_mk(int g, dmat& out) const { marker_coeffs(g, out, false); }
void data_MV::Coeff_d_mk(int g, dmat& out) const { marker_coeffs(g, out, true); }
void data_MV::Coeff_a_pos(std::vector<double>& out, int g, int c, int m, double rL, double rR) const {
    position_coeffs(out, g, c, m, rL, rR, false);
}
void data_MV::Coeff_d_pos(std::vector<double>& out, int g, int c, int m, double rL, double rR) const {
    position_coeffs(out, g, c, m, rL, rR, true);
}

// ---------------------------------------------------------------- the wrapped object's answers

double data_MV::Intv_len(int c, int i) const { return wrapped().Intv_len(c, i); }
double data_MV::Mk_pos(int m) const { return wrapped().Mk_pos(m); }
double data_MV::Mk_pos_chr(int c, int i) const { return wrapped().Mk_pos_chr(c, i); }
double data_MV::M_M_dst_chr(int c, int i, int j) const { return wrapped().M_M_dst_chr(c, i, j); }
double data_MV::Total_len() const { return wrapped().Total_len(); }
double data_MV::Mean_intv() const { return wrapped().Mean_intv(); }
int data_MV::Mk_index(int c, const std::string& name) const { return wrapped().Mk_index(c, name); }
std::string data_MV::Chr_short_name(int c) const { return wrapped().Chr_short_name(c); }
int data_MV::Chr_of_mk(int m) const { return wrapped().Chr_of_mk(m); }
int data_MV::Mk_in_chr(int m) const { return wrapped().Mk_in_chr(m); }
int data_MV::Founder_num() const { return wrapped().Founder_num(); }
bool data_MV::Is_chr_first(int m) const { return wrapped().Is_chr_first(m); }
bool data_MV::Is_chr_last(int m) const { return wrapped().Is_chr_last(m); }
void data_MV::Intv_mk_names(int c, int i, std::string& first, std::string& second) const {
    wrapped().Intv_mk_names(c, i, first, second);
}
const std::string& data_MV::Mk_name_chr(int c, int i) const { return wrapped().Mk_name_chr(c, i); }
const std::string& data_MV::Mk_name(int m) const { return wrapped().Mk_name(m); }
// The expected share of homozygotes is the population's, whatever the traits.
double data_MV::Homo_freq() const { return wrapped().Homo_freq(); }
int data_MV::Pop_code() const { return wrapped().Pop_code(); }
int data_MV::Max_mk_name_len() const { return wrapped().Max_mk_name_len(); }
int data_MV::Rep_num() const { return wrapped().Rep_num(); }
int data_MV::Env_num() const { return wrapped().Env_num(); }
// Wraps the population's single _gen list as the only element, because the groups share one
// population.
std::vector<std::vector<int>> data_MV::Gen_lists() const { return {wrapped()._gen}; }
bool data_MV::Has_HetQTL() const { return wrapped().Has_HetQTL(); }
bool data_MV::Flag_b() const { return wrapped().Flag_b(); }
