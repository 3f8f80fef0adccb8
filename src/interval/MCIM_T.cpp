// The triplet engine: construction, the search driver's place in the run and the
// triplet interface's base form.
#include "interval/MCIM_T.h"

#include <iostream>

#include "base/ShownText.h"
#include "data/data.h"
#include "interval/TraitEntry.h"
#include "numeric/MatFunc.h"
#include "report/Progress.h"
#include "select/mk_slct.h"

// Drives the one-, two- and three-locus searches in that order and gives the base test column of a
// triplet. Without the 3D flag Search3D only combines loci already found; with it the selector's
// candidate triples go through a memory-checked grid, one trait at a time, before triplets among
// loci, merging and selection run. Both paths leave their result in the _tri_ lists, which hold
// three parallel lists per trait, one per axis. The constructor initializes the virtual base MCIM
// directly, so the selector goes there and MCIM_I is handed nullptr.
MCIM_T::MCIM_T(const data& pData, const RunSettings& settings, std::unique_ptr<mk_slct> slct)
    : MCIM(pData, settings, std::move(slct)), MCIM_I(pData, settings, nullptr) {}

MCIM_T::~MCIM_T() = default;

void MCIM_T::Search() {
    Search1D();
    Search2D();
    Search3D();
}

// A trait without an entry in _tri_num counts 0. EstimateEffects takes the counts from the
// interval lists, so during the search those lists tell how many triplets there are.
int MCIM_T::TripletNum(int t) const {
    const auto i = static_cast<std::size_t>(t);
    return i < _tri_num.size() ? _tri_num[i] : 0;
}

void MCIM_T::TripletCoeff(int, const dvec& a1, const dvec&, const dvec& a2, const dvec&, const dvec& a3,
                          const dvec&, dmat& out) const {
    // A single column: a line with additive values 1, -1 and -1 gets 1 in it.
    out.assign(1, {});
    dvec a12;
    MatFunc::comp_product(a1, a2, a12);
    MatFunc::comp_product(a12, a3, out[0]);
}

void MCIM_T::Search3D() {
    const auto T = static_cast<std::size_t>(_trait_num);
    _tri_interval.assign(T, {});
    _tri_pos.assign(T, {});
    _tri_range.assign(T, {});
    _tri_idx.assign(T, {});
    if (!_data->Input_flags().scan_3d) {
        std::cout << "Searching for triplet interaction among single-locus effect QTL...\n" << std::flush;
        TriAmongQTL();
        report::Progress("Searching for triplet interaction complete!");
        AnnounceTriplets();
        return;
    }
    report::Progress("Marker interval triplet interaction analysis ......");
    _slct->triplet_analysis();
    _tri_cand.assign(T, {});
    _slct->triplet_regions(_tri_cand);
    _tri_cand.resize(T);
    report::Progress("Marker interval triplet interaction analysis complete!");

    report::Progress("Partial 3D genome scan for epistasis ......");
    SizeScan3D();
    RequireScan3D();
    // Trait t's "_all_peaks_3D" text follows the pair search's texts of every trait.
    if (_settings.show_all_peaks) _all_peaks_2D_txt.resize(2 * T);
    // One trait after the other, so that only one trait's cells are held unless the
    // plots keep them.
    for (int t = 0; t < _trait_num; ++t) {
        const auto i = static_cast<std::size_t>(t);
        Scan3D(t);
        // Has to precede the peak search, whose last argument true holds the peaks to this value.
        CriticalValue3D(t);
        PeakSearch3D(t, _tri_idx[i], _tri_interval[i], _tri_pos[i], true);
        if (_settings.show_all_peaks) {
            std::array<ivec, 3> idx, intervals;
            std::array<dvec, 3> positions;
            // The search without the threshold fills lists of its own, so the declared peaks in
            // the _tri_ lists stay untouched.
            PeakSearch3D(t, idx, intervals, positions, false);
            OutAllPeaks3D(t, idx, intervals, positions);
        }
        SupportRange3D(t);
        // Freed last, since the peaks and support ranges are made from these cells.
        if (!_settings.show_F) ReleaseGrid3D(t);
    }
    TriAmongQTL();
    MergeTriLoci();
    TriModelSlct();
    report::Progress("Partial 3D genome scan complete!");
    AnnounceTriplets();
}

void MCIM_T::AnnounceTriplets() const {
    for (int t = 0; t < _trait_num; ++t) {
        const auto i = static_cast<std::size_t>(t);
        if (!_design[i].Mapped()) continue;
        const auto& iv = EntryOf(_tri_interval, i);
        std::cout << "Triplets of trait " << kels::shown_text(_data->Trait_name(t)) << ":";
        if (iv[0].empty()) std::cout << " none";
        for (std::size_t k = 0; k < iv[0].size(); ++k)
            std::cout << (k ? ", " : " ") << IntervalLabel(iv[0][k]) << " x " << IntervalLabel(iv[1][k]) << " x "
                      << IntervalLabel(iv[2][k]);
        std::cout << "\n\n" << std::flush;
    }
}
