#pragma once
// The cofactor selector of the triplet engine when the data file asks for the
// three-dimensional scan ("T 3D", with the two-dimensional scan on).
//
// After the interval and pair selection of mk_slct_I, triplet_analysis tests interval
// triplets: every first and second interval of a block of the trait's pair regions
// (rows whose first intervals touch, crossed in full) with every usable third interval
// that is neither one of them nor adjacent to them, against the trait's cofactors and
// selected pairs. A critical value per trait, the peaks of that grid (no larger F within
// two intervals to each side on each axis, never past a chromosome end or a gap of the
// axis) whose three intervals are neither one nor adjacent, and a forward selection
// among them give the selected triplets. The engine then asks for the triplet regions
// (around every selected triplet a box of interval triples, grown one layer at a time
// while the layer lies within 10 cM of the triplet on that axis or holds a cell with a P
// below ten times the triplet's own) and, for every triple it tests, triplet_cofactors:
// the columns of the selected triplets not close to it on all three axes.
//
// A trait the engine does not map, or without pair regions, tests no triplet: no
// critical value, no candidate, empty regions and no triplet plot.

#include <array>
#include <vector>

#include "select/mk_slct_I.h"

class mk_slct_T : public mk_slct_I {
public:
    explicit mk_slct_T(const data& pData) : mk_slct(pData), mk_slct_I(pData) {}
    ~mk_slct_T() override;

    // ---- mk_slct's interface ----
    void init(int permutations, const RunSettings& settings, std::vector<scan::TraitDesign> designs = {}) override;
    // The pair analysis, then the pair regions kept for the triplet tests.
    void interaction_analysis() override;
    // scan_triplets, triplet_critical_values, find_triplet_peaks and select_triplets.
    void triplet_analysis() override;
    // Replaces out by one entry per trait: the sorted interval triples of the boxes
    // around its selected triplets, each once (a trait without one gets empty lists).
    void triplet_regions(std::vector<TripletLists>& out) const override;
    // Clears out; false when the trait has no selected triplet. Otherwise appends the
    // columns of every selected triplet (x, y, z) unless x is near a, y near b and z
    // near c (mk_slct's closeness of two intervals), and returns true.
    bool triplet_cofactors(int trait, int a, int b, int c, dmat& out) const override;
    // The pair selector's blocks, then "_plot_interval_triplet_interaction" for a trait
    // with pair regions.
    void write_plot(int trait, std::ostream& os, int decimals) const override;

    // ---- The triplet interface, in its order ----
    virtual void scan_triplets();
    // Replaces out by the test columns of the interval triple: the product of the
    // additive columns of their left flanking markers and that of their right ones.
    virtual void triplet_columns(int trait, int a, int b, int c, dmat& out) const;
    virtual void select_triplets();

    void triplet_critical_values();
    void find_triplet_peaks();

    // ---- Results, for the report and the tests ----
    // Axis 0 and 1 of the trait's triplet grid: the distinct first and second intervals
    // of its pair regions.
    const std::array<ivec, 2>& region_axes(int trait) const { return _region_axes.at(trait); }
    // F of cell (i, j, k): axis-0 entry i, axis-1 entry j, usable interval k; 0 untested.
    double F_3D(int trait, int i, int j, int k) const;
    const dvec& P_3D(int trait) const { return _P_3D.at(trait); }
    double F_crit_3D(int trait) const { return _F_crit_3D.at(trait); }
    double df1_3D(int trait) const { return _df1_3D.at(trait); }
    double df2_3D(int trait) const { return _df2_3D.at(trait); }
    // The candidate triplets after find_triplet_peaks, the selected ones after
    // select_triplets.
    const TripletLists& selected_triplets(int trait) const { return _slct_tri.at(trait); }

protected:
    // Whether position i of list starts (ends) a run of adjacent intervals of one
    // chromosome.
    bool no_left_neighbour(const ivec& list, int i) const;
    bool no_right_neighbour(const ivec& list, int i) const;
    // Positions i - 2 .. i + 2 of list, as far as its run of adjacent intervals reaches.
    scan::Span NeighbourWindow(const ivec& list, int i) const;
    // The upper-tail P of a triplet's F at the trait's triplet degrees of freedom (1 for F 0).
    double TripletP(int trait, double F) const;

    std::vector<std::array<ivec, 2>> _region_axes;
    std::vector<PairLists> _pair_regions;
    std::vector<dvec> _F_3D;  // per trait: |axis 0| x |axis 1| x U, k fastest
    std::vector<dvec> _P_3D;
    std::vector<dvec> _permu_max_3D;
    dvec _df1_3D, _df2_3D, _F_crit_3D, _P_crit_3D;
    std::vector<TripletLists> _slct_tri;
    std::vector<std::vector<dmat>> _slct_tri_X;
};
