// Founder coefficients and genotype-class probabilities of the multi-way crosses.
// Each query makes the priors and pair offsets of its locus itself (Locus_at), and a
// position's queries the class matrices of their walks' steps (WalkSteps), and keeps
// them for the locus's individuals; nothing is left in the object, so the scan's threads
// share it.
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "base/Error.h"
#include "data/GenetFunc.h"
#include "data/data_MT.h"
#include "io/InputPlace.h"

namespace {

constexpr const char* kIllegal = "Illegal inputted parameters! data::calcu_pk";

bool is_fraction(double r) { return r >= 0.0 && r <= 0.5; }  // false for NaN

// Arguments of calcu_pk that are refused before anything is computed.
bool legal(int c, int ind, int b, double rL, double rR) {
    // a is not tested because -1 is legal, meaning no marker on the left; the walks check c and
    // ind against the size of the data.
    return c >= 0 && ind >= 0 && b >= 0 && is_fraction(rL) && is_fraction(rR);
}

}  // namespace

// Tells a missing genotype from a name outside the class list, since Class_of answers -1 to both.
// The walks pass over either while collecting steps, and side_walk then refuses the bad name
// through this call.
int data_MT::class_at(int c, int ind, int m, const char* op) const {
    const std::string& name = _geno_cls[c][ind][m];
    if (name == ".") return -1;
    const int q = Class_of(name);
    if (q < 0)
        throw kels::Error("Genotype \"" + shown_text(name) + "\" of ind. " + shown_text(_ind_index[ind]) +
                          " at marker \"" + shown_text(_mk_names[c][m]) + "\" names no genotype class! data_MT::" + op);
    return q;
}

// A population whose probabilities are walked has to override this; the base version refuses
// instead of handing back an empty matrix.
void data_MT::Trans_mat_walk(dmat&, int, double, int, int) const {
    throw kels::Error("No class transition matrix! data_MT::Trans_mat_walk");
}

// Gives, for each class at the locus, the weight of the genotypes met on one side. steps runs from
// the locus outwards and is consumed from its far end, at K*K operations a step. An empty list
// leaves all ones, so a side without markers tells nothing. With kept null the matrices last for
// this call only.
void data_MT::side_walk(std::vector<double>& out, int ind, int c, int h, const std::vector<std::pair<int, double>>& steps,
                        const char* message, WalkSteps* kept) const {
    const int K = Class_num();
    // out = T_0 T_1 ... T_last 1, each T_s restricted to the individual's class at its
    // marker (a missing genotype restricts nothing): from the far end, one vector
    // product per step.
    out.assign(K, 1.0);
    WalkSteps local;
    WalkSteps& cache = kept ? *kept : local;
    dvec next(K);
    for (std::size_t s = steps.size(); s-- > 0;) {
        const auto [m, r] = steps[s];
        const int from = s == 0 ? h : steps[s - 1].first;
        // The key holds neither individual nor chromosome. Individuals can share a matrix because
        // it is unrestricted, but one WalkSteps must not serve two chromosomes.
        auto [it, made] = cache.matrices.try_emplace({from, m, r});
        if (made) Trans_mat_walk(it->second, c, r, from, m);
        const dmat& T = it->second;
        // The individual's class restricts the vector and not the matrix, which would otherwise be
        // wrong for the next individual. This has to come before the product: out refers to
        // classes at m until then, and to classes at from afterwards.
        const int q = class_at(c, ind, m, "Trans_mat_cls");
        if (q >= 0)
            for (int k = 0; k < K; ++k)
                if (k != q) out[k] = 0.0;
        for (int i = 0; i < K; ++i) {
            double x = 0.0;
            for (int k = 0; k < K; ++k) x += T[i][k] * out[k];
            next[i] = x;
        }
        out.swap(next);
    }
    // At a marker its own genotype restricts the result as well; a position between markers (h =
    // -1) has none.
    if (h != -1) {
        const std::string& g = _geno_cls[c][ind][h];
        if (g != ".") {
            const int q = Class_of(g);
            if (q < 0) throw kels::Error(message);
            for (int k = 0; k < K; ++k)
                if (k != q) out[k] = 0.0;
        }
    }
}

void data_MT::calcu_pL(std::vector<double>& out, int ind, int c, int a, double rL, int h) const {
    walk_left(out, ind, c, a, rL, h, nullptr);
}

void data_MT::calcu_pR(std::vector<double>& out, int ind, int c, int b, double rR, int h) const {
    walk_right(out, ind, c, b, rR, h, nullptr);
}

