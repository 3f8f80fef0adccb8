// The triplet engine's frame: its search, the candidate triplet lists, the triplet
// columns and the background of the triplet tests.
#include "snp/MCIM_S_T.h"

#include "base/Error.h"
#include "data/data.h"
#include "numeric/DelElements.h"
#include "report/Progress.h"
#include "snp/TraitTables.h"

// Runs the one-, two- and three-dimensional scans in that order, because the candidate triplets
// may be grown from the pair ranges of the trait. The 3D part goes from candidate lists through F
// values, critical values, peaks and ranges to a selected set of triplets per trait, and leaves
// their columns and counts for the effect models. A trait whose candidate list stays empty is
// passed over by the critical values and the peak search.
void MCIM_S_T::Search() {
    Search1D();
    Search2D();
    Search3D();
}

int MCIM_S_T::TripletNum(int t) { return trait_tables::Entry(_triplet_num, t); }

void MCIM_S_T::Search3D() {
    TripletLists(_triplet_list);
    report::Progress("3D genome scan for epistasis ......");
    Scan3D();
    CriticalValue3D();
    PeakSearch3D(_peak_cell_3D, _triplet_snp, true);
    if (_settings.show_all_peaks) {
        PeakSearch3D(_all_peak_cell_3D, _all_peak_triplet, false);
        OutAllPeaks3D();
    }
    SupportRange3D();
    // The peaks, the all-peaks text and the support ranges read F and P of the tested triplets, so
    // they come before this call.
    ReleaseGrids(_F_3D, _P_3D);
    TriAmongQtl();
    MergeTriLoci();
    TriModelSlct();
    OutTripletsFound();
    report::Progress("3D genome scan complete!");
    TripletColumns();
    // The effect models leave out the observations untyped at a QTL, pair or triplet SNP.
    _left_out = _left_out_qtl;
    _triplet_num.assign(_trait_num, 0);
    // Counted only now, since the steps above append triplets among the loci and drop merged or
    // unselected ones.
    for (int t = 0; t < _trait_num; ++t) _triplet_num[t] = static_cast<int>(_triplet_snp[t][0].size());
}

void MCIM_S_T::TripletLists(std::vector<TripletList>& lists) {
    lists.assign(_trait_num, {});
    for (int t = 0; t < _trait_num; ++t) {
        if (!_design[t].Mapped()) continue;
        if (_data->Input_flags().scan_3d) {
            lists[t] = TripletList::AllTriplets(_snp_num);
            continue;
        }
        const imat& range = trait_tables::Entry(_pair_range, t);
        // Fewer than four range lists, or no pair in them, leaves nothing to grow triplets from,
        // so the list stays empty.
        if (range.size() < 4 || range[0].empty()) continue;
        lists[t] = TripletList::AroundPairs(_snp_num, range);
    }
}

ivec MCIM_S_T::TripletCoeff(int t, int s1, int s2, int s3, const dvec& a1, const dvec& a2, const dvec& a3,
                            dmat& out) {
    if (a1.empty()) throw kels::Error("Empty vector! MatFunc::comp_product");
    if (a1.size() != a2.size() || a1.size() != a3.size()) throw kels::Error("Two vector mismatch! MatFunc::comp_product");
    const dmat& env = ByEnvironment(t);
    if (!env.empty() && env[0].size() != a1.size())
        throw kels::Error("The sizes of the vector and the matrix mismatch! MatFunc::coeff_interaction");
    // With environment columns the product a1*a2*a3 is also multiplied by them, which is why their
    // length was checked against a1.
    pair_scan::Product<std::span<const double>>({a1, a2, a3}, env, out);
    return UnionDrop(UnionDrop(SnpMissing(t, s1), SnpMissing(t, s2)), SnpMissing(t, s3));
}

const ivec& MCIM_S_T::PairDrop(int t) const { return trait_tables::Entry(_left_out_qtl, t); }
