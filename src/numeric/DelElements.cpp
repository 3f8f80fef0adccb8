/*
 * Removes listed rows from vectors, matrices and permutation sequences, and unites two lists of
 * rows. Each removal walks the row numbers and the drop list side by side, which avoids a search
 * per row but needs the list in ascending order.
 */
#include "numeric/DelElements.h"

#include <algorithm>
#include <iterator>

#include "base/Error.h"

namespace {

// The rows of v whose index is not in drop; drop entries beyond v are ignored.
void KeepRows(const dvec& v, const ivec& drop, dvec& out) {
    out.clear();
    // The comparison keeps the unsigned subtraction from wrapping when drop is longer than v.
    out.reserve(v.size() >= drop.size() ? v.size() - drop.size() : 0);
    std::size_t next = 0;
    for (std::size_t r = 0; r < v.size(); ++r) {
        while (next < drop.size() && drop[next] < static_cast<int>(r)) ++next;
        if (next < drop.size() && drop[next] == static_cast<int>(r)) {
            ++next;
            continue;
        }
        out.push_back(v[r]);
    }
}

}  // namespace

void DelElements(const dmat& M, const ivec& drop, dmat& out) {
    if (M.empty()) throw kels::Error("Invalid covariate matrix! mk_slct::DelElements");
    dmat result(M.size());
    for (std::size_t j = 0; j < M.size(); ++j) KeepRows(M[j], drop, result[j]);
    // The result is built apart and moved in at the end, so out may be the same object as M.
    out = std::move(result);
}

void DelElementsVec(const dvec& v, const ivec& drop, dvec& out) {
    dvec result;
    KeepRows(v, drop, result);
    out = std::move(result);
}

ivec UnionDrop(const ivec& a, const ivec& b) {
    ivec out;
    std::set_union(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(out));
    // set_union keeps repeats that one list already holds, so they are removed here.
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

// With n = 5 and drop {1,3} the new numbers are 0, -1, 1, -1, 2, so the sequence 4 1 0 3 2 becomes
// 2 0 1.
void TrimPermutations(imat& sequences, std::size_t count, int n, const ivec& drop) {
    if (drop.empty()) return;
    // New number of every kept row; dropped rows get -1.
    ivec renumber(static_cast<std::size_t>(std::max(n, 0)), -1);
    std::size_t next = 0;
    int kept = 0;
    for (int r = 0; r < n; ++r) {
        while (next < drop.size() && drop[next] < r) ++next;
        if (next < drop.size() && drop[next] == r) continue;
        renumber[r] = kept++;
    }
    for (std::size_t s = 0; s < std::min(sequences.size(), count); ++s) {
        ivec trimmed;
        trimmed.reserve(kept);
        for (int v : sequences[s])
            if (v >= 0 && v < n && renumber[v] >= 0) trimmed.push_back(renumber[v]);
        sequences[s] = std::move(trimmed);
    }
}
