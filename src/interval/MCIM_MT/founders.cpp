// The founder columns of a putative QTL, their correlations, the merging of founders a
// position cannot tell apart, and the founder groups the estimation reports.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <iomanip>
#include <sstream>

#include "base/Error.h"
#include "base/ShownText.h"
#include "data/GenetFunc.h"
#include "data/data.h"
#include "interval/MCIM_MT.h"

namespace {

// A position closer to the left marker than the machine epsilon is the marker.
bool AtMarker(double pos) { return std::fabs(pos) < DBL_EPSILON; }

// Whether two founders' columns carry the same information: a correlation of 1 (never
// so for a constant column, whose correlation is not a number).
bool Alike(double r) { return std::fabs(r - 1.0) < DBL_EPSILON; }

}  // namespace

// The genome-wide interval number is resolved to a chromosome and a marker within it. pos is
// measured from the left marker and gives two recombination fractions, over pos and over the
// remaining L - pos, so it has to lie in 0 .. L or one distance turns negative.
void MCIM_MT::FounderCoeff(dmat& out, int t, int interval, double pos) const {
    const int c = _data->Chr_of_mk(interval);
    const int m = _data->Mk_in_chr(interval);
    const double L = _data->Intv_len(c, m + 1);
    const int map_func = _data->Input_flags().map_func;
    _data->Coeff_fa_pos(out, t, c, m, GenetFunc::r(pos, map_func), GenetFunc::r(L - pos, map_func));
}

void MCIM_MT::QtlCoeff(int t, int interval, double pos, dmat& out) const {
    out.clear();
    FounderCoeff(out, t, interval, pos);
    // At a marker the columns stay as the data set gives them, because FounderGroups then takes
    // the groups from the data set too and does not merge by correlation.
    if (!AtMarker(pos)) MergeFounders(out, _founder_num);
}

// Pearson correlations of each pair of columns from raw sums. With (0,1,1,0) and (0,2,2,0) the
// means are 0.5 and 1, the sums of squares 1 and 4, and the cross term 4 - 4*0.5*1 = 2, so r =
// 2/sqrt(4) = 1: proportional columns count as alike, not just equal ones.
dmat MCIM_MT::CalcuCorr(const dmat& columns) {
    const std::size_t k = columns.size();
    dmat R(k, dvec(k, 0.0));
    if (k == 0) return R;
    const double n = static_cast<double>(columns[0].size());
    dvec mean(k), ss(k);
    for (std::size_t i = 0; i < k; ++i) {
        double s = 0.0, q = 0.0;
        for (double x : columns[i]) s += x, q += x * x;
        mean[i] = s / n;
        ss[i] = q - n * mean[i] * mean[i];
    }
    for (std::size_t i = 0; i < k; ++i)
        for (std::size_t j = i; j < k; ++j) {
            double xy = 0.0;
            for (std::size_t r = 0; r < columns[i].size() && r < columns[j].size(); ++r)
                xy += columns[i][r] * columns[j][r];
            R[i][j] = R[j][i] = (xy - n * mean[i] * mean[j]) / std::sqrt(ss[j] * ss[i]);
        }
    return R;
}

// Only the first F columns are founders; later ones are carried over unmerged and get no group.
// With four founders of which 0 and 2 are alike, the columns become 0+2, 1, 3 and the groups
// {0,2}, {1}, {3}.
imat MCIM_MT::MergeFounders(dmat& columns, int F) {
    const int k = std::min(F, static_cast<int>(columns.size()));
    imat groups(static_cast<std::size_t>(k));
    for (int i = 0; i < k; ++i) groups[i] = {i};
    if (k < 2) return groups;
    // Taken once before any summing, so each comparison is between the founders' own columns and
    // not the growing sums.
    const dmat R = CalcuCorr(columns);
    std::vector<char> absorbed(static_cast<std::size_t>(k), 0);
    bool merged = false;
    for (int w = 0; w + 1 < k; ++w) {
        if (absorbed[w]) continue;
        for (int j = w + 1; j < k; ++j) {
            if (absorbed[j] || !Alike(R[w][j])) continue;
            for (std::size_t r = 0; r < columns[w].size(); ++r) columns[w][r] += columns[j][r];
            absorbed[j] = 1;
            groups[w].push_back(j);
            merged = true;
        }
    }
    if (!merged) return groups;
    dmat kept_cols;
    imat kept_groups;
    for (int i = 0; i < static_cast<int>(columns.size()); ++i) {
        if (i < k && absorbed[i]) continue;
        kept_cols.push_back(std::move(columns[i]));
        if (i < k) kept_groups.push_back(groups[i]);
    }
    columns = std::move(kept_cols);
    for (ivec& g : kept_groups) std::sort(g.begin(), g.end());
    return kept_groups;
}

// Off the marker this rewrites columns in place, so they must come straight from FounderCoeff:
// columns merged before would be numbered by their new places, not by founder.
imat MCIM_MT::FounderGroups(dmat& columns, int interval, double pos) const {
    if (!AtMarker(pos)) return MergeFounders(columns, _founder_num);
    imat groups;
    _data->Founder_grps(groups, _data->Chr_of_mk(interval), _data->Mk_in_chr(interval));
    for (ivec& g : groups) std::sort(g.begin(), g.end());
    return groups;
}

void MCIM_MT::QtlFounderColumns(int t, int k, dmat& columns, imat& groups) const {
    const auto i = static_cast<std::size_t>(t);
    const auto q = static_cast<std::size_t>(k);
    const int interval = _qtl_interval.at(i).at(q);
    const double pos = _qtl_pos.at(i).at(q);
    FounderCoeff(columns, t, interval, pos);
    groups = FounderGroups(columns, interval, pos);
    bool empty_group = false;
    for (const ivec& g : groups) empty_group = empty_group || g.empty();
    // Group i has to describe column i. A column beyond the founder count has no group, so off the
    // marker it also ends here as a count mismatch.
    if (columns.empty() || groups.empty() || empty_group || columns.size() != groups.size()) {
        std::ostringstream msg;
        msg << "The founder columns of trait \"" << kels::shown_text(_data->Trait_name(t)) << "\" at interval "
            << IntervalLabel(interval) << ", " << std::fixed << std::setprecision(1) << pos << " cM ("
            << columns.size() << (columns.size() == 1 ? " column" : " columns") << ") do not match its "
            << groups.size() << " founder " << (groups.size() == 1 ? "group" : "groups")
            << (empty_group ? ", one of them empty" : "") << "!";
        throw kels::Error(msg.str());
    }
}
