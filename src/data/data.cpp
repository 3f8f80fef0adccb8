/*
 * Implements the common part of a data set: its marker map, traits and population settings. Global
 * marker numbers run from 1 across the chromosomes, while chromosome indices and places within a
 * chromosome run from 0. Chr_of_mk and Mk_in_chr convert between the two, and the lookups by
 * global number build on them. Sum_len stores the length that Total_len and Mean_intv read, so it
 * has to follow any change of the distances.
 */
#include "data/data.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <utility>

#include "base/Error.h"

data::data(int src_form, int pop_code, std::vector<int> gen)
    : _src_form(src_form), _pop_code(pop_code), _gen(std::move(gen)) {}

data::data() = default;

data::~data() = default;

// Taking long long lets int indices and container sizes be compared without narrowing.
void data::check_index(long long i, long long n, const char* what, const char* op) {
    if (i < 0 || i >= n) throw kels::Error(std::string(what) + " out of range! data::" + op);
}

void data::check_chr(int c, const char* op) const { check_index(c, _chr_num, "Chromosome index", op); }

void data::check_mk(int c, int i, const char* op) const {
    // The chromosome is checked first because the marker check reads _mk_num_chr[c].
    check_chr(c, op);
    check_index(i, _mk_num_chr[c], "Marker index", op);
}


// ---------------------------------------------------------------- map and markers

void data::Spare_1() const {}

double data::Intv_len(int c, int i) const {
    check_mk(c, i, "Intv_len");
    // Entry i is the distance leading up to marker i, so entry 0 lies before the first marker.
    return _dist[c][i];
}

double data::Mk_pos(int m) const {
    // The number is widened before 1 is taken off, so even the smallest int cannot overflow.
    check_index(static_cast<long long>(m) - 1, _mk_num, "Global marker number", "Mk_pos");
    return Mk_pos_chr(Chr_of_mk(m), Mk_in_chr(m));
}

double data::Mk_pos_chr(int c, int i) const {
    // A negative index means the chromosome's start and does not throw. Otherwise distances 2, 10,
    // 5 put marker 2 at 17.
    if (i < 0) return 0.0;
    check_mk(c, i, "Mk_pos_chr");
    double pos = 0.0;
    for (int k = 0; k <= i; ++k) pos += _dist[c][k];
    return pos;
}

double data::M_M_dst_chr(int c, int i, int j) const {
    check_mk(c, i, "M_M_dst_chr");
    check_mk(c, j, "M_M_dst_chr");
    double d = 0.0;
    // Summing starts one past the lower marker, since its own entry lies before it. Distances 2,
    // 10, 5 give 15 between markers 0 and 2 in either order, and a marker is 0 from itself.
    for (int k = std::min(i, j) + 1; k <= std::max(i, j); ++k) d += _dist[c][k];
    return d;
}

double data::Total_len() const { return _total_len; }

double data::Mean_intv() const {
    // A chromosome of k markers has k - 1 intervals, so 50 markers on 5 chromosomes make 45. The
    // check also keeps the divisor above zero.
    if (_mk_num - _chr_num <= 0) throw kels::Error("The map has no marker interval! data::Mean_intv");
    return _total_len / (_mk_num - _chr_num);
}

int data::Mk_index(int c, const std::string& name) const {
    check_chr(c, "Mk_index");
    const auto& names = _mk_names[c];
    const auto it = std::find(names.begin(), names.end(), name);
    // The result counts from 1, with -1 for an unknown name, so take 1 off before using it as an
    // in-chromosome index. Of duplicate names the first is found.
    return it == names.end() ? -1 : static_cast<int>(it - names.begin()) + 1;
}

int data::Mk_num_chr(int c) const {
    check_chr(c, "Mk_num_chr");
    return _mk_num_chr[c];
}

int data::Chr_num() const { return _chr_num; }

std::string data::Chr_short_name(int c) const {
    check_index(c, static_cast<long long>(_chr_snames.size()), "Chromosome index", "Chr_short_name");
    return _chr_snames[c];
}

// Finds the first chromosome whose running marker count reaches m: with counts 3 and 2, marker 3
// gives 0 and marker 4 gives 1. A number past the last marker gives _chr_num, which is no valid
// index, so callers have to check it.
int data::Chr_of_mk(int m) const {
    int total = 0;
    for (int c = 0; c < _chr_num; ++c) {
        total += _mk_num_chr[c];
        if (total >= m) return c;
    }
    return _chr_num;
}

int data::Mk_in_chr(int m) const {
    const int chr = Chr_of_mk(m);
    int before = 0;
    for (int c = 0; c < chr && c < _chr_num; ++c) before += _mk_num_chr[c];
    // With counts 3 and 2, marker 4 gives 4 - 3 - 1 = 0. The result is not range-checked; m = 0
    // gives -1.
    return m - before - 1;
}

bool data::Is_multi_trait() const { return false; }

int data::Founder_num() const { return _founder_num; }

void data::Founder_grps(imat&, int, int) const {}

