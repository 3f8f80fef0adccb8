// The pair sections of the report and the genotype enumeration of the prediction.
#include "interval/MCIM_I.h"

#include <iomanip>
#include <sstream>

#include "interval/TraitEntry.h"
#include "predict/GenotypeLabels.h"
#include "predict/LineSearch.h"
#include "select/mk_slct.h"

// Turns the pair tables of a trait into report text and extends the prediction's genotype list by
// the pair loci. The heads, plots and blocks are written per trait from tables filled earlier: the
// effect rows, the all-peaks and heritability texts, and the scan grid read through CellF. The
// head is inserted as row 0 of the list that OutInteractionBlocks later prints, so a second call
// for the same trait would add a second head. EnumGenotypes stands apart from the printing and
// builds on what the core's enumeration has stored.
void MCIM_I::Out2DEffectHead(int t, int interval_width, int value_width) {
    std::ostringstream head;
    head << std::left;
    for (const char* locus : {"i", "j"}) {
        const std::string l = locus;
        head << std::setw(10) << "QTL_" + l << std::setw(interval_width) << "interval_" + l << std::setw(12)
             << "position_" + l << std::setw(15) << "range_" + l;
    }
    OutTermHeads(head, PairTables(), value_width);
    Lines& rows = _eff_2D_rows.at(static_cast<std::size_t>(t));
    rows.insert(rows.begin(), head.str());
}

// Axis 0 of the grid gives the printed rows (y) and axis 1 the columns (x). It has to run before
// ReleaseGrid2D: that call empties the block table, after which CellF finds no cell and the whole
// matrix prints as 0.
void MCIM_I::OutPlotEpistasis(int t, std::ostream& os) const {
    const auto i = static_cast<std::size_t>(t);
    if (i >= _grid_interval_2D.size() || _grid_interval_2D[i].size() < 2 || _grid_interval_2D[i][0].empty() ||
        _grid_interval_2D[i][1].empty())
        return;
    const imat& iv = _grid_interval_2D[i];
    const dmat& dist = _grid_dist_2D[i];
    auto list = [&os](const char* label, const auto& values) {
        os << label;
        for (const auto& v : values) os << v << " ";
        os << ";\n";
    };
    // CriticalValue2D stores the pair {P, F}, so index 1 is the F threshold, on the same scale as
    // the cells below.
    os << "_plot_epistasis\n" << "_critical_value " << (i < _crit_2D.size() ? _crit_2D[i][1] : 0.0) << "\n";
    list("_interval_x ", iv[1]);
    list("_interval_y ", iv[0]);
    list("_distance_x ", dist[1]);
    list("_distance_y ", dist[0]);
    // Cells no test reached print 0.
    const GridIndex g(iv);
    // Rows are scan positions, not intervals. With iv[0] = {3, 3, 5} the index gives places 0, 0,
    // 1 and offsets 0, 1, 0, so r = 2 reads the first row of interval 5's block.
    for (std::size_t r = 0; r < iv[0].size(); ++r) {
        for (std::size_t c = 0; c < iv[1].size(); ++c) {
            const double* F = CellF(t, g, static_cast<int>(r), static_cast<int>(c));
            os << (F ? *F : 0.0) << " ";
        }
        os << ";\n";
    }
    os << "\n";
}

// The head put in by Out2DEffectHead counts as a row here, so a list holding nothing else still
// gives true.
bool MCIM_I::HasEffectRows(int t) const {
    return MCIM::HasEffectRows(t) || !EntryOf(_eff_2D_rows, static_cast<std::size_t>(t)).empty();
}

// The pair engines write their plots in every build: the selector's, "_plot_QTL" and,
// with the two-dimensional scan, "_plot_epistasis".
void MCIM_I::OutTraitPlots(std::ostream& os, int t, bool selector_plot, bool qtl_plot) {
    if (selector_plot) _slct->write_plot(t, os, 2);
    // The epistasis plot depends on qtl_plot as well as on scan_2d; the selector's plot is
    // independent of both.
    if (!qtl_plot) return;
    OutPlotQTL(t, os);
    if (_settings.scan_2d) OutPlotEpistasis(t, os);
}

void MCIM_I::OutInteractionBlocks(std::ostream& os, int t) {
    const auto i = static_cast<std::size_t>(t);
    if (EpiPairNum(t) == 0) return;
    if (_settings.show_all_peaks && _settings.scan_2d) os << EntryOf(_all_peaks_2D_txt, i);
    const Lines& rows = EntryOf(_eff_2D_rows, i);
    // Row 0 is the head, so two rows are the least that show a pair. The heritability text below
    // is written even when this table is left out.
    if (rows.size() >= 2) {
        os << "_2D_effect\n";
        for (const std::string& row : rows) os << row << "\n";
    }
    os << "\n" << EntryOf(_herit_2D_txt, i) << "\n";
}

// The core's call comes first because the loop at the end appends to the per-trait lists
// _pred_interval and _geno_*, which must already hold the QTL.
void MCIM_I::EnumGenotypes() {
    MCIM::EnumGenotypes();
    const auto T = static_cast<std::size_t>(_trait_num);
    _pred_pairs.assign(T, {});
    struct Locus {
        int interval;
        double pos;
    };
    for (std::size_t t = 0; t < T; ++t) {
        std::vector<Locus> loci;
        const ivec& qtl = EntryOf(_qtl_interval, t);
        // The QTL take the first places of loci, in table order, so that a locus index below
        // qtl.size() is a QTL index.
        for (std::size_t q = 0; q < qtl.size(); ++q) loci.push_back({qtl[q], _qtl_pos.at(t).at(q)});
        const int P = EpiPairNum(static_cast<int>(t));
        std::vector<std::vector<Locus>> members(2);
        for (std::size_t l = 0; l < 2; ++l)
            for (int k = 0; k < P; ++k) {
                const auto kk = static_cast<std::size_t>(k);
                members[l].push_back({_epi_interval.at(t)[l].at(kk), _epi_pos.at(t)[l].at(kk)});
            }
        // Two loci are compared on interval and position together, so a pair member lying on a QTL
        // can be recognised as that QTL.
        const imat idx = AddPredictionLoci(loci, members, P, [](const Locus& a, const Locus& b) {
            return SameLocus(a.interval, a.pos, b.interval, b.pos);
        });
        _pred_pairs[t] = {idx[0], idx[1]};
        // The pair loci that are no QTL follow the QTL, each with the codes of both
        // parents and the F1.
        for (std::size_t m = qtl.size(); m < loci.size(); ++m) {
            // The four lists grow together and must stay parallel. With 2 QTL and one further pair
            // locus, loci has 3 entries and m takes the value 2 alone.
            _pred_interval[t].push_back(loci[m].interval);
            _geno_P1[t].push_back(kQQ);
            _geno_P2[t].push_back(kqq);
            _geno_F1[t].push_back(kQq);
        }
    }
}
