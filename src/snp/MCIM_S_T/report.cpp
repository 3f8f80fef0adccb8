// The triplet engine's report: the "_3D_effects" and "_3D_heritability" texts, the
// variance components with the pairs' and triplets' shares, the "_all_peaks_3D" block,
// the F-value blocks of the tested triplets, and the writer that puts the report
// together.
#include <algorithm>
#include <iomanip>
#include <sstream>

#include "data/data.h"
#include "report/ReportCells.h"
#include "snp/MCIM_S_T.h"
#include "snp/TraitTables.h"

// Builds the triplet texts of the report and writes them out after the pair engine's parts.
// OutTables has to run before Out3DTexts, because it sizes and fills the per-trait texts that are
// written there. It also counts the printed triplet rows, which decide here whether a trait has
// any to show. The all-peaks text is made earlier, during the search, while the plot blocks are
// written straight to the stream from the candidate lists and F values.
bool MCIM_S_T::TripletRowsShown(int t) const { return trait_tables::Entry(_triplet_shown, t) > 0; }

void MCIM_S_T::Out3DTexts(std::ostream& os, int t) {
    if (_settings.show_all_peaks) os << trait_tables::Entry(_all_peaks_3D_text, t);
    os << _text_3D[t] << "\n";
}

void MCIM_S_T::OutPlotInteraction(std::ostream& os) {
    MCIM_S_I::OutPlotInteraction(os);
    OutPlotIntervalTriplet(os);
}

void MCIM_S_T::OutPlotEpistasis(int t, std::ostream& os) {
    MCIM_S_I::OutPlotEpistasis(t, os);
    OutPlotTriplet(t, os);
}

void MCIM_S_T::OutTables(int precision, int width) {
    Out1DTables(precision, width);
    Out2DTables(precision, width);
    Out3DTables(precision, width);
    OutVarComp(precision, width);
}

void MCIM_S_T::Out3DTables(int precision, int /*width*/) {
    _text_3D.assign(_trait_num, {});
    _triplet_shown.assign(_trait_num, 0);
    _triplet_row_shown.assign(_trait_num, {});
    for (int t = 0; t < _trait_num; ++t) {
        // A trait without triplets keeps an empty text, a row count of 0 and no row flags.
        if (TripletNum(t) == 0) continue;
        std::ostringstream os;
        report::TableFormat(os, _settings.precision);
        // The effects come first because they set the row flags and the row count that the
        // heritability table reads.
        Out3DEffect(os, t, precision);
        os << "\n";
        Out3DHeritability(os, t, 15);
        _text_3D[t] = os.str();
    }
}

void MCIM_S_T::Out3DEffectHead(std::ostream& os, int /*t*/, int name_width, int cell_width) {
    os << "_3D_effects\n";
    for (const char* axis : {"i", "j", "k"})
        os << std::setw(10) << std::string("QTL_") + axis << std::setw(name_width) << std::string("interval_") + axis;
    OutEffectGroupsHead(os, {TripletTables()}, cell_width);
    os << "\n";
}

void MCIM_S_T::Out3DEffect(std::ostream& os, int t, int /*precision*/) {
    if (TripletNum(t) == 0) return;
    const int W = NameWidth(), D = _settings.precision, K = CellWidth(D);
    Out3DEffectHead(os, t, W, K);
    const imat& trip = _triplet_snp[t];
    const imat& range = _triplet_range[t];
    for (int i = 0; i < TripletNum(t); ++i) {
        // The row is built in a stream of its own, since only after its effect cells are written
        // is it known whether the row is to be printed.
        std::ostringstream row;
        report::TableFormat(row, D);
        for (int d = 0; d < 3; ++d) OutSnpId(trip[d][i], range[2 * d][i], range[2 * d + 1][i], row, W);
        const bool shown = OutEffectGroups(row, t, static_cast<std::size_t>(i), {TripletTables()}, D, K);
        // Hidden rows get a flag too, so that flag i belongs to triplet i: with the second of
        // three triplets hidden the flags are 1, 0, 1 and the count is 2.
        _triplet_row_shown[t].push_back(shown ? 1 : 0);
        if (shown) {
            os << row.str() << "\n";
            ++_triplet_shown[t];
        }
    }
}