bool data::Is_chr_first(int m) const {
    int before = 0;
    for (int c = 0; c < _chr_num; ++c) {
        // With counts 3 and 2 the first markers are 1 and 4; Is_chr_last accepts 3 and 5.
        if (m == before + 1) return true;
        before += _mk_num_chr[c];
    }
    return false;
}

bool data::Is_chr_last(int m) const {
    int total = 0;
    for (int c = 0; c < _chr_num; ++c) {
        total += _mk_num_chr[c];
        if (m == total) return true;
    }
    return false;
}

void data::Intv_mk_names(int c, int i, std::string& first, std::string& second) const {
    check_mk(c, i, "Intv_mk_names");
    // The last marker of a chromosome has no right neighbour, so it is refused here.
    check_mk(c, i + 1, "Intv_mk_names");
    first = _mk_names[c][i];
    second = _mk_names[c][i + 1];
}

const std::string& data::Mk_name_chr(int c, int i) const {
    check_mk(c, i, "Mk_name_chr");
    return _mk_names[c][i];
}

const std::string& data::Mk_name(int m) const {
    const int c = Chr_of_mk(m);
    const int i = Mk_in_chr(m);
    // Checking after the conversion catches bad numbers at both ends: 0 becomes place -1, and one
    // past the map becomes chromosome _chr_num.
    check_mk(c, i, "Mk_name");
    return _mk_names[c][i];
}

double data::Homo_freq() const { return 1.0; }

double data::Quarter_const() const { return 0.25; }

int data::Pop_code() const { return _pop_code; }

int data::Mk_num() const { return _mk_num; }

int data::Max_mk_name_len() const {
    std::size_t len = 0;
    for (const auto& names : _mk_names)
        for (const auto& name : names) len = std::max(len, name.size());
    return static_cast<int>(len);
}

double data::Sample_ratio(int trait, int env) const {
    check_index(trait, static_cast<long long>(_sample_ratio.size()), "Trait index", "Sample_ratio");
    check_index(env, static_cast<long long>(_sample_ratio[trait].size()), "Environment index", "Sample_ratio");
    const double ratio = _sample_ratio[trait][env];
    // A ratio of practically zero throws, so callers can divide by the result.
    if (std::fabs(ratio) < DBL_EPSILON) throw kels::Error("Invalid sample ratio!");
    return ratio;
}

int data::Trait_num() const { return _trait_num; }

const std::string& data::Trait_name(int i) const {
    check_index(i, static_cast<long long>(_trait_names.size()), "Trait index", "Trait_name");
    return _trait_names[i];
}

void data::Cov_labels(int, std::vector<std::string>&) const {}

int data::Rep_num() const { return _rep_num; }

int data::Env_num() const { return _env_num; }

int data::Cof_num() const { return _cof_num; }

std::vector<std::vector<int>> data::Gen_lists() const { return {_gen}; }

void data::Pheno_mat(int, dmat&) const {}

void data::Pheno_mat_geno(int, dmat&) const {}

bool data::Has_HetQTL() const { return _hetQTL; }

bool data::Flag_b() const { return _flag_b; }

bool data::Set_RIX() {
    // From here on Pop_code returns 9; the earlier code is not kept.
    _pop_code = 9;
    return true;
}

bool data::Has_cov() const { return false; }

double data::Gen_weight(const std::vector<int>&) const { return 1.0; }

// This body and the similar empty ones leave their output argument untouched, so a caller still
// sees what it held before.
void data::calcu_pk(std::vector<double>&, int, int, int, int, double, double, int) const {}
void data::calcu_pR(std::vector<double>&, int, int, int, double, int) const {}
void data::calcu_pL(std::vector<double>&, int, int, int, double, int) const {}
void data::Trans_mat_cls(dmat&, int, int, double, int, int) const {}
void data::Trans_mat(dmat&, double, char) const {}
std::vector<double> data::Prior_cls(int, int) const { return {}; }
void data::AddCoeff() {}

// ---------------------------------------------------------------- non-virtual

void data::Sum_len() {
    // Starting from zero lets the sum be taken again after the map changes.
    _total_len = 0.0;
    for (int c = 0; c < _chr_num; ++c) _total_len += Chr_len(c);
}

double data::Chr_len(int c) const {
    check_chr(c, "Chr_len");
    double len = 0.0;
    for (double d : _dist[c])
        if (d > 0) len += d;
    return len;
}

double data::M_M_dst(int m1, int m2) const {
    const int c1 = Chr_of_mk(m1);
    // Two numbers past the map both give _chr_num and pass this test, but M_M_dst_chr then throws
    // on the chromosome index.
    if (c1 != Chr_of_mk(m2)) throw kels::Error("Two markers are not in the same linkage group! double data::M_M_dst");
    return M_M_dst_chr(c1, Mk_in_chr(m1), Mk_in_chr(m2));
}

double data::Genome_pos(int m) const {
    const int chr = Chr_of_mk(m);
    double pos = Mk_pos(m);
    // Whole lengths of the earlier chromosomes are added: a marker at 15 behind one chromosome of
    // 100 lies at 115. Mk_pos has already refused a number outside the map.
    for (int c = 0; c < chr; ++c) pos += Chr_len(c);
    return pos;
}
