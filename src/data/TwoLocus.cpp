/*
 * Finds a marker symbol's slot and builds 3 x 3 transition matrices for several population types.
 * Rows of classes a population can hold sum to 1, and the row of a class it lacks is all zero.
 * restrict_to then removes the columns a marker call rules out.
 */
#include "data/TwoLocus.h"

namespace TwoLocus {

int symbol_slot(const std::vector<char>& mk_sym, char sym) {
    // An undefined entry holds the character 0, which no genotype call matches.
    const int n = static_cast<int>(mk_sym.size() < 5 ? mk_sym.size() : 5);
    for (int i = 0; i < n; ++i)
        if (mk_sym[i] != '\0' && mk_sym[i] == sym) return i;
    return kOtherSlot;
}

Mat3 dh(double s) { return {{{1 - s, 0, s}, {0, 0, 0}, {s, 0, 1 - s}}}; }

Mat3 backcross(double s, bool to_p1) {
    if (to_p1) return {{{1 - s, s, 0}, {s, 1 - s, 0}, {0, 0, 0}}};
    return {{{0, 0, 0}, {0, 1 - s, s}, {0, s, 1 - s}}};
}

Mat3 f2(double s) {
    const double t = 1 - s;
    // For s = 0.1 the first row is 0.81, 0.18, 0.01 and the middle row 0.09, 0.82, 0.09.
    return {{{t * t, 2 * s * t, s * s}, {s * t, s * s + t * t, s * t}, {s * s, 2 * s * t, t * t}}};
}

Mat3 silkworm_bc(double r) { return {{{1 - r, r, 0}, {r, 1 - r, 0}, {0, 0, 0}}}; }

Mat3 silkworm_f2(double r) { return {{{1 - r, r, 0}, {r / 2, 1 - r, r / 2}, {0, r, 1 - r}}}; }

Mat3 silkworm_fb4(double r) {
    const double h = r / 2;
    const double mid = (1 - r) * h / 2 + h * (1 - h);
    const double cross = h * (1 - r) + (1 - h) * r;
    return {{{(1 - h) * (1 - r), cross, h * r}, {mid, h * r + (1 - h) * (1 - r), mid}, {h * r, cross, (1 - h) * (1 - r)}}};
}

void restrict_to(dmat& out, const Mat3& full, unsigned allowed) {
    out.resize(3);
    for (int i = 0; i < 3; ++i) {
        out[i].resize(3);
        // Bit j keeps column j, so mask 5 keeps columns 0 and 2. Rows are not rescaled and may sum
        // to less than 1.
        for (int j = 0; j < 3; ++j) out[i][j] = (allowed >> j) & 1u ? full[i][j] : 0.0;
    }
}

}  // namespace TwoLocus
