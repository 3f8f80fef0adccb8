/*
 * Builds class priors and transition matrices for multi-way populations, and merges founder
 * classes that a marker cannot tell apart. The merging rests on one ordered list of moves from
 * group_moves, which is applied to matrix rows, matrix columns or the prior vector. A leaf's
 * founder matrix comes in with its rows merged for the starting marker; the walk then merges
 * columns for the target marker, and the observed class, if known, selects one column.
 */
#include "data/data_MT_IS.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

void data_MT_IS::zero_classes(dmat& out) const {
    const int K = Class_num();
    out.assign(K, dvec(K, 0.0));
}

void data_MT_IS::homozygous_block(dmat& out, double same, double partner, double other, int c, int m) const {
    zero_classes(out);
    const int F = _founder_num;
    // Flipping the lowest bit gives the partner founder: 4 ^ 1 is 5 and 5 ^ 1 is 4.
    for (int i = 0; i < F; ++i)
        for (int j = 0; j < F; ++j) out[i][j] = i == j ? same : (i ^ 1) == j ? partner : other;
    if (m != -1) collapse_cls(out, c, m);
}

std::vector<std::pair<int, int>> data_MT_IS::group_moves(int c, int m) const {
    std::vector<std::pair<int, int>> moves;
    if (m == -1) return moves;
    check_mk(c, m, "group_moves");
    const int F = _founder_num;
    // Moves must be applied in list order, as they can chain. With groups {0,1} and {2,3}, pair
    // 1-3 first moves to 0-3, and the second group then carries it to 0-2.
    for (const auto& g : _founder_grps[c][m]) {
        const int g0 = g[0];
        auto in_group = [&g](int x) { return std::find(g.begin(), g.end(), x) != g.end(); };
        // Classes with both founders in the group collect on the group's first founder,
        // in class order.
        const int K = Class_num();
        for (int q = 0; q < K; ++q) {
            if (q == g0) continue;
            const auto [k, l] = q < F ? std::pair<int, int>{q, q} : Pair_founders(q);
            if (in_group(k) && in_group(l)) moves.emplace_back(q, g0);
        }
        // A later member's pairs with outside founders move to the first member's.
        for (std::size_t k = 1; k < g.size(); ++k)
            for (int x = 0; x < F; ++x)
                if (!in_group(x)) moves.emplace_back(_pair_table[g[k]][x], _pair_table[g0][x]);
    }
    return moves;
}

void data_MT_IS::collapse_cls(dmat& M, int c, int m) const {
    for (const auto& [from, to] : group_moves(c, m)) {
        for (std::size_t j = 0; j < M[to].size(); ++j) M[to][j] += M[from][j];
        std::fill(M[from].begin(), M[from].end(), 0.0);
    }
    for (auto& row : M) {
        double s = 0;
        for (double x : row) s += x;
        // Rows cleared by a move sum to zero and stay zero instead of being divided. Two merged
        // rows that each summed to 1 are divided by 2.
        if (std::fabs(s) >= DBL_EPSILON)
            for (double& x : row) x /= s;
    }
}

void data_MT_IS::class_priors(int c, int m, dvec& out) const {
    const int F = _founder_num, K = Class_num();
    out.assign(K, 0.0);
    for (int q = 0; q < K; ++q) {
        if (_inbred)
            out[q] = q < F ? 1.0 / F : 0.0;
        else
            out[q] = q < F ? 1.0 / (F * F) : 2.0 / (F * F);
    }
    for (const auto& [from, to] : group_moves(c, m)) {
        out[to] += out[from];
        out[from] = 0.0;
    }
}

dvec data_MT_IS::Prior_cls(int c, int m) const {
    dvec out;
    class_priors(c, m, out);
    return out;
}

void data_MT_IS::Trans_mat_walk(dmat& out, int c, double r, int from, int to) const {
    Trans_mat_founder(out, r, c, from);
    // Columns are added without rescaling, since each row keeps its sum.
    for (const auto& [f, t] : group_moves(c, to))
        for (auto& row : out) {
            row[t] += row[f];
            row[f] = 0.0;
        }
}

void data_MT_IS::Trans_mat_cls(dmat& out, int c, int ind, double r, int from, int to) const {
    dmat T;
    Trans_mat_walk(T, c, r, from, to);
    const int q = class_at(c, ind, to, "Trans_mat_cls");
    // No observed class leaves the full matrix. Otherwise only column q survives, and its rows are
    // not rescaled.
    if (q < 0) {
        out = std::move(T);
        return;
    }
    zero_classes(out);
    for (std::size_t n = 0; n < T.size(); ++n) out[n][q] = T[n][q];
}
