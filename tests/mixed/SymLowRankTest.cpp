/*
 * Checks a symmetric matrix kept as a scaled identity minus low-rank terms against the same matrix
 * written out in full. A small fixture applies three updates in turn and builds the dense
 * counterpart beside them, and the tests then compare products, diagonal, sum of squares and
 * expansion. The last test leaves out the updates, so only the scaled identity is at work.
 */
#include "mixed/SymLowRank.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// d I - Z M Z' with a 2-column factor and a symmetric, non-diagonal M, spelled out densely.
struct Small {
    SymLowRank A;
    dmat dense;
    Small() {
        const std::size_t n = 5;
        const dvec z0{1, 0, 2, -1, 0.5}, z1{0, 3, 1, 1, -2};
        A.reset(n, 2.5);
        A.subtract_rank_one(z0, 0.3);
        A.subtract_block(dmat{z1}, dmat{{-0.7}});
        // cross term through a second block holding both columns
        A.subtract_block(dmat{z0, z1}, dmat{{0.0, 0.1}, {0.1, 0.0}});
        // Each update contributes its own columns, so z0 and z1 appear twice and M is block
        // diagonal: 0.3, then -0.7, then the 2 by 2 cross block. The negative weight makes the
        // second update an addition.
        const dmat Z{z0, z1, z0, z1};
        const dmat M{{0.3, 0, 0, 0}, {0, -0.7, 0, 0}, {0, 0, 0, 0.1}, {0, 0, 0.1, 0}};
        dense.assign(n, dvec(n, 0.0));
        for (std::size_t i = 0; i < n; ++i) {
            dense[i][i] = 2.5;
            for (std::size_t j = 0; j < n; ++j)
                for (std::size_t k = 0; k < 4; ++k)
                    for (std::size_t l = 0; l < 4; ++l) dense[i][j] -= Z[k][i] * M[k][l] * Z[l][j];
        }
    }
};

}  // namespace

TEST(SymLowRank, ProductsAgreeWithTheDenseMatrix) {
    const Small s;
    const dvec v{0.5, -1, 2, 0, 3};
    dvec out;
    s.A.apply(v, out);
    for (std::size_t i = 0; i < 5; ++i) {
        double e = 0.0;
        for (std::size_t j = 0; j < 5; ++j) e += s.dense[i][j] * v[j];
        EXPECT_NEAR(out[i], e, 1e-12) << i;
    }
    // sparse form: the column with entries 2 at row 1 and -4 at row 4
    s.A.apply_sparse(dvec{2, -4}, ivec{1, 4}, out);
    for (std::size_t i = 0; i < 5; ++i)
        EXPECT_NEAR(out[i], 2 * s.dense[i][1] - 4 * s.dense[i][4], 1e-12) << i;
}

TEST(SymLowRank, DiagonalAndSumOfSquares) {
    const Small s;
    dvec d;
    s.A.diagonal(d);
    double ss = 0.0;
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_NEAR(d[i], s.dense[i][i], 1e-12);
        for (std::size_t j = 0; j < 5; ++j) ss += s.dense[i][j] * s.dense[i][j];
    }
    EXPECT_NEAR(s.A.sum_squares(), ss, 1e-10 * ss);
    dmat full;
    s.A.to_dense(full);
    for (std::size_t i = 0; i < 5; ++i)
        for (std::size_t j = 0; j < 5; ++j) EXPECT_NEAR(full[i][j], s.dense[i][j], 1e-12);
}

TEST(SymLowRank, ScaledIdentityWithoutFactor) {
    SymLowRank A;
    A.reset(4, 0.5);
    // With no update the matrix is 0.5 I, so a 3 at row 2 becomes exactly 1.5 and needs no
    // tolerance.
    EXPECT_EQ(A.rank(), 0u);
    EXPECT_DOUBLE_EQ(A.sum_squares(), 4 * 0.25);
    dvec out;
    A.apply_sparse(dvec{3}, ivec{2}, out);
    EXPECT_EQ(out, (dvec{0, 0, 1.5, 0}));
}