// a = -1 makes no steps and gives all ones. _dist[c][k] is the distance between markers k - 1 and
// k, so the step from m + 1 down to m reads entry m + 1, while walk_right reads entry m for its
// step up to m.
void data_MT::walk_left(std::vector<double>& out, int ind, int c, int a, double rL, int h, WalkSteps* kept) const {
    if (c < 0 || c >= _chr_num || ind < 0 || static_cast<std::size_t>(ind) >= _geno_cls[c].size() ||
        a >= _mk_num_chr[c] || h >= _mk_num_chr[c] || !is_fraction(rL))
        throw kels::Error(kIllegal);
    // The walk ends at the nearest homozygous genotype: a heterozygote or a missing
    // genotype lets it go on.
    std::vector<std::pair<int, double>> steps;
    // Past a homozygote a single entry of the vector is left, so farther markers would only scale
    // the whole result by one factor, which class_probs divides out.
    for (int m = a; m >= 0; --m) {
        steps.emplace_back(m, m == a ? rL : GenetFunc::r(_dist[c][m + 1], _flags.map_func));
        const int q = Class_of(_geno_cls[c][ind][m]);
        if (q >= 0 && q < _founder_num) break;
    }
    side_walk(out, ind, c, h, steps, "processing error in void data_MT::calcu_pL !", kept);
}

// b may equal the chromosome's marker count: there are then no steps and the result is all ones.
void data_MT::walk_right(std::vector<double>& out, int ind, int c, int b, double rR, int h, WalkSteps* kept) const {
    if (c < 0 || c >= _chr_num || ind < 0 || static_cast<std::size_t>(ind) >= _geno_cls[c].size() || b < 0 ||
        h >= _mk_num_chr[c] || !is_fraction(rR))
        throw kels::Error(kIllegal);
    std::vector<std::pair<int, double>> steps;
    for (int m = b; m < _mk_num_chr[c]; ++m) {
        steps.emplace_back(m, m == b ? rR : GenetFunc::r(_dist[c][m], _flags.map_func));
        const int q = Class_of(_geno_cls[c][ind][m]);
        if (q >= 0 && q < _founder_num) break;
    }
    side_walk(out, ind, c, h, steps, "processing error in void data_MT::calcu_pR !", kept);
}

void data_MT::calcu_pk(std::vector<double>& out, int ind, int c, int a, int b, double rL, double rR, int h) const {
    // Tested before Prior_cls is asked, so that a negative c is refused first; class_probs repeats
    // the test for callers that bring their own prior.
    if (!legal(c, ind, b, rL, rR)) throw kels::Error(kIllegal);
    class_probs(out, Prior_cls(c, h), ind, c, a, b, rL, rR, h);
}

// Weighs each class by prior * L * R and divides by the sum. If only two classes have weight, both
// with prior 0.25 and with L * R of 0.6 and 0.2, they get 0.75 and 0.25.
void data_MT::class_probs(std::vector<double>& out, const dvec& prior, int ind, int c, int a, int b, double rL,
                          double rR, int h, WalkSteps* steps) const {
    if (!legal(c, ind, b, rL, rR)) throw kels::Error(kIllegal);
    std::vector<double> L, R;
    walk_left(L, ind, c, a, rL, h, steps);
    walk_right(R, ind, c, b, rR, h, steps);
    const std::size_t K = L.size();
    if (prior.empty()) throw kels::Error("Empty vector! MatFunc::comp_product");
    if (prior.size() != K) throw kels::Error("Two vector mismatch! MatFunc::comp_product");
    out.assign(K, 0.0);
    double S = 0.0;
    for (std::size_t k = 0; k < K; ++k) {
        out[k] = prior[k] * L[k] * R[k];
        S += prior[k] * (L[k] * R[k]);
    }
    // Genotypes that exclude every class: no probabilities rather than NaN.
    if (!is_equal(S, 0.0) && std::fabs(S) <= 1e28) {
        for (double& p : out) p /= S;
    } else {
        out.assign(K, 0.0);
    }
}

namespace {

// Fractions to the neighbours of marker m for the probabilities at the marker.
std::pair<double, double> marker_fractions(const std::vector<double>& dist, int m, int count, int map_func) {
    // An end marker has no neighbour on one side. The walk there is empty and does not use the
    // 0.0, which only has to pass is_fraction.
    const double rL = m == 0 ? 0.0 : GenetFunc::r(dist[m], map_func);
    const double rR = m + 1 == count ? 0.0 : GenetFunc::r(dist[m + 1], map_func);
    return {rL, rR};
}

}  // namespace

