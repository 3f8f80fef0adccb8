// The report file of the marker-interval engines: the banner, one block per trait
// made of the texts the run built, and the sections after the last trait
// (configuration, the F profiles for R, residuals).
//
// The report stream's number format carries from one section to the next: it starts
// in the default notation, and the selector's plot block and the configuration section
// switch it to fixed notation and left adjustment, the R plot to fixed notation; later
// sections write in whatever came before. Exponents have three digits throughout.
#include <iomanip>
#include <string>

#include "data/data.h"
#include "interval/MCIM.h"
#include "report/Configuration.h"
#include "report/ExponentDigits.h"
#include "report/ResidualTables.h"
#include "select/mk_slct.h"
#include "base/BuildFamily.h"

namespace {

// Entry t of a per-trait text, or nothing when the step that builds it did not run.
const std::string& TextOf(const std::vector<std::string>& texts, int t) {
    static const std::string none;
    return t >= 0 && static_cast<std::size_t>(t) < texts.size() ? texts[t] : none;
}

const MCIM::Lines& LinesOf(const std::vector<MCIM::Lines>& lines, int t) {
    static const MCIM::Lines none;
    return t >= 0 && static_cast<std::size_t>(t) < lines.size() ? lines[t] : none;
}

}  // namespace

void MCIM::OutResult(std::ostream& os, int, int, bool selector_plot, bool qtl_plot) {
    const report::ExponentDigits three_digits(os, 3);
    os << "// Result file of Verdalix\n\n\n";
    for (int t = 0; t < _trait_num; ++t) OutTraitBlock(os, t, selector_plot, qtl_plot);
    OutTrailingSections(os);
}

void MCIM::OutTraitBlock(std::ostream& os, int t, bool selector_plot, bool qtl_plot) {
    os << "_trait " << t + 1 << " " << TraitName(t) << "\n\n";
    // A trait that is not mapped says why, and nothing else.
    if (static_cast<std::size_t>(t) < _design.size() && !_design[t].not_mapped.empty()) {
        os << _design[t].not_mapped << "\n\n";
        return;
    }
    // A trait not observed in every environment of the data set says where it has no
    // environment terms.
    if (static_cast<std::size_t>(t) < _design.size()) {
        const std::string line = _design[static_cast<std::size_t>(t)].env.UnobservedLine(_data->Env_names());
        if (!line.empty()) os << line << "\n\n";
    }
    OutTraitPlots(os, t, selector_plot, qtl_plot);
    if (HasEffectRows(t)) OutVarCompBlock(os, t);
    Out1DBlocks(os, t);
    OutInteractionBlocks(os, t);
    OutPredictionBlocks(os, t);
}

void MCIM::OutTraitPlots(std::ostream& os, int t, bool selector_plot, bool qtl_plot) {
    if (!kFamily.trait_plots) return;
    if (selector_plot) _slct->write_plot(t, os, 2);
    if (qtl_plot) OutPlotQTL(t, os);
}

bool MCIM::HasEffectRows(int t) const { return !LinesOf(_eff_1D_rows, t).empty(); }

void MCIM::OutVarCompBlock(std::ostream& os, int t) { os << TextOf(_var_comp_txt, t) << "\n"; }

void MCIM::Out1DBlocks(std::ostream& os, int t) {
    if (_settings.show_all_peaks) os << TextOf(_all_peaks_1D_txt, t);
    const Lines& rows = LinesOf(_eff_1D_rows, t);
    if (rows.size() >= 2) {
        os << "_1D_effect\n";
        for (const std::string& row : rows) os << row << "\n";
    }
    os << "\n" << TextOf(_herit_1D_txt, t) << "\n";
}

void MCIM::OutInteractionBlocks(std::ostream&, int) {}

void MCIM::OutPredictionBlocks(std::ostream& os, int t) {
    if (_settings.superior_prediction) os << TextOf(_superior_txt, t) << "\n";
    if (_data->Input_flags().est_ind_geno) os << TextOf(_ind_txt, t) << "\n";
}

void MCIM::OutTrailingSections(std::ostream& os) {
    if (_settings.out_configuration) OutConfiguration(os, 2);
    if (_settings.out_R) OutFPlotForR(os);
    if (_settings.out_residuals) OutResiduals(os, 4);
}

void MCIM::OutPlotQTL(int t, std::ostream& os) const { OutPlotQTL(t, os, _F_1D.at(static_cast<std::size_t>(t))); }

