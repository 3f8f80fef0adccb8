// The report's pair sections: the "_2D_effect" table and "_2D_heritability" block of
// every trait, the variance components with the pair shares, the F-value plots of the
// pair grid and the "_all_peaks_2D" text.
#include <iomanip>
#include <sstream>

#include "report/ReportCells.h"
#include "snp/MCIM_S_I.h"
#include "snp/TraitTables.h"

// Builds the pair parts of the report as text, one string per trait for the tables, the variance
// components and the peaks, while the two plot sections go straight to the caller's stream. Within
// a trait the effect table has to come first: as it prints, it records which pairs gave a row and
// how many did. The heritability block then repeats exactly those pairs, and the variance
// components use the count to decide whether the pair totals appear. A trait without pairs keeps
// an empty table text.
void MCIM_S_I::Out2DTables(int precision, int width) {
    _text_2D.assign(_trait_num, {});
    for (int t = 0; t < _trait_num; ++t) {
        if (EpiPairNum(t) == 0) continue;
        std::ostringstream os;
        report::TableFormat(os, _settings.precision);
        Out2DEffect(os, t, precision);
        os << "\n";
        Out2DHeritability(os, t, precision, width);
        _text_2D[t] = os.str();
    }
}

void MCIM_S_I::Out2DEffectHead(std::ostream& os, int /*t*/, int name_width, int cell_width) {
    os << "_2D_effect\n";
    os << std::setw(10) << "QTL_i" << std::setw(name_width) << "SNPID_i" << std::setw(10) << "QTL_j"
       << std::setw(name_width) << "SNPID_j";
    OutEffectGroupsHead(os, PairTableList(), cell_width);
    os << "\n";
}

// Appends one flag per pair and only ever raises the count, so the trait's flag list must be empty
// and its count zero on entry; otherwise flag k would no longer belong to pair k.
void MCIM_S_I::Out2DEffect(std::ostream& os, int t, int /*precision*/) {
    if (EpiPairNum(t) == 0) return;
    const int W = NameWidth(), D = _settings.precision, V = CellWidth(D);
    Out2DEffectHead(os, t, W, V);
    const imat& pairs = _pair_snp[t];
    const imat& range = _pair_range[t];
    for (int k = 0; k < EpiPairNum(t); ++k) {
        // The row is built in its own stream because OutEffectGroups tells only after writing
        // whether it should be shown; a rejected row is dropped whole, names included.
        std::ostringstream row;
        report::TableFormat(row, D);
        OutSnpId(pairs[0][k], range[0][k], range[1][k], row, W);
        OutSnpId(pairs[1][k], range[2][k], range[3][k], row, W);
        const bool shown = OutEffectGroups(row, t, static_cast<std::size_t>(k), PairTableList(), D, V);
        // Stored for hidden rows too, which keeps the flags indexed by pair: shown, hidden, shown
        // gives 1, 0, 1 and a count of 2.
        _pair_row_shown[t].push_back(shown ? 1 : 0);
        if (shown) {
            os << row.str() << "\n";
            ++_pair_shown[t];
        }
    }
}

void MCIM_S_I::Out2DHeritability(std::ostream& os, int t, int /*precision*/, int width) {
    const int W = NameWidth();
    // With no shown pair the heading is left out, and the loop below skips every pair as well, so
    // the block adds nothing.
    if (_pair_shown[t] > 0) {
        os << "_2D_heritability\n" << std::setw(W) << "QTL_i" << std::setw(W) << "QTL_j";
        OutHeritGroupsHead(os, PairTableList(), width);
        os << "\n";
    }
    const imat& pairs = _pair_snp[t];
    for (int k = 0; k < EpiPairNum(t); ++k) {
        if (_pair_row_shown[t][k] != 1) continue;
        OutQtlLabel(os, W, pairs[0][k]);
        OutQtlLabel(os, W, pairs[1][k]);
        OutHeritGroups(os, t, static_cast<std::size_t>(k), PairTableList(), width);
        os << "\n";
    }
}

void MCIM_S_I::OutVarComp(int /*precision*/, int w) { OutEpiVarComp(w, false); }