// v must already hold F entries. The halves preserve the total: a probability of 1 on pair (0,1)
// gives founders 0 and 1 a value of 0.5 each.
void data_MT::founder_alleles(const dvec& P, dvec& v) const {
    const int F = _founder_num;
    for (int k = 0; k < F; ++k) v[k] = P[k];
    for (int k = 0; k + 1 < F; ++k)
        for (int l = k + 1; l < F; ++l) {
            v[k] += 0.5 * P[_pair_table[k][l]];
            v[l] += 0.5 * P[_pair_table[k][l]];
        }
}

// A genotype that names a class settles the values at once; a missing one takes expected values
// from the neighbouring markers. A name outside the class list also reaches the last branch, where
// side_walk refuses it because h is m.
dvec data_MT::Coeff_fa_ind(int ind, int c, int m, const Locus& at) const {
    check_mk(c, m, "Coeff_fa_ind");
    const int F = _founder_num;
    dvec v(F, 0.0);
    const std::string& g = _geno_cls[c][ind][m];
    const int q = Class_of(g);
    if (q >= 0 && q < F) {
        v[q] = 1.0;
    } else if (q >= F) {
        const auto [k, l] = Pair_founders(q);
        v[k] = v[l] = 0.5;
    } else {
        const auto [rL, rR] = marker_fractions(_dist[c], m, _mk_num_chr[c], _flags.map_func);
        dvec P;
        class_probs(P, at.prior, ind, c, m - 1, m + 1, rL, rR, m);
        founder_alleles(P, v);
    }
    return v;
}

// Each pair starts with a share of 2 / F^2, 0.125 for F = 4. Within a group the later founder's
// pairs are added to the earlier one's and then zeroed: the group {0,1} raises (0,2) and (0,3) to
// 0.25, clears (0,1), (1,2) and (1,3), and leaves (2,3) at 0.125. With m = -1 nothing is merged.
dvec data_MT::Calc_fd_offset(int c, int m) const {
    const int F = _founder_num;
    dvec s(F * (F - 1) / 2, 1.0 / (F * F * 0.25 * 2));
    if (m != -1) {
        check_mk(c, m, "Calc_fd_offset");
        for (const auto& G : _founder_grps[c][m])
            for (std::size_t p = 0; p < G.size(); ++p)
                for (std::size_t q = p + 1; q < G.size(); ++q) {
                    const int u = G[p], v = G[q];
                    for (int x = 0; x < F; ++x) {
                        // Pairs inside the group are left out of the transfer; each is cleared
                        // after this loop.
                        if (std::find(G.begin(), G.end(), x) != G.end()) continue;
                        s[_pair_table[u][x] - F] += s[_pair_table[v][x] - F];
                        s[_pair_table[v][x] - F] = 0.0;
                    }
                    s[_pair_table[u][v] - F] = 0.0;
                }
    }
    for (double& x : s) x = -x;
    return s;
}

data_MT::Locus data_MT::Locus_at(int c, int m) const { return {Prior_cls(c, m), Calc_fd_offset(c, m)}; }

// Gives each pair its indicator, or its probability when the genotype is missing, less the pair's
// share. With all shares at 0.125, a heterozygote has 0.875 at its own pair and -0.125 elsewhere,
// and a homozygote has -0.125 throughout.
dvec data_MT::Coeff_fd_ind(int ind, int c, int m, const Locus& at) const {
    check_mk(c, m, "Coeff_fd_ind");
    const int F = _founder_num;
    dvec v = at.fd_offset;
    const int q = Class_of(_geno_cls[c][ind][m]);
    if (q >= F) {
        v[q - F] += 1.0;
    } else if (q < 0) {
        const auto [rL, rR] = marker_fractions(_dist[c], m, _mk_num_chr[c], _flags.map_func);
        dvec P;
        class_probs(P, at.prior, ind, c, m - 1, m + 1, rL, rR, m);
        for (std::size_t j = 0; j < v.size(); ++j) v[j] += P[F + j];
    }
    return v;
}

namespace {

// Classes kept at the locus: those with prior weight, from first to last.
std::vector<int> kept(const dvec& prior, int from, int to) {
    std::vector<int> out;
    for (int q = from; q < to; ++q)
        if (std::fabs(prior[q]) >= DBL_EPSILON) out.push_back(q);
    return out;
}

}  // namespace

