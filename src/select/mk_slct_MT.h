#pragma once
// The cofactor selector of the multi-way crosses (four or eight founder lines).
//
// Its cofactors are markers, not intervals: every marker of every trait is tested on
// its founder-allele columns (one per founder group the marker tells apart), markers
// whose F reaches the critical value and is not beaten within two markers to each side
// on their chromosome become candidates, and forward selection among them leaves the
// trait's cofactor markers. While the engine scans an interval it gets the columns of
// every cofactor marker that is not one of the interval's flanking markers nor within
// "_test_window" of either (markers of other chromosomes always).
//
// Markers are counted from 0 here, in map order; the engine's intervals keep their
// numbering by the left marker from 1, so interval i lies between markers i - 1 and i.
// The forms with dominance and environments change marker_columns only.

#include "select/mk_slct.h"

class mk_slct_MT : public virtual mk_slct {
public:
    explicit mk_slct_MT(const data& pData);
    ~mk_slct_MT() override;

    void usable_intervals(ivec& out) const override;
    bool get_cofactors(int trait, int interval, dmat& out) const override;
    // "_plot_marker": the critical F, every marker numbered from 1 and its F.
    void write_plot(int trait, std::ostream& os, int decimals) const override;
    void init(int permutations, const RunSettings& settings, std::vector<scan::TraitDesign> designs = {}) override;
    void scan() override;
    void critical_values() override;
    void find_peaks() override;
    // select_cofactors is the base's: forward selection among the candidate markers.

    // Replaces out by the test columns of marker m (from 0) for the trait: its
    // founder-allele columns here.
    virtual void marker_columns(int trait, int m, dmat& out) const;

    // ---- Results, for the report and the tests ----
    // Per marker, in map order.
    const dvec& F_mk(int trait) const { return _F_mk.at(static_cast<std::size_t>(trait)); }
    // Without permutations only.
    const dvec& P_mk(int trait) const { return _P_mk.at(static_cast<std::size_t>(trait)); }

protected:
    void load_marker_columns(int trait) override;
    // Where the marker list changes chromosome.
    scan::Blocks MarkerBlocks() const;

    ivec _mk_list;                  // the tested markers: 0 .. M-1
    scan::Blocks _mk_blocks;        // chromosome ends among them
    dmat _F_mk, _P_mk;              // per trait, per marker
    std::vector<std::vector<dmat>> _fa_mk;  // per trait, per marker: founder-allele columns
    // _slct_iv holds the candidate, then the cofactor, markers (from 0) and _slct_iv_X
    // their columns.
};
