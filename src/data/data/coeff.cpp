// Genotype coefficients of the two-founder populations: the additive coefficient
// P(QQ) - P(qq) and the dominance coefficient (P(Qq) - P(QQ) - P(qq)) / 2, exact
// where the call names one class and expectations under calcu_pk elsewhere. The
// founder coefficients of the multi-way crosses belong to their own classes.
#include <cfloat>
#include <cmath>

#include "data/GenetFunc.h"
#include "data/TwoLocus.h"
#include "data/data.h"

namespace {

double additive(const dvec& p) { return p[0] - p[2]; }
double dominance(const dvec& p) { return (p[1] - p[0] - p[2]) / 2; }

}  // namespace

void data::Coeff_fa_mk(int, std::vector<dmat>&) const {}
void data::Coeff_fd_mk(int, std::vector<dmat>&) const {}
void data::Coeff_fa_pos(dmat&, int, int, int, double, double) const {}
void data::Coeff_fd_pos(dmat&, int, int, int, double, double) const {}

// Probabilities at a marker from its neighbours, for a call that names no single class.
#define MARKER_COEFF(name, exact_P1, exact_P2, exact_F1, formula)                               \
    double data::name(int ind, int c, int i) const {                                         \
        check_mk(c, i, #name);                                                               \
        check_index(ind, static_cast<long long>(_geno.individuals()), "Individual index", #name); \
        const char sym = _geno(c, static_cast<std::size_t>(ind), i);                         \
        switch (TwoLocus::symbol_slot(_mk_sym, sym)) {                                       \
            case 0: return exact_P1;                                                         \
            case 1: return exact_P2;                                                         \
            case 2: return exact_F1;                                                         \
            default: break;                                                                  \
        }                                                                                    \
        const int map_func = _flags.map_func;                                                \
        const double rL = i == 0 ? 0.0 : GenetFunc::r(_dist[c][i], map_func);                \
        const double rR = i + 1 == _mk_num_chr[c] ? 0.0 : GenetFunc::r(_dist[c][i + 1], map_func); \
        thread_local dvec p;                                                                 \
        calcu_pk(p, ind, c, i - 1, i + 1, rL, rR, sym);                                      \
        return formula(p);                                                                   \
    }

MARKER_COEFF(Coeff_a, 1.0, -1.0, 0.0, additive)
MARKER_COEFF(Coeff_d, -0.5, -0.5, 0.5, dominance)
#undef MARKER_COEFF

namespace {

// One vector per marker in global order, over the trait's kept lines.
template <class Coeff>
void per_marker(const data& pop, const std::vector<int>& inds, dmat& out, Coeff coeff) {
    out.clear();
    for (int c = 0; c < pop.Chr_num(); ++c)
        for (int i = 0; i < pop.Mk_num_chr(c); ++i) {
            dvec v;
            v.reserve(inds.size());
            for (int k : inds) v.push_back(coeff(k, c, i));
            out.push_back(std::move(v));
        }
}

}  // namespace

void data::Coeff_a_mk(int trait, dmat& out) const {
    check_index(trait, static_cast<long long>(_used_ind.size()), "Trait index", "Coeff_a_mk");
    per_marker(*this, _used_ind[trait], out, [this](int k, int c, int i) { return Coeff_a(k, c, i); });
}

void data::Coeff_d_mk(int trait, dmat& out) const {
    check_index(trait, static_cast<long long>(_used_ind.size()), "Trait index", "Coeff_d_mk");
    per_marker(*this, _used_ind[trait], out, [this](int k, int c, int i) { return Coeff_d(k, c, i); });
}

// At a test position between marker m and marker m + 1; on the left marker itself its
// own call is the call at the position.
#define POSITION_COEFF(name, formula)                                                          \
    void data::name(dvec& out, int trait, int c, int m, double rL, double rR) const {         \
        check_index(trait, static_cast<long long>(_used_ind.size()), "Trait index", #name);    \
        check_mk(c, m, #name);                                                                 \
        const bool on_marker = std::fabs(rL) < DBL_EPSILON;                                    \
        thread_local dvec p;                                                                   \
        out.clear();                                                                           \
        out.reserve(_used_ind[trait].size());                                                  \
        for (int k : _used_ind[trait]) {                                                       \
            check_index(k, static_cast<long long>(_geno.individuals()), "Individual index", #name); \
            calcu_pk(p, k, c, m, m + 1, rL, rR, on_marker ? _geno(c, static_cast<std::size_t>(k), m) : '.'); \
            out.push_back(formula(p));                                                         \
        }                                                                                      \
    }

POSITION_COEFF(Coeff_a_pos, additive)
POSITION_COEFF(Coeff_d_pos, dominance)
#undef POSITION_COEFF
