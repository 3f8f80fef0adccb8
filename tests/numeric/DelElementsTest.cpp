/*
 * Checks the removal of listed rows from column-stored data, for a matrix and a single vector
 * alike, and the merging of two drop lists.
 */
#include "numeric/DelElements.h"
#include "support/ErrorText.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(DelElements, RemovesListedRowsFromEveryColumn) {
    const dmat M{{1, 2, 3, 4}, {5, 6, 7, 8}};
    struct Case {
        ivec drop;
        dmat want;
    };
    // Index 9 lies past the last row, 3, and is ignored, so {1, 9} drops row 1 alone.
    for (const Case& c : {Case{{}, M}, Case{{3}, {{1, 2, 3}, {5, 6, 7}}}, Case{{0, 2}, {{2, 4}, {6, 8}}},
                          Case{{0, 1, 2, 3}, {{}, {}}}, Case{{1, 9}, {{1, 3, 4}, {5, 7, 8}}}}) {
        // Old content shows that the output is replaced.
        dmat out{{42}};
        DelElements(M, c.drop, out);
        EXPECT_EQ(out, c.want);
        dvec v;
        DelElementsVec(M[0], c.drop, v);
        EXPECT_EQ(v, c.want[0]);
    }
}

TEST(DelElements, ABlockWithoutColumnsIsRefused) {
    dmat out;
    EXPECT_EQ(error_text([&] { DelElements({}, {}, out); }), "Invalid covariate matrix! mk_slct::DelElements");
}

TEST(DelElements, UnionOfDropListsIsAscendingWithoutRepeats) {
    EXPECT_EQ(UnionDrop({1, 4, 7}, {0, 4, 9}), (ivec{0, 1, 4, 7, 9}));
    EXPECT_EQ(UnionDrop({}, {2}), ivec{2});
}
