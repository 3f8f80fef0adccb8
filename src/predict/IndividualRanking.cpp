/*
 * Ranks individuals by value and prints the ranking, whole or as its highest and lowest rows.
 * SortIndividuals leaves an ascending and a mirrored list of line numbers; OutRankingTables reads
 * the first from its front and the second from its back. The line numbers index names, totals and
 * column values alike, so only the two lists are reordered and not the data they point to.
 */
#include "predict/IndividualRanking.h"

#include <algorithm>
#include <iomanip>
#include <ostream>

void SortIndividuals(dvec v, imat& lists, int& count, const std::vector<std::string>& names) {
    lists.resize(2);
    ivec& asc = lists[0];
    ivec& desc = lists[1];
    desc.clear();
    if (asc.empty()) return;
    MatFunc::MergeSort(v, asc);
    auto name = [&](int line) -> const std::string& { return names.at(line); };
    for (int c = static_cast<int>(v.size()) - 1; c >= 0;) {
        // Groups are taken from the highest value down. Each member is compared with the top v[c],
        // not with its neighbour, so a chain of tiny steps cannot stretch a group.
        int lo = c;
        while (lo > 0 && is_equal(v[lo - 1], v[c])) --lo;
        // Going downward keeps the first line of a name and drops later ones. v is not shortened,
        // but removals happen above lo, so the lower positions of v and asc still match.
        for (int p = c; p > lo; --p) {
            const bool repeated = std::any_of(asc.begin() + lo, asc.begin() + p,
                                              [&](int line) { return name(line) == name(asc[p]); });
            if (repeated) {
                asc.erase(asc.begin() + p);
                --count;
                --c;
            }
        }
        // Lines A, B, C with values 1, 2, 2 give desc A, C, B, which read from its end is B, C, A.
        desc.insert(desc.begin(), asc.begin() + lo, asc.begin() + c + 1);
        std::reverse(desc.begin(), desc.begin() + (c - lo + 1));
        c = lo - 1;
    }
}

namespace {

void header(std::ostream& os, const RankingTable& t, const char* entry) {
    os << std::setw(12) << entry << std::setw(15) << t.value_head;
    for (const auto& h : t.column_heads) os << std::setw(15) << h;
    os << '\n';
}

void parent_row(std::ostream& os, const char* name, const dvec& row) {
    os << std::setw(12) << name;
    for (double v : row) os << std::setw(15) << v;
    os << '\n';
}

void line_row(std::ostream& os, const RankingTable& t, int line) {
    const std::string& name = t.names->at(line);
    if (t.name_tab)
        os << name << '\t';
    else
        os << std::setw(12) << name;
    os << std::setw(15) << t.total->at(line);
    for (const dvec* c : t.columns) os << std::setw(15) << c->at(line);
    os << '\n';
}

}  // namespace

void OutRankingTables(std::ostream& os, const RankingTable& t) {
    const ivec& asc = (*t.order)[0];
    const ivec& desc = (*t.order)[1];
    const int n = std::min<int>(t.count, static_cast<int>(asc.size()));
    if (t.whole) {
        header(os, t, "\nEntry");
        parent_row(os, "P1", t.P1);
        parent_row(os, "P2", t.P2);
        for (int p = 0; p < n; ++p) line_row(os, t, asc[p]);
        return;
    }
    // With equal parental totals both flags are false, and P2 heads both tables.
    const bool p1_higher = t.P1.at(0) > t.P2.at(0);
    const bool p1_lower = t.P2.at(0) > t.P1.at(0);
    os << "\n_for_" << t.percent << "%_highest_value\n";
    header(os, t, "Entry");
    parent_row(os, p1_higher ? "P1" : "P2", p1_higher ? t.P1 : t.P2);
    const int top = std::min<int>(n, static_cast<int>(desc.size())) - 1;
    for (int p = top, shown = 0; p >= 0 && shown < t.rows; --p, ++shown) line_row(os, t, desc[p]);
    os << "\n_for_" << t.percent << "%_lowest_value\n";
    header(os, t, "Entry");
    parent_row(os, p1_lower ? "P1" : "P2", p1_lower ? t.P1 : t.P2);
    if (t.blank_after_lower_parent) os << '\n';
    // The two tables share lines when rows is more than half of n.
    for (int p = 0; p < n && p < t.rows; ++p) line_row(os, t, asc[p]);
}
