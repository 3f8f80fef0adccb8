#pragma once
// The cofactor selector of the engines that map epistatic pairs of marker intervals
// with the two-dimensional scan.
//
// After the interval selection of mk_slct, interaction_analysis tests every pair of
// usable intervals of a trait for interaction against the trait's cofactors, takes a
// critical value per trait, keeps the two-dimensional peaks of pairs that share no
// flanking marker as candidates, makes their intervals cofactors and selects among the
// candidate pairs. The engine then asks for the pair regions (around every selected
// pair the rectangle of interval pairs its partial two-dimensional scan walks) and,
// for every pair it tests, pair_cofactors: the columns of the selected pairs that are
// not close to the tested one.
//
// The F of the pairs is kept as the tested upper triangle of the usable-interval square:
// pair (j, k), j < k, of the positions in the usable-interval list. A trait the engine
// does not map, and a trait with fewer than two usable intervals, tests no pair: no
// critical value (scan::Critical::None()), no candidate, no pair, empty regions.
//
// Subclasses change the columns of a pair (pair_columns: the dominance and environment
// pair selectors) and build the triplet, multi-founder and trait-group pair selectors
// on this one.

#include <vector>

#include "scan/PairTerms.h"
#include "select/mk_slct.h"

class mk_slct_I : public virtual mk_slct {
public:
    explicit mk_slct_I(const data& pData) : mk_slct(pData) {}
    ~mk_slct_I() override;

    // ---- mk_slct's interface ----

    // Also empties the pair tables.
    void init(int permutations, const RunSettings& settings, std::vector<scan::TraitDesign> designs = {}) override;
    // The interval selection's tables and the pair tables of every trait.
    void require(int permutations, const std::vector<int>& observations) const override;
    // scan_pairs, pair_critical_values, find_pair_peaks and select_pairs, in this order.
    void interaction_analysis() override;
    // Replaces out by one entry per trait: the interval pairs of the regions around the
    // trait's selected pairs, first interval below the second, ascending by first then
    // second interval, each pair once. A region grows from the pair's cell one row or
    // column at a time in each direction, up to a chromosome end or past the first row
    // (column) that does not qualify: one whose interval lies less than 10 cM from the
    // selected pair's interval on that axis, or that holds a cell with a P below ten
    // times the pair's own.
    void pair_regions(std::vector<PairLists>& out) const override;
    // Frees the F and P triangles of every trait (the regions and the plot read them;
    // the pair cofactors do not).
    void release_pair_tables() override;
    // Clears out; false when the trait has no selected pair. Otherwise appends the
    // columns of every selected pair (w, s) unless w is near a and s is near b (mk_slct's
    // closeness of two intervals) and returns true, also when every pair was left out.
    bool pair_cofactors(int trait, int a, int b, dmat& out) const override;
    // The "_plot_interval" block of mk_slct, then "_plot_interval_interaction": the
    // critical F of the pairs and the full U x U square of pair F values row by row
    // (0 on and below the diagonal and for a trait that tests no pair).
    void write_plot(int trait, std::ostream& os, int decimals) const override;

    // ---- The pair interface, in its order ----

    // F test of every pair of usable intervals of every trait against the trait's
    // background and all its cofactors.
    virtual void scan_pairs();
    // Replaces out by the test columns of the pair of intervals a and b: the product of
    // the additive columns of their left flanking markers and that of their right ones.
    virtual void pair_columns(int trait, int a, int b, dmat& out) const;
    // Per trait the candidate pairs: pairs with F at or above the critical value and no
    // larger F in the window of two usable intervals to each side on each axis (never
    // past a chromosome end), whose interval ids differ by 2 or more.
    virtual void find_pair_peaks();
    // Per trait the critical F and P of the pair tests.
    virtual void pair_critical_values();
    // Makes the candidates' intervals cofactors, then selects among two or more
    // candidates (forward, stepwise in the CPU-only build) against all cofactors; a
    // single candidate stays without a test.
    virtual void select_pairs();

    // ---- Results, for the report and the tests ----

    // F of the pair of positions j and k of the usable-interval list: 0 unless j < k
    // and the trait's pairs were tested.
    double F_2D(int trait, int j, int k) const;
    // Without permutations only (empty otherwise), in test order (j, then k).
    const dvec& P_2D(int trait) const;
    // With permutations only: per permutation the largest F over the pairs.
    const dvec& permu_max_2D(int trait) const;
    double F_crit_2D(int trait) const;
    double P_crit_2D(int trait) const;
    // The degrees of freedom of the pair test with the most columns entering.
    double df1_2D(int trait) const;
    double df2_2D(int trait) const;
    // The candidate pairs after find_pair_peaks, the selected ones after select_pairs.
    const PairLists& selected_pairs(int trait) const;

protected:
    // Replaces out by the pair columns of intervals a and b for the trait: the terms'
    // products of the two left flanking markers' columns, then those of the two right
    // ones (left is never paired with right; in a mixed term the first factor is a's);
    // with environments each product crossed with the trait's environment columns.
    void FlankingPairColumns(int trait, int a, int b, const std::vector<PairTerm>& terms, dmat& out,
                             bool environments = false) const;
    // The number of pairs of the usable intervals, U (U - 1) / 2.
    std::size_t PairCount() const;
    // The test number of the pair of positions j < k (row after row of the triangle)
    // and back.
    std::size_t PairIndex(int j, int k) const;
    std::pair<int, int> PairAt(std::size_t index) const;
    // The upper-tail P of a pair's F at the trait's pair degrees of freedom (1 for F 0).
    double PairP(int trait, double F) const;

    std::vector<std::size_t> _pair_row;  // the test number of each row's first pair (j, j + 1)
    std::vector<dvec> _F_2D;             // per trait the tested triangle, or empty
    std::vector<dvec> _P_2D;
    std::vector<dvec> _permu_max_2D;
    dvec _df1_2D, _df2_2D;
    dvec _F_crit_2D, _P_crit_2D;
    std::vector<PairLists> _slct_pair;              // per trait: candidates, then selected pairs
    std::vector<std::vector<dmat>> _slct_pair_X;    // per trait: the columns of each of _slct_pair
};
