#pragma once
// Peaks of a scan profile, their support ranges and the merging of QTL whose ranges
// overlap, free of any engine.
//
// A profile is cut into blocks that no window or walk crosses. Two rules make them:
//   - the SNP engines: a block is a chromosome (its first and last SNP), and a window
//     reaches kSnpWindow positions to each side;
//   - the marker-interval engines: a block is a chain of scan positions whose interval
//     identifiers differ by at most 1 from one position to the next (the positions of
//     one interval and of the adjacent intervals of its chromosome), and a window
//     reaches IntervalWindow(_filter_window, _walk_speed) positions to each side.
// The two-dimensional scans cut their grid axes the same way.

#include <vector>

#include "numeric/MatFunc.h"

namespace scan {

// Where windows and walks stop: whether each position begins or ends its block.
struct Blocks {
    std::vector<char> first;
    std::vector<char> last;

    int size() const { return static_cast<int>(first.size()); }
    // Chains of interval identifiers (one per scan position).
    static Blocks Chains(const ivec& intervals);
};

// The SNP engines' window: five positions to each side.
constexpr int kSnpWindow = 5;
// The marker-interval engines' window: trunc(filter window / walk speed) positions to
// each side (the defaults 10 cM and 1 cM give 10); never below 0, and never above the
// positions of the profile (no window reaches past its chromosome), so a window of any
// size, infinite ones too, stays an int.
int IntervalWindow(double filter_window, double walk_speed, int positions);

// An inclusive range of positions.
struct Span {
    int start = 0;
    int end = 0;
};

// The window of position k: at most half_width positions to each side, inside k's block
// (a half width up to INT_MAX included).
Span WindowAt(const Blocks& blocks, int k, int half_width);

// A profile: F of every position and, without permutations, its P (empty otherwise).
struct Profile {
    const dvec& F;
    const dvec& P;
    const Blocks& blocks;
    int half_width;
};

// Peaks in position order: positions with no better position in their window. With a
// P profile "better" is a smaller P, otherwise a larger F, and a peak with F < 1 is
// none unless alone in its window; equal values do not exclude each other. With
// use_critical a position must also pass the critical value (P <= crit with P,
// F >= crit without).
ivec Peaks(const Profile& profile, bool use_critical, double crit);

// The profile F with the run above crit around each listed position cut down to crit:
// from the position to each side while the next F exceeds crit and the position is not
// the first (last) of its block. A position whose F is below crit, or one outside the
// profile, changes nothing; the runs are found on F itself, so the order of the list does
// not matter. The trait-group plots cut the peaks a trait does not keep this way.
dvec FlattenPeaks(const dvec& F, double crit, const Blocks& blocks, const ivec& positions);
// Whether position k has a strong neighbourhood: the F values at k and at the adjacent
// positions of the profile (across block ends; at either end of the profile only those
// present) average at least crit.
bool StrongNeighbourhood(const dvec& F, int k, double crit);

// The support range of the peak: on each side the walk goes one position at a time
// to the first position whose P exceeds ten times the peak's (that position
// included), or to the end of the peak's block. P(m) gives the P of position m.
template <class PAt>
Span SupportRange(const Blocks& blocks, int peak, PAt P) {
    const double limit = 10.0 * P(peak);
    Span s{peak, peak};
    while (s.start > 0 && !blocks.first[s.start]) {
        --s.start;
        if (P(s.start) > limit) break;
    }
    while (s.end < blocks.size() - 1 && !blocks.last[s.end]) {
        ++s.end;
        if (P(s.end) > limit) break;
    }
    return s;
}

// Whether two inclusive ranges share a point.
template <class T>
bool RangesOverlap(T start1, T end1, T start2, T end2) {
    return start2 <= end1 && start1 <= end2;
}

// Merging QTL (0 .. count-1, in list order): for each QTL l in turn, every later QTL
// whose range overlaps l's (overlap(a, b)) is compared with it; the weaker goes, and
// when l goes (on equal strength too: stronger(a, b) is a strictly larger F) the
// comparison starts again for the QTL that moved into l's place. Returns the QTL
// that stay, in list order.
template <class Overlap, class Stronger>
ivec MergeOverlaps(int count, Overlap overlap, Stronger stronger) {
    ivec alive(count > 0 ? count : 0);
    for (int q = 0; q < count; ++q) alive[q] = q;
    std::size_t l = 0;
    while (l < alive.size()) {
        bool restart = false;
        for (std::size_t h = l + 1; h < alive.size();) {
            if (!overlap(alive[l], alive[h])) {
                ++h;
            } else if (stronger(alive[l], alive[h])) {
                alive.erase(alive.begin() + static_cast<std::ptrdiff_t>(h));
            } else {
                alive.erase(alive.begin() + static_cast<std::ptrdiff_t>(l));
                restart = true;
                break;
            }
        }
        if (!restart) ++l;
    }
    return alive;
}

}  // namespace scan
