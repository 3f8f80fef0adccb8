/*
 * Builds the class matrix from two independent gametes, each keeping its founder with weight u or
 * changing to a given other one with v, where u + 3v = 1.
 */
#include "data/data_FwayIF2.h"

void data_FwayIF2::Trans_mat_founder(dmat& out, double r, int c, int m) const {
    zero_classes(out);
    const int F = _founder_num, K = Class_num();
    const double s = 1 / (1 + 2 * r), u = (1 - r) * s, v = r * s;
    auto T = [u, v](int a, int b) { return a == b ? u : v; };
    auto founders = [this, F](int q) { return q < F ? std::pair<int, int>{q, q} : Pair_founders(q); };
    for (int a = 0; a < K; ++a) {
        const auto [a1, a2] = founders(a);
        for (int b = 0; b < K; ++b) {
            const auto [b1, b2] = founders(b);
            // Either gamete may carry b1, hence two products for a pair. At r = 0.5, u = v = 0.25
            // gives a homozygote 0.0625 and a pair 0.125.
            out[a][b] = b < F ? T(a1, b) * T(a2, b) : T(a1, b1) * T(a2, b2) + T(a1, b2) * T(a2, b1);
        }
    }
    if (m != -1) collapse_cls(out, c, m);
}
