#pragma once
// The cofactor selector of the marker-interval engines, and the root of the selector
// family.
//
// Before an engine scans the genome, the selector tests every usable marker interval
// of every trait on the interval's flanking-marker columns, takes a critical value per
// trait (permutation quantile, or false-discovery-rate cut-off, at "_SL_marker"),
// keeps the intervals whose F is a local peak at or above it and thins them by
// forward selection. The survivors are the trait's cofactor intervals: every interval
// the engine tests gets as background the columns of the cofactors that do not lie
// close to it (get_cofactors).
//
// An interval is named by the global number (from 1) of its left flanking marker; it
// exists only between two markers of one chromosome. A column list holds one column per
// design column, each with one value per kept observation of the trait.
//
// Use, by the engine that owns the selector: init(permutations), scan(),
// critical_values(), find_peaks(), select_cofactors(), usable_intervals(); then, while
// it scans, get_cofactors() for every tested interval (safe to call from several
// threads at once, like every const operation); write_plot() for the report.
//
// The family: subclasses change the columns of an interval (interval_markers: the
// dominance and environment forms mk_slct_D, mk_slct_E, mk_slct_DE), or add the pair
// and triplet analyses, which the slots below leave empty in this class. They reuse
// the protected helpers: TestAll runs a list of tests of one trait with or without
// permutations, Threshold takes a critical value, Window the peak window on the usable
// intervals, SelectForward the selection among candidates, Near the closeness of two
// intervals.

#include <array>
#include <functional>
#include <memory>
#include <ostream>
#include <vector>

#include "cfg/RunSettings.h"
#include "numeric/MatFunc.h"
#include "numeric/MemoryNeed.h"
#include "scan/Peaks.h"
#include "scan/Thresholds.h"
#include "scan/TraitDesign.h"

class data;
class Hend3_ST;

class mk_slct {
public:
    // Per trait, the first and second intervals of candidate pairs (parallel lists).
    using PairLists = std::array<ivec, 2>;
    // Per trait, the three intervals of candidate triplets (parallel lists).
    using TripletLists = std::array<ivec, 3>;

    // The data set is only read and must outlive the selector. Counts and lists stay
    // empty until init.
    explicit mk_slct(const data& pData);
    virtual ~mk_slct();
    mk_slct(const mk_slct&) = delete;
    mk_slct& operator=(const mk_slct&) = delete;

    // ---- The selector interface, in the family's order ----