namespace {

// One entry per marker in map order: per kept class (cols_of gives their places in the
// value vectors), a column over the kept lines.
template <class Cols, class Values>
void per_marker(const data_MT& pop, const std::vector<int>& inds, std::vector<dmat>& out, Cols cols_of, Values values) {
    // f counts markers across chromosomes. The columns depend on the locus alone, so entries may
    // differ in their number of columns, but within one entry each column has one value per kept
    // line, in the order of inds.
    out.assign(pop.Mk_num(), {});
    int f = 0;
    for (int c = 0; c < pop.Chr_num(); ++c)
        for (int m = 0; m < pop.Mk_num_chr(c); ++m, ++f) {
            const data_MT::Locus at = pop.Locus_at(c, m);
            const std::vector<int> cols = cols_of(at);
            out[f].assign(cols.size(), {});
            for (int i : inds) {
                const dvec v = values(i, c, m, at);
                for (std::size_t j = 0; j < cols.size(); ++j) out[f][j].push_back(v[cols[j]]);
            }
        }
}

}  // namespace

void data_MT::Coeff_fa_mk(int trait, std::vector<dmat>& out) const {
    check_index(trait, static_cast<long long>(_used_ind.size()), "Trait index", "Coeff_fa_mk");
    per_marker(
        *this, _used_ind[trait], out, [this](const Locus& at) { return kept(at.prior, 0, _founder_num); },
        [this](int i, int c, int m, const Locus& at) { return Coeff_fa_ind(i, c, m, at); });
}

void data_MT::Coeff_fd_mk(int trait, std::vector<dmat>& out) const {
    check_index(trait, static_cast<long long>(_used_ind.size()), "Trait index", "Coeff_fd_mk");
    per_marker(
        *this, _used_ind[trait], out,
        [this](const Locus& at) {
            auto pairs = kept(at.prior, _founder_num, Class_num());
            for (int& q : pairs) q -= _founder_num;  // places among the pair values
            return pairs;
        },
        [this](int i, int c, int m, const Locus& at) { return Coeff_fd_ind(i, c, m, at); });
}

// a is the marker left of the position and a + 1 the one to its right; when a is the last marker,
// the right walk is empty. steps can serve the whole loop because c, h, rL and rR are the same for
// every line.
void data_MT::Coeff_fa_pos(dmat& out, int trait, int c, int a, double rL, double rR) const {
    check_index(trait, static_cast<long long>(_used_ind.size()), "Trait index", "Coeff_fa_pos");
    check_mk(c, a, "Coeff_fa_pos");
    const int F = _founder_num;
    // A position at zero fraction from marker a is treated as that marker, so the prior is asked
    // for the marker and its genotype restricts the classes.
    const int h = std::fabs(rL) < DBL_EPSILON ? a : -1;
    const dvec prior = Prior_cls(c, h);
    const auto founders = kept(prior, 0, F);
    out.assign(founders.size(), {});
    dvec P, v(F);
    WalkSteps steps;
    for (int i : _used_ind[trait]) {
        class_probs(P, prior, i, c, a, a + 1, rL, rR, h, &steps);
        founder_alleles(P, v);
        for (std::size_t j = 0; j < founders.size(); ++j) out[j].push_back(v[founders[j]]);
    }
}

// Unlike Coeff_fd_ind, this goes through class_probs even on a marker, where side_walk leaves only
// the class of a known genotype.
void data_MT::Coeff_fd_pos(dmat& out, int trait, int c, int a, double rL, double rR) const {
    check_index(trait, static_cast<long long>(_used_ind.size()), "Trait index", "Coeff_fd_pos");
    check_mk(c, a, "Coeff_fd_pos");
    const int F = _founder_num;
    const int h = std::fabs(rL) < DBL_EPSILON ? a : -1;
    const Locus at = Locus_at(c, h);
    const auto pairs = kept(at.prior, F, Class_num());
    out.assign(pairs.size(), {});
    dvec P;
    WalkSteps steps;
    for (int i : _used_ind[trait]) {
        class_probs(P, at.prior, i, c, a, a + 1, rL, rR, h, &steps);
        // P is indexed by class and fd_offset by pair, hence the - F. If class_probs found no
        // possible class, P is all zeros and the offset alone remains.
        for (std::size_t j = 0; j < pairs.size(); ++j) out[j].push_back(P[pairs[j]] + at.fd_offset[pairs[j] - F]);
    }
}
