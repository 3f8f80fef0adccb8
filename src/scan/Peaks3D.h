#pragma once
// Peaks of a three-dimensional scan, free of any engine: the window box of a cell and
// whether a tested cell is the largest of its box. Each axis is cut into blocks as a
// profile is (Peaks.h), so no window crosses a chromosome end or a gap between the
// candidate intervals of the interval engines.
//
// Only the cells a test reached count: a cell no test reached is neither a peak nor a
// rival of one.

#include <array>
#include <optional>

#include "numeric/MatFunc.h"
#include "scan/Peaks.h"

namespace scan {

// A cell of a grid: its position on each of the three axes.
using Cell3D = std::array<int, 3>;

// The axes of a grid: their blocks and how far a peak's window reaches along each.
struct Grid3D {
    std::array<Blocks, 3> axis;
    std::array<int, 3> half{0, 0, 0};

    // The grid of the interval engines: chains of interval identifiers on each axis
    // (grid_intervals[a] per position), windows of the filter.
    static Grid3D Chains(const imat& grid_intervals, double filter_window, double walk_speed) {
        Grid3D g;
        for (std::size_t a = 0; a < 3; ++a) {
            g.axis[a] = Blocks::Chains(grid_intervals.at(a));
            g.half[a] = IntervalWindow(filter_window, walk_speed, g.axis[a].size());
        }
        return g;
    }
    // The box of cell c: the window of each of its positions.
    std::array<Span, 3> Box(const Cell3D& c) const {
        return {WindowAt(axis[0], c[0], half[0]), WindowAt(axis[1], c[1], half[1]), WindowAt(axis[2], c[2], half[2])};
    }
};

// Whether no other tested cell of the box rules out cell c: at(x, y, z) gives a tested
// cell's value (std::optional of any type) or nothing, rules_out(other) whether that
// value beats c's. The cells next to c are looked at first, since on a smooth surface a
// cell that is no peak mostly has a larger neighbour; the answer is that of the whole box.
template <class At, class RulesOut>
bool LargestInBox(const std::array<Span, 3>& box, const Cell3D& c, At at, RulesOut rules_out) {
    auto beaten = [&](const std::array<Span, 3>& b) {
        for (int x = b[0].start; x <= b[0].end; ++x)
            for (int y = b[1].start; y <= b[1].end; ++y)
                for (int z = b[2].start; z <= b[2].end; ++z) {
                    if (x == c[0] && y == c[1] && z == c[2]) continue;
                    const auto other = at(x, y, z);
                    if (other && rules_out(*other)) return true;
                }
        return false;
    };
    std::array<Span, 3> near;
    for (std::size_t a = 0; a < 3; ++a)
        near[a] = {std::max(box[a].start, c[a] - 1), std::min(box[a].end, c[a] + 1)};
    return !beaten(near) && !beaten(box);
}

}  // namespace scan
