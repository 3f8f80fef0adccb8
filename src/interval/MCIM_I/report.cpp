// The pair sections of the report and the genotype enumeration of the prediction.
#include "interval/MCIM_I.h"

void MCIM_I::Out2DEffectHead(int, int, int) {}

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
    os << "_plot_epistasis\n" << "_critical_value " << (i < _crit_2D.size() ? _crit_2D[i][1] : 0.0) << "\n";
    list("_interval_x ", iv[1]);
    list("_interval_y ", iv[0]);
    list("_distance_x ", dist[1]);
    list("_distance_y ", dist[0]);
    // Cells no test reached print 0.
    const GridIndex g(iv);
    for (std::size_t r = 0; r < iv[0].size(); ++r) {
        for (std::size_t c = 0; c < iv[1].size(); ++c) {
            const double* F = CellF(t, g, static_cast<int>(r), static_cast<int>(c));
            os << (F ? *F : 0.0) << " ";
        }
        os << ";\n";
    }
    os << "\n";
}

bool MCIM_I::HasEffectRows(int t) const { return MCIM::HasEffectRows(t); }

void MCIM_I::OutTraitPlots(std::ostream& os, int t, bool selector_plot, bool qtl_plot) {
    MCIM::OutTraitPlots(os, t, selector_plot, qtl_plot);
}

void MCIM_I::OutInteractionBlocks(std::ostream& os, int t) { MCIM::OutInteractionBlocks(os, t); }

void MCIM_I::EnumGenotypes() { MCIM::EnumGenotypes(); }
