#pragma once
// A brute force of the selector's permutation maxima: the trait's residual on its
// background (with the replication blocks when the data set has them), reordered by each of the trait's permutation sequences, with every
// usable interval's columns added to the background by a plain F test.

#include <gtest/gtest.h>

#include <algorithm>

#include "data/data.h"
#include "ftest/Hend3_ST.h"
#include "scan/TraitDesign.h"
#include "select/mk_slct.h"

inline void ExpectPermutationMaxima(const mk_slct& s, const data& pop, int t, int N) {
    scan::DesignOptions options;
    options.rep_blocks = pop.Rep_blocks();
    const scan::TraitDesign design = scan::TraitDesign::Of(pop, t, options);
    const std::size_t n = design.Y.size();
    auto residual = design.NewFTest(0);
    residual->SetX();
    dvec e(n);
    residual->Residual(design.Y, e);
    imat sequences;
    pop.GenertPermuSeq(t, sequences, N);
    ivec usable;
    s.usable_intervals(usable);
    for (int r = 0; r < N; ++r) {
        dvec z(n);
        for (std::size_t i = 0; i < n; ++i) z[i] = e[static_cast<std::size_t>(sequences[r][i])];
        Hend3_ST f;
        f.init(z);
        f.CalcuYtY();
        for (const dmat* block : design.Background()) f.PushBackX(*block);
        f.SetX();
        double largest = 0.0, F = 0.0;
        dmat W;
        for (int m : usable) {
            s.interval_markers(t, m, W);
            f.FTest(W, &F, false);
            largest = std::max(largest, F);
        }
        // The batch forms its sums in another order than the plain test; with nearly
        // dependent columns (the environment products) they agree to about 1e-8.
        EXPECT_NEAR(s.permu_max_1D(t)[r], largest, 1e-6 * largest) << "trait " << t << " permutation " << r;
    }
}