    // Pair and triplet analyses of the selectors that map them; nothing here.
    virtual void interaction_analysis();
    virtual void triplet_analysis();
    // Replaces out by the usable intervals, ascending: every marker that is not the
    // last of its chromosome (a single-marker chromosome has none), on a chromosome
    // with a genotype call.
    virtual void usable_intervals(ivec& out) const;
    // Candidate pair and triplet regions per trait; nothing here (out untouched).
    virtual void pair_regions(std::vector<PairLists>& out) const;
    virtual void triplet_regions(std::vector<TripletLists>& out) const;
    // Frees the tables of the pair and triplet analyses that only the regions and the
    // plots read, once the engine holds its regions and no plot is asked for; nothing
    // here.
    virtual void release_pair_tables();
    // Background columns for a tested triplet or pair: false and out untouched here.
    virtual bool triplet_cofactors(int trait, int a, int b, int c, dmat& out) const;
    virtual bool pair_cofactors(int trait, int a, int b, dmat& out) const;
    // Clears out; false when the trait has no cofactor interval. Otherwise appends the
    // columns of every cofactor interval that is not near the tested interval (on its
    // chromosome with a flanking-marker distance of zero or below "_test_window") and
    // returns true, also when every cofactor was left out.
    virtual bool get_cofactors(int trait, int interval, dmat& out) const;
    // Plot blocks of the trait-group selectors; nothing is written here.
    virtual void write_pair_plot_MV(int group, ivec first, ivec second, std::ostream& os) const;
    virtual void write_plot_MV(int group, ivec intervals, std::ostream& os, int decimals) const;
    // The "_plot_interval" block of the trait: the critical F, the usable intervals and
    // the F of each. Adds fixed notation and left adjustment to the stream and sets its
    // precision to decimals; these stay on the stream.
    virtual void write_plot(int trait, std::ostream& os, int decimals) const;
    // Reads the counts, the traits' designs and the marker columns, and what it needs of
    // the engine's settings ("_SL_marker", "_test_window"; the replication blocks come
    // from the data set). The designs are the engine's (one per trait), so that a trait
    // the engine does not map is not tested here either; without them the selector
    // makes its own. A trait that is not mapped gets no test, no critical value and no
    // cofactor. A count of 0 or below means critical values by the false-discovery-rate
    // rule. A positive count too small for the level is refused here, before any test,
    // with the smallest count that works.
    virtual void init(int permutations, const RunSettings& settings, std::vector<scan::TraitDesign> designs = {});
    // Refuses, before any work, a selection whose tables do not fit in memory: the marker
    // columns of every trait and, with permutations (a count above 0), the permutation
    // tables (the pair selectors add their pair tables); observations: per trait its
    // observations. Reads the data set only, so it may run before init.
    virtual void require(int permutations, const std::vector<int>& observations) const;
    // F test of every usable interval of every trait.
    virtual void scan();
    // A new F-test object of the trait with its fixed, replication-block and
    // environment columns pushed (a permutation object when permutations > 0); neither
    // SetX nor InitPermu has run. It reads the pushed columns in place: the selector
    // must outlive it.
    virtual std::unique_ptr<Hend3_ST> make_test(int trait, int permutations) const;
    // Replaces out by the design columns of the interval for the trait: here the
    // additive columns of its left and right flanking markers.
    virtual void interval_markers(int trait, int interval, dmat& out) const;
    // Per trait the critical F and P of the interval tests.
    virtual void critical_values();
    // Per trait the peak intervals (no larger F within two usable intervals to each
    // side on the chromosome, F at or above the critical value) and their columns.
    virtual void find_peaks();
    // Per trait forward selection among two or more peaks (stepwise in the CPU-only
    // build); a single peak stays without a test.
    virtual void select_cofactors();

    // ---- Results, for the report and the tests ----
    int trait_num() const { return _trait_num; }
    int permutations() const { return _PermuTimes; }
    // In the order of the usable intervals.
    const dvec& F_1D(int trait) const;
    // Without permutations only (empty otherwise), in test order.
    const dvec& P_1D(int trait) const;
    // With permutations only: per permutation the largest F over the intervals (sorted
    // ascending once the critical values are taken).
    const dvec& permu_max_1D(int trait) const;
    double F_crit_1D(int trait) const;
    double P_crit_1D(int trait) const;
    // The degrees of freedom the trait's critical value is taken at: those of the
    // interval test with the most columns entering (the first such).
    double df1_1D(int trait) const;
    double df2_1D(int trait) const;
    // The peaks after find_peaks, the cofactor intervals after select_cofactors.
    const ivec& cofactor_intervals(int trait) const;

protected:
    // The results of a list of tests of one trait.
    struct TestRun {
        dvec F;          // observed F of every test (with _compare_on_P on the widest test's df)
        dvec P;          // P of every test; without permutations only
        dvec maxima;     // per permutation the largest F over the tests; with permutations only
        double df1 = 0;  // degrees of freedom of the test with the most columns entering
        double df2 = 0;
    };
    // Usable intervals to each side (on each axis) that a peak is compared with.
    static constexpr int kPeakReach = 2;

    // Gives the columns of test k (called from several threads at once).
    using TestColumns = std::function<void(std::size_t k, dmat& out)>;