void MCIM::OutPlotQTL(int t, std::ostream& os, const dvec& values) const {
    const auto i = static_cast<std::size_t>(t);
    os.precision(2);
    os << "_plot_QTL\n" << "_critical_value " << _F_crit[i] << "\n";
    os << "_interval ";
    for (int iv : _grid_interval_1D[i]) os << iv << " ";
    os << ";\n" << "_distance ";
    for (double x : _grid_dist_1D[i]) os << x << " ";
    os << ";\n";
    for (double F : values) os << F << " ";
    os << ";\n\n";
}

std::ostream& MCIM::OutConfiguration(std::ostream& os, int precision) {
    report::ConfigurationSection(os, _settings, ReplicationBlocks(), precision);
    return os;
}

namespace {

report::ResidualLayout LayoutOf(int env_num, int rep_num) {
    report::ResidualLayout layout;
    layout.env = env_num > 1;
    layout.rep = rep_num > 1;
    return layout;
}

}  // namespace

// The residual tables are written with four decimals in fixed notation, whatever
// sections came before (their adjustment carries over).
std::ostream& MCIM::OutResiduals(std::ostream& os, int) {
    return OutResidualSection(os, _res_pred, _res_qtl_val, _res_pair_val);
}

std::ostream& MCIM::OutResidualSection(std::ostream& os, const dmat& pred, const std::vector<dmat>& qtl,
                                       const std::vector<dmat>& pair) {
    os << std::fixed;
    auto list = [](const dmat& lists, std::size_t i) { return i < lists.size() ? &lists[i] : nullptr; };
    report::ResidualSection(os, *_data, _trait_num, LayoutOf(_env_num, _rep_num), [&](int t) {
        const auto i = static_cast<std::size_t>(t);
        report::TraitResiduals r;
        // A trait that is not mapped has no fitted values: its heading alone.
        if (!_design[i].Mapped()) return r;
        r.y = &_design[i].Y;
        r.total = list(pred, i);
        if (i < qtl.size())
            for (const dvec& v : qtl[i]) r.qtl.push_back(&v);
        if (i < pair.size())
            for (int e = 0; e < EpiPairNum(t) && static_cast<std::size_t>(e) < pair[i].size(); ++e)
                r.pair.push_back(&pair[i][static_cast<std::size_t>(e)]);
        return r;
    });
    return os;
}

void MCIM::OutResidualTable(std::ostream& os, int t, const dvec& predicted) const {
    report::ResidualTable(os, *_data, t, LayoutOf(_env_num, _rep_num), _design.at(static_cast<std::size_t>(t)).Y,
                          predicted);
}

void MCIM::OutFPlotForR(std::ostream& os) const {
    std::vector<std::string> names;
    for (int t = 0; t < _trait_num; ++t) names.push_back(TraitName(t));
    OutFPlotForR(os, {_F_crit, _F_1D, _grid_interval_1D, _grid_dist_1D, names});
}

void MCIM::OutFPlotForR(std::ostream& os, const Profiles& p) const {
    // The genome-wide axis: each chromosome starts where the last one ended; a marker
    // starts a chromosome when its chromosome differs from the previous marker's.
    const int M = _data->Mk_num();
    dvec cumulative(static_cast<std::size_t>(M) + 1, 0.0);  // by marker number
    dvec middles;
    double offset = 0.0;
    for (int m = 1; m <= M; ++m) {
        const double pos = _data->Mk_pos(m);
        if (m > 1 && _data->Chr_of_mk(m) != _data->Chr_of_mk(m - 1)) {
            const double length = _data->Mk_pos(m - 1);
            middles.push_back(offset + length / 2.0);
            offset += length;
        }
        cumulative[static_cast<std::size_t>(m)] = pos + offset;
    }
    if (M > 0) middles.push_back(offset + _data->Mk_pos(M) / 2.0);

    os << std::fixed;
    os.precision(2);
    os << "_F_plot_for_R\n";
    for (double F : p.F_crit) os << F << "\t";
    os << "\n";
    for (double x : middles) os << x << " ";
    os << "\n";
    for (int m = 1; m <= M; ++m) os << cumulative[static_cast<std::size_t>(m)] << " ";
    os << "\n";
    if (!p.grid_interval.empty())
        for (std::size_t j = 0; j < p.grid_interval[0].size(); ++j)
            os << cumulative[static_cast<std::size_t>(p.grid_interval[0][j])] + p.grid_dist[0][j] << " ";
    os << "\n";
    for (const std::string& name : p.names) os << name << " ";
    os << "\n";
    for (const dvec& F : p.F) {
        for (double f : F) os << f << " ";
        os << "\n";
    }
}
