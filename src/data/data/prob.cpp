// Conditional genotype probabilities of the two-founder populations: each side of a
// position walks through missing and partly informative markers to the nearest
// marker with a P1, P2 or F1 call, multiplying the population's two-locus matrices.
#include <cmath>

#include "base/Error.h"
#include "data/GenetFunc.h"
#include "data/TwoLocus.h"
#include "data/data.h"

namespace {

constexpr const char* kIllegal = "Illegal inputted parameters! data::calcu_pk";

bool is_fraction(double r) { return r >= 0.0 && r <= 0.5; }  // false for NaN

// Product of the step matrices, first step on the left.
class Walk {
public:
    void step(const data& pop, double r, char sym) {
        thread_local dmat m;
        pop.Trans_mat(m, r, sym);
        TwoLocus::Mat3 next{};
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                for (int k = 0; k < 3; ++k) next[i][j] += _prod[i][k] * m[k][j];
        _prod = next;
    }
    // Entry k: the sum of row k of the product.
    void row_sums(dvec& out) const {
        out.resize(3);
        for (int k = 0; k < 3; ++k) out[k] = _prod[k][0] + _prod[k][1] + _prod[k][2];
    }

private:
    TwoLocus::Mat3 _prod = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
};

// The call observed at the position excludes the classes it rules out.
void apply_position_call(dvec& side, const std::vector<char>& mk_sym, char sym) {
    const unsigned keep = TwoLocus::allowed(TwoLocus::kMeaning, mk_sym, sym);
    for (int k = 0; k < 3; ++k)
        if (!((keep >> k) & 1u)) side[k] = 0.0;
}

}  // namespace

void data::calcu_pL_bp(dvec& out, int ind, int c, int a, double rL, char sym) const {
    if (!has_calls(c, ind) || a >= _mk_num_chr[c] || !is_fraction(rL)) throw kels::Error(kIllegal);
    if (a < 0) {
        out.assign(3, 1.0);
    } else {
        if (_geno.markers(c) < a + 1) throw kels::Error(kIllegal);
        const auto k = static_cast<std::size_t>(ind);
        Walk walk;
        for (int i = a; i >= 0; --i) {
            const char call = _geno(c, k, i);
            walk.step(*this, i == a ? rL : GenetFunc::r(_dist[c][i + 1], _flags.map_func), call);
            if (TwoLocus::fully_informative(TwoLocus::symbol_slot(_mk_sym, call))) break;
        }
        walk.row_sums(out);
    }
    apply_position_call(out, _mk_sym, sym);
}

void data::calcu_pR_bp(dvec& out, int ind, int c, int b, double rR, char sym) const {
    if (!has_calls(c, ind) || b < 0 || !is_fraction(rR)) throw kels::Error(kIllegal);
    const int m = _mk_num_chr[c];
    if (b >= m) {
        out.assign(3, 1.0);
    } else {
        if (_geno.markers(c) < m) throw kels::Error(kIllegal);
        const auto k = static_cast<std::size_t>(ind);
        Walk walk;
        for (int i = b; i < m; ++i) {
            const char call = _geno(c, k, i);
            walk.step(*this, i == b ? rR : GenetFunc::r(_dist[c][i], _flags.map_func), call);
            if (TwoLocus::fully_informative(TwoLocus::symbol_slot(_mk_sym, call))) break;
        }
        walk.row_sums(out);
    }
    apply_position_call(out, _mk_sym, sym);
}

void data::calcu_pk(dvec& out, int ind, int c, int a, int b, double rL, double rR, char sym) const {
    if (c < 0 || ind < 0 || b < 0 || !is_fraction(rL) || !is_fraction(rR)) throw kels::Error(kIllegal);
    // The products of the prior with the side likelihoods need a prior of three classes.
    if (_prior.empty()) throw kels::Error("Empty vector! MatFunc::comp_product");
    if (_prior.size() != 3) throw kels::Error("Two vector mismatch! MatFunc::comp_product");
    thread_local dvec L, R;
    calcu_pL_bp(L, ind, c, a, rL, sym);
    calcu_pR_bp(R, ind, c, b, rR, sym);
    out.resize(3);
    double norm = 0.0;
    for (int k = 0; k < 3; ++k) {
        out[k] = _prior[k] * L[k] * R[k];
        norm += _prior[k] * (L[k] * R[k]);
    }
    // Contradicting calls leave no class possible: no probabilities rather than NaN.
    if (!is_equal(norm, 0.0) && std::fabs(norm) <= 1e28) {
        for (double& p : out) p /= norm;
    } else {
        out.assign(3, 0.0);
    }
}