    // Tests count column sets of the trait against its background (make_test) and the
    // extra column groups, with the selector's permutation count. With permutations,
    // the F of permutation r is that of the columns added to the background, fitted to
    // the trait's residual on the background reordered by the trait's r-th permutation
    // sequence; the observed F is the plain F test's, with or without permutations.
    // With _compare_on_P every F, observed and permuted, is put on the degrees of freedom
    // of the widest test (scan/DfMapping.h). The tests run on the OpenMP threads (without
    // permutations one F-test object per thread); the results do not depend on their
    // number.
    TestRun TestAll(int trait, std::size_t count, const std::vector<const dmat*>& extra,
                    const TestColumns& columns) const;
    // The memory need that require checks: the marker columns and the permutation
    // tables of the interval selection.
    MemoryNeed::Need SelectionNeed(int permutations, const std::vector<int>& observations) const;
    // The usable intervals of the data set (see usable_intervals).
    ivec UsableOf() const;
    // The critical value of a run's profile at the selector's level: the permutation
    // quantile (maxima sorted in place) or the false-discovery-rate cut-off of P.
    scan::Critical Threshold(dvec& maxima, const dvec& P, double df1, double df2) const;
    // Positions of the usable-interval list that a peak at position k is compared
    // with: at most reach positions to each side, never past a chromosome end.
    scan::Span Window(int k, int reach) const;
    // Forward selection (stepwise in the CPU-only build) on test among the candidates,
    // each entering and staying at 1 - (1 - level)^(1/k) for k candidates; returns the
    // chosen positions ascending. Two or more candidates.
    ivec SelectForward(Hend3_ST& test, const std::vector<dmat>& candidates) const;
    // Whether interval s is near interval a: on a's chromosome, with a distance between
    // a flanking marker of s and one of a of zero or below "_test_window".
    bool Near(int s, int a) const;
    // The flanking-marker columns of an interval: the additive columns of its left and
    // right markers, with dominance their dominance columns after them, and with
    // environments every one of these crossed with the trait's environment columns
    // (for each column, one product per environment).
    void FlankingColumns(int trait, int interval, bool dominance, bool environments, dmat& out) const;
    void CheckTrait(int trait, const char* where) const;
    // The "_plot_interval" block of the trait with the given values in place of its F.
    void WritePlot(int trait, const dvec& values, std::ostream& os, int decimals) const;
    // A plot block: its name, the critical F, the label and the ids (each plus
    // id_offset), and the F of each; fixed notation and left adjustment with the
    // decimals stay on the stream.
    static void WritePlot(std::ostream& os, int decimals, const char* block, const char* label, const ivec& ids,
                          int id_offset, double crit, const dvec& F);
    // The marker columns init reads for a mapped trait: here each marker's additive and
    // dominance column (_X_mk_a, _X_mk_d).
    virtual void load_marker_columns(int trait);

    const data* _data;
    int _mk_num = 0;
    int _intv_num = 0;
    ivec _intv;                 // usable intervals, ascending
    scan::Blocks _intv_blocks;  // where the usable-interval list changes chromosome
    int _rep_num = 0;
    int _env_num = 0;
    int _trait_num = 0;
    int _PermuTimes = 0;        // 0 or more; 0: false-discovery-rate thresholds
    double _level = 0.05;       // "_SL_marker"
    double _test_window = 10.0; // "_test_window", cM
    // Whether tests of different degrees of freedom are compared on their P-values (the
    // multi-founder selectors, whose markers keep as many columns as founder groups).
    bool _compare_on_P = false;
    std::vector<scan::TraitDesign> _design;  // per trait: values and background blocks
    std::vector<dmat> _X_mk_a;  // per trait, per marker (index m - 1 for marker m): additive column
    std::vector<dmat> _X_mk_d;  // per trait, per marker: dominance column

    std::vector<dvec> _F_1D;
    std::vector<dvec> _P_1D;
    std::vector<dvec> _permu_max_1D;
    dvec _df1_1D, _df2_1D;
    dvec _F_crit_1D, _P_crit_1D;
    std::vector<ivec> _slct_iv;               // per trait: peaks, then cofactor intervals
    std::vector<std::vector<dmat>> _slct_iv_X;  // per trait: the columns of each of _slct_iv
};
