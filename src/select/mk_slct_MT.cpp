/*
 * Tests markers in place of intervals and serves the chosen ones as cofactors while an interval is
 * scanned. init builds the marker list, its chromosome ends and the interval list; scan then fills
 * the F table, critical_values sets a threshold per trait and find_peaks keeps the candidates with
 * their columns. Each step reads what the one before stored, so the order matters. _slct_iv and
 * _slct_iv_X run in parallel, and get_cofactors relies on that to match a marker with its columns.
 */
#include "select/mk_slct_MT.h"

#include <cmath>

#include "base/Error.h"
#include "data/data.h"

namespace {

constexpr double kEpsilon = 2.220446049250313e-16;

}  // namespace

mk_slct_MT::mk_slct_MT(const data& pData) : mk_slct(pData) { _compare_on_P = true; }

mk_slct_MT::~mk_slct_MT() = default;

void mk_slct_MT::load_marker_columns(int trait) { _data->Coeff_fa_mk(trait, _fa_mk[static_cast<std::size_t>(trait)]); }

scan::Blocks mk_slct_MT::MarkerBlocks() const {
    // The multi-way data sets count markers from 0 in these queries.
    scan::Blocks b;
    for (int m = 0; m < _mk_num; ++m) {
        b.first.push_back(_data->Is_chr_first(m) ? 1 : 0);
        b.last.push_back(_data->Is_chr_last(m) ? 1 : 0);
    }
    return b;
}

void mk_slct_MT::init(int permutations, const RunSettings& settings, std::vector<scan::TraitDesign> designs) {
    // load_marker_columns writes to its trait's slot without a bounds check, so the slots have to
    // exist before it can run.
    _fa_mk.assign(static_cast<std::size_t>(_data->Trait_num()), {});
    mk_slct::init(permutations, settings, std::move(designs));
    _mk_list.clear();
    for (int m = 0; m < _mk_num; ++m) _mk_list.push_back(m);
    _mk_blocks = MarkerBlocks();
    // Interval i (from 1) lies between markers i - 1 and i (from 0): every marker that
    // does not begin a chromosome closes one.
    _intv.clear();
    // With chromosomes of three and two markers, 0 1 2 and 3 4, markers 0 and 3 are skipped and
    // the list becomes 1, 2, 4.
    for (int m = 0; m < _mk_num; ++m)
        if (!_mk_blocks.first[static_cast<std::size_t>(m)]) _intv.push_back(m);
    _intv_num = static_cast<int>(_intv.size());
    _intv_blocks = scan::Blocks::Chains(_intv);
    const auto T = static_cast<std::size_t>(_trait_num);
    _F_mk.assign(T, dvec(static_cast<std::size_t>(_mk_num), 0.0));
    _P_mk.assign(T, {});
}

void mk_slct_MT::usable_intervals(ivec& out) const { out = _intv; }

void mk_slct_MT::marker_columns(int trait, int m, dmat& out) const {
    const auto& cols = _fa_mk.at(static_cast<std::size_t>(trait));
    // The bound is the number of loaded columns, so a trait with nothing loaded throws for any
    // marker.
    if (m < 0 || static_cast<std::size_t>(m) >= cols.size())
        throw kels::Error("Marker index out of range! mk_slct_MT::marker_columns");
    out = cols[static_cast<std::size_t>(m)];
}

void mk_slct_MT::scan() {
    for (int t = 0; t < _trait_num; ++t) {
        // An unmapped trait keeps the zero F values and the empty P list that init gave it.
        if (!_design[t].Mapped()) continue;
        TestRun run = TestAll(t, _mk_list.size(), {},
                              [&](std::size_t k, dmat& out) { marker_columns(t, _mk_list[k], out); });
        _F_mk[t] = std::move(run.F);
        _P_mk[t] = std::move(run.P);
        _permu_max_1D[t] = std::move(run.maxima);
        _df1_1D[t] = run.df1;
        _df2_1D[t] = run.df2;
    }
}

void mk_slct_MT::critical_values() {
    for (int t = 0; t < _trait_num; ++t) {
        const scan::Critical c = _design[t].Mapped() ? Threshold(_permu_max_1D[t], _P_mk[t], _df1_1D[t], _df2_1D[t])
                                                     : scan::Critical::None();
        _F_crit_1D[t] = c.F;
        _P_crit_1D[t] = c.P;
    }
}

void mk_slct_MT::find_peaks() {
    for (int t = 0; t < _trait_num; ++t) {
        const dvec& F = _F_mk[t];
        _slct_iv[t].clear();
        _slct_iv_X[t].clear();
        if (!_design[t].Mapped()) continue;
        for (int k = 0; k < _mk_num; ++k) {
            if (_F_crit_1D[t] > F[k]) continue;
            const scan::Span w = scan::WindowAt(_mk_blocks, k, kPeakReach);
            bool peak = true;
            // Only a strictly larger neighbour disqualifies, so ties stay: F of 5, 9, 9, 4 with a
            // critical value of 6 gives two candidates side by side.
            for (int l = w.start; l <= w.end && peak; ++l) peak = l == k || !(F[l] > F[k]);
            if (peak) _slct_iv[t].push_back(_mk_list[k]);
        }
        for (int m : _slct_iv[t]) {
            _slct_iv_X[t].emplace_back();
            marker_columns(t, m, _slct_iv_X[t].back());
        }
    }
}

bool mk_slct_MT::get_cofactors(int trait, int interval, dmat& out) const {
    CheckTrait(trait, "mk_slct_MT::get_cofactors");
    out.clear();
    const ivec& cofactors = _slct_iv[trait];
    if (cofactors.empty()) return false;
    const int c = _data->Chr_of_mk(interval);
    // Interval 3 has the flanking markers 3 and 4 in this count, which are stored as cofactors 2
    // and 3.
    const int p1 = _data->Mk_in_chr(interval), p2 = _data->Mk_in_chr(interval + 1);
    for (std::size_t i = 0; i < cofactors.size(); ++i) {
        const int s = cofactors[i] + 1;  // counted from 1
        if (_data->Chr_of_mk(s) == c) {
            const int k = _data->Mk_in_chr(s);
            const double g = _data->M_M_dst_chr(c, k, p1), l = _data->M_M_dst_chr(c, k, p2);
            // The window test alone would not do: with a window of 0, a marker at distance 0
            // passes it because 0 > 0 is false.
            if (std::fabs(g) < kEpsilon || std::fabs(l) < kEpsilon) continue;  // a flanking marker
            if (_test_window > g || _test_window > l) continue;
        }
        const dmat& cols = _slct_iv_X[trait][i];
        out.insert(out.end(), cols.begin(), cols.end());
    }
    return true;
}

void mk_slct_MT::write_plot(int trait, std::ostream& os, int decimals) const {
    CheckTrait(trait, "mk_slct_MT::write_plot");
    WritePlot(os, decimals, "_plot_marker", "_marker ", _mk_list, 1, _F_crit_1D[trait], _F_mk[trait]);
}
