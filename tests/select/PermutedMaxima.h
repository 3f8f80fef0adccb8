#pragma once
// A brute force of the selectors' permutation maxima: the trait's residual on its
// background (with the replication blocks when the data set has them, and the extra
// groups a test adds, such as the cofactors of the pair tests), reordered by each of
// the trait's permutation sequences, with every test's columns added to that background
// by a plain F test.

#include <gtest/gtest.h>

#include <algorithm>

#include "data/data.h"
#include "ftest/Hend3_ST.h"
#include "scan/TraitDesign.h"
#include "select/mk_slct.h"

inline void ExpectPermutedMaxima(const dvec& maxima, const data& pop, int t, int N,
                                 const std::vector<const dmat*>& extra, const std::vector<dmat>& tests) {
    scan::DesignOptions options;
    options.rep_blocks = pop.Rep_blocks();
    const scan::TraitDesign design = scan::TraitDesign::Of(pop, t, options);
    const std::size_t n = design.Y.size();
    auto residual = design.NewFTest(0);
    for (const dmat* group : extra) residual->PushBackX(*group);
    residual->SetX();
    dvec e(n);
    residual->Residual(design.Y, e);
    imat sequences;
    pop.GenertPermuSeq(t, sequences, N);
    ASSERT_EQ(maxima.size(), static_cast<std::size_t>(N));
    for (int r = 0; r < N; ++r) {
        dvec z(n);
        for (std::size_t i = 0; i < n; ++i) z[i] = e[static_cast<std::size_t>(sequences[r][i])];
        Hend3_ST f;
        f.init(z);
        f.CalcuYtY();
        for (const dmat* block : design.Background()) f.PushBackX(*block);
        for (const dmat* group : extra) f.PushBackX(*group);
        f.SetX();
        double largest = 0.0, F = 0.0;
        for (const dmat& W : tests) {
            f.FTest(W, &F, false);
            largest = std::max(largest, F);
        }
        // The batch forms its sums in another order than the plain test; with nearly
        // dependent columns (the environment products) they agree to about 1e-8.
        EXPECT_NEAR(maxima[r], largest, 1e-6 * largest) << "trait " << t << " permutation " << r;
    }
}

// The interval tests of a selector against the trait's background alone.
inline void ExpectPermutationMaxima(const mk_slct& s, const data& pop, int t, int N) {
    ivec usable;
    s.usable_intervals(usable);
    std::vector<dmat> tests(usable.size());
    for (std::size_t k = 0; k < usable.size(); ++k) s.interval_markers(t, usable[k], tests[k]);
    ExpectPermutedMaxima(s.permu_max_1D(t), pop, t, N, {}, tests);
}