void MCIM_S_T::Out3DHeritability(std::ostream& os, int t, int width) {
    // With every effect row hidden the heading is left out as well.
    if (_triplet_shown[t] == 0) return;
    const int W = NameWidth();
    os << "_3D_heritability\n" << std::setw(W) << "SNP_i" << std::setw(W) << "SNP_j" << std::setw(W) << "SNP_k";
    OutHeritGroupsHead(os, {TripletTables()}, width);
    os << "\n";
    const imat& trip = _triplet_snp[t];
    for (int i = 0; i < TripletNum(t); ++i) {
        // Prints the same triplets as the effects table, in the same order.
        if (_triplet_row_shown[t][i] != 1) continue;
        for (int d = 0; d < 3; ++d) OutQtlLabel(os, W, trip[d][i]);
        OutHeritGroups(os, t, static_cast<std::size_t>(i), {TripletTables()}, width);
        os << "\n";
    }
}

void MCIM_S_T::OutVarComp(int /*precision*/, int w) { OutEpiVarComp(w, true); }

void MCIM_S_T::OutAllPeaks3D() {
    const int W = NameWidth();
    _all_peaks_3D_text.assign(_trait_num, {});
    for (int t = 0; t < _trait_num; ++t) {
        const imat& snps = _all_peak_triplet[t];
        // A trait without peaks gets an empty text, without a heading.
        if (snps.empty() || snps[0].empty()) continue;
        std::ostringstream os;
        report::TableFormat(os, 2);
        // These peaks were searched without the critical value, so rows below may show an F
        // smaller than the one printed here.
        os << "_all_peaks_3D\n" << "_critical_value " << _crit_F_3D[t] << "\n";
        for (const char* axis : {"i", "j", "k"})
            os << std::setw(10) << std::string("QTL_") + axis << std::setw(W) << std::string("interval_") + axis;
        os << std::setw(10) << "F" << "\n";
        const TripletList& list = _triplet_list[t];
        for (std::size_t k = 0; k < snps[0].size(); ++k) {
            // Support ranges are walked only from the peaks that passed the critical value, so
            // zeros are handed over as the range.
            for (int d = 0; d < 3; ++d) OutSnpId(snps[d][k], 0, 0, os, W);
            // The peak is stored as SNPs, so its number in the candidate list is looked up to
            // reach its F; a negative number would print as 0.
            os << std::setw(10) << TripletF(t, list.Find(snps[0][k], snps[1][k], snps[2][k])) << "\n";
        }
        _all_peaks_3D_text[t] = os.str() + "\n";
    }
}

void MCIM_S_T::OutPlotIntervalTriplet(std::ostream& os) {
    // The genome's interval grid would be every SNP cubed, all 0: only its frame.
    os << "_plot_interval_triplet_interaction\n" << "_critical_value " << 0 << "\n\n";
}

void MCIM_S_T::OutPlotTriplet(int t, std::ostream& os) {
    const TripletList& list = trait_tables::Entry(_triplet_list, t);
    // A trait without candidate triplets gets no block at all, not even the heading.
    if (list.empty()) return;
    os << "_plot_epistasis\n" << "_critical_value " << _crit_F_3D[t] << "\n";
    const char* names[] = {"x", "y", "z"};
    for (int a = 0; a < 3; ++a) {
        os << "_interval_" << names[a] << " ";
        // The axes are written in reverse: x lists the third SNP's axis, y the second's and z the
        // first's.
        for (int s : list.Axis(2 - a)) os << s << " ";
        os << ";\n";
    }
    for (int a = 0; a < 3; ++a) {
        os << "_distance_" << names[a] << " ";
        // One zero for each position of the same reversed axis, to go with the interval line
        // above.
        for (int k = 0; k < list.AxisLength(2 - a); ++k) os << "0 ";
        os << ";\n";
    }
    // One line per tested triplet (its first, second and third SNP and its F): a dense
    // grid would hold every SNP cubed.
    const std::vector<float>& F = trait_tables::Entry(_F_3D, t);
    // The loop follows the F table and not the candidate list, so with an empty table only the
    // axis lines are written; entry k of the table belongs to triplet k of the list.
    for (std::size_t k = 0; k < F.size(); ++k) {
        const auto s = list.Triplet(k);
        os << s[0] << " " << s[1] << " " << s[2] << " " << F[k] << " ;\n";
    }
    os << "\n";
}
