#pragma once
// Peaks of a two-dimensional scan and their support ranges, free of any engine. A grid
// has rows (the first loci of its pairs) and columns (the second loci); each axis is
// cut into blocks as a profile is (Peaks.h), so no window or walk crosses a chromosome
// end, or a gap between the candidate intervals of the interval engines.
//
// Only the cells a test reached count: a cell no test reached (a pair of adjacent
// intervals, a SNP pair outside the candidate list) is neither a peak nor a rival of a
// peak, so a value it never had cannot make or unmake one.

#include <array>
#include <optional>
#include <vector>

#include "numeric/ParallelFor.h"
#include "scan/Peaks.h"

namespace scan {

// A cell of a grid.
struct Cell2D {
    int row = 0;
    int col = 0;
    bool operator==(const Cell2D&) const = default;
};

// The axes of a grid: their blocks and how far a peak's window reaches along each.
struct Grid2D {
    Blocks rows;
    Blocks cols;
    int row_half = 0;
    int col_half = 0;
};

// The peaks of a grid, row after row and column after column within a row. at(r, c)
// gives a tested cell's value (std::optional of any type) or nothing for a cell no test
// reached; a tested cell is a peak when passes(value) (the threshold) holds and no
// other tested cell of its window (the rows of WindowAt on the rows, the columns of
// WindowAt on the columns) rules it out: rules_out(other, value). Rows are searched on
// all threads; the list does not depend on their number.
template <class At, class Passes, class RulesOut>
std::vector<Cell2D> Peaks2D(const Grid2D& g, At at, Passes passes, RulesOut rules_out) {
    std::vector<std::vector<int>> found(static_cast<std::size_t>(g.rows.size()));
    ParallelFor(g.rows.size(), [&](int j) {
        for (int l = 0; l < g.cols.size(); ++l) {
            const auto value = at(j, l);
            if (!value || !passes(*value)) continue;
            const Span rw = WindowAt(g.rows, j, g.row_half);
            const Span cw = WindowAt(g.cols, l, g.col_half);
            bool peak = true;
            for (int r = rw.start; r <= rw.end && peak; ++r)
                for (int c = cw.start; c <= cw.end && peak; ++c) {
                    if (r == j && c == l) continue;
                    const auto other = at(r, c);
                    peak = !other || !rules_out(*other, *value);
                }
            if (peak) found[static_cast<std::size_t>(j)].push_back(l);
        }
    });
    std::vector<Cell2D> peaks;
    for (int j = 0; j < g.rows.size(); ++j)
        for (int l : found[static_cast<std::size_t>(j)]) peaks.push_back({j, l});
    return peaks;
}

// The support ranges of a peak on both axes: along its column over the rows, then
// along its row over the columns, each walked as SupportRange walks a profile; P(r, c)
// is the P of a cell (1 for a cell no test reached, which ends a walk).
template <class PAt>
std::array<Span, 2> SupportRange2D(const Grid2D& g, Cell2D peak, PAt P) {
    return {SupportRange(g.rows, peak.row, [&](int m) { return P(m, peak.col); }),
            SupportRange(g.cols, peak.col, [&](int m) { return P(peak.row, m); })};
}

}  // namespace scan