void MCIM_S_I::OutEpiVarComp(int w, bool triplets) {
    const bool env = _env_num > 1;
    _text_varcomp.assign(_trait_num, {});
    for (int t = 0; t < _trait_num; ++t) {
        std::ostringstream os;
        OutVarCompHead(os, t);
        // The QTL's terms together ("h^2(A+D)" with dominance), then each on its own.
        const std::vector<TermTables> qtl_terms = QtlTables();
        const QtlShares shares = QtlShareTotals(t);
        const double A = shares.sum, AE = shares.env_sum;
        const double I = _h2_pair_sum[t], T = triplets ? _h2_triplet_sum[t] : 0.0;
        const double IE = env ? _h2_pair_env_sum[t] : 0.0, TE = triplets && env ? _h2_triplet_env_sum[t] : 0.0;
        std::ostringstream values;
        report::TableFormat(values, _settings.precision);
        // Labels go to the output at once while values wait in a second stream; the same width on
        // both keeps each value under its label.
        auto cell = [&](const std::string& label, double value) {
            os << std::setw(w) << label;
            values << std::setw(w) << value;
        };
        auto line = [&] {
            os << "\n" << values.str() << "\n";
            // Empties the text only; the number format set on the stream stays for the second row.
            values.str("");
        };
        cell(shares.name, A);
        if (env) cell(shares.env_name, AE);
        if (triplets)
            cell("h^2(I+T)", I + T);
        else
            cell("h^2(I)", I);
        if (env && triplets) cell("h^2(IE+TE)", IE + TE);
        if (env && !triplets) cell("h^2(IE)", IE);
        cell("V(e)/V(P)", _ve_ratio[t]);
        line();
        // Each kind of locus with printed rows on its own, and the totals up to it.
        const bool qtl = _qtl_shown[t] > 0, pairs = _pair_shown[t] > 0;
        // The triplets test comes first, so a pairs-only report never asks for triplet rows.
        const bool trip = triplets && TripletRowsShown(t);
        auto each_term = [&](const char* suffix, bool by_env) {
            for (const TermTables& tab : qtl_terms)
                cell("h^2(" + std::string(tab.upper) + suffix + ")",
                     by_env ? (*tab.h2_env_sum)[t] : (*tab.h2_sum)[t]);
        };
        if (qtl) each_term("", false);
        if (pairs) {
            cell("h^2(I)", I);
            cell("h^2(A+AA)", _h2_a_aa_sum[t]);
        }
        if (trip) {
            cell("h^2(T)", T);
            cell("h^2(A+AA+AAA)", _h2_a_aa_sum[t] + T);
        }
        if (env && qtl) each_term("E", true);
        // Taken outside the pair branch because the triplet total below adds TE to it even when no
        // pair row was shown.
        const double AE_AAE = env ? _h2_ae_aae_sum[t] : 0.0;
        if (env && pairs) {
            cell("h^2(IE)", IE);
            cell("h^2(AE+AAE)", AE_AAE);
        }
        if (env && trip) {
            cell("h^2(TE)", TE);
            cell("h^2(AE+AAE+AAAE)", AE_AAE + TE);
        }
        line();
        _text_varcomp[t] = os.str();
    }
}

// Writes an all-zero square with one row and one column per SNP: three SNPs give three lines of "0
// 0 0 ;".
void MCIM_S_I::OutPlotInteraction(std::ostream& os) {
    os << "_plot_interval_interaction\n" << "_critical_value " << 0 << "\n";
    std::string zeros;
    for (int s = 0; s < _snp_num; ++s) zeros += "0 ";
    for (int s = 0; s < _snp_num; ++s) os << zeros << ";\n";
    os << "\n";
}

void MCIM_S_I::OutPlotEpistasis(int t, std::ostream& os) {
    // The size check must stay first, as it guards the index into the list.
    if (t >= static_cast<int>(_pair_list.size()) || _pair_list[t].empty()) return;
    const PairGrid& grid = _pair_list[t];
    // With zeros set, the list keeps its length but prints 0 for each entry, so distances match
    // the intervals one to one.
    auto list = [&](const char* label, const ivec& v, bool zeros) {
        os << label;
        for (int s : v) os << (zeros ? 0 : s) << " ";
        os << ";\n";
    };
    os << "_plot_epistasis\n" << "_critical_value " << _crit_F_2D[t] << "\n";
    list("_interval_x ", grid.Cols(), false);
    list("_interval_y ", grid.Rows(), false);
    list("_distance_x ", grid.Cols(), true);
    list("_distance_y ", grid.Rows(), true);
    // An empty F table means the trait's pairs were not scanned; the grid is then filled with 0
    // instead of reading cells that don't exist.
    const bool tested = !_F_2D[t].empty();
    for (int r = 0; r < grid.RowCount(); ++r) {
        for (int c = 0; c < grid.ColCount(); ++c) os << (tested ? CellF(t, r, c) : 0.0) << " ";
        os << ";\n";
    }
    os << "\n";
}

void MCIM_S_I::OutAllPeaks2D() {
    const int W = NameWidth();
    _all_peaks_2D_text.assign(_trait_num, {});
    for (int t = 0; t < _trait_num; ++t) {
        const imat& peaks = _all_peak_pair[t];
        // A trait without peaks keeps an empty text, with no heading.
        if (peaks[0].empty()) continue;
        std::ostringstream os;
        report::TableFormat(os, _settings.precision);
        os << "_all_peaks_2D\n" << "_critical_value " << std::setprecision(2) << _crit_F_2D[t] << "\n";
        os << std::setw(10) << "QTL_i" << std::setw(W) << "interval_i" << std::setw(10) << "QTL_j" << std::setw(W)
           << "interval_j" << "\n";
        for (std::size_t k = 0; k < peaks[0].size(); ++k) {
            OutSnpId(peaks[0][k], 0, 0, os, W);
            OutSnpId(peaks[1][k], 0, 0, os, W);
            // The peak's cell is stored as grid row, then grid column, the order CellF takes, and
            // shares index k with the SNP numbers.
            os << std::setprecision(2) << std::setw(10)
               << CellF(t, _all_peak_cell[t][0][k], _all_peak_cell[t][1][k]) << "\n";
        }
        _all_peaks_2D_text[t] = os.str() + "\n";
    }
}
