// The SNP report: per-trait effect, heritability and variance-component texts made
// at the end of the estimation, the F-value plot blocks, the all-peaks block, and the
// writer that puts the report together with the configuration and residual sections.
#include <algorithm>
#include <iomanip>
#include <sstream>

#include "data/data.h"
#include "report/Configuration.h"
#include "report/ReportCells.h"
#include "report/ResidualTables.h"
#include "snp/MCIM_S.h"
#include "snp/TraitTables.h"

namespace {

// The SNP reports print a P-value's exponent with two digits.
constexpr int kExponentDigits = 2;

}  // namespace

// Twice the longest marker name plus 5, but at least 12. A longest name of 3 characters gives 11
// and is raised to 12; one of 10 gives 25.
int MCIM_S::NameWidth() const { return std::max(12, 2 * _data->Max_mk_name_len() + 5); }

// Puts together texts that were made earlier and stored per trait; only the plot blocks, triplet
// texts and the closing sections are written on the spot. The table and prediction steps must
// therefore be finished, since this method does not compute effects itself.
void MCIM_S::OutResult(std::ostream& os, std::int32_t /*precision*/, int /*width*/, bool plot_interval, bool plot_QTL) {
    os << "// Result file of Verdalix\n\n" << "\n";
    for (int t = 0; t < _trait_num; ++t) {
        os << "_trait " << t + 1 << " " << _data->Trait_name(t) << "\n\n";
        // A trait that is not mapped says why, and nothing else.
        if (t < static_cast<int>(_design.size()) && !_design[t].not_mapped.empty()) {
            os << _design[t].not_mapped << "\n\n";
            continue;
        }
        // When the trait has a design, a line about its unobserved environments is asked for and
        // written only if it is not empty.
        if (t < static_cast<int>(_design.size())) {
            const std::string line = _design[t].env.UnobservedLine(_data->Env_names());
            if (!line.empty()) os << line << "\n\n";
        }
        if (plot_interval) {
            OutPlotInterval(os);
            OutPlotInteraction(os);
        }
        if (plot_QTL) {
            OutPlotQtl(t, os);
            OutPlotEpistasis(t, os);
        }
        // These counters are raised as rows are printed into the tables, so they tell whether a
        // table has any rows, not whether the trait has loci.
        const bool qtl = trait_tables::Entry(_qtl_shown, t) > 0, pairs = trait_tables::Entry(_pair_shown, t) > 0;
        // A trait whose only printed rows are triplets has its variance components too.
        if (qtl || pairs || TripletRowsShown(t)) os << _text_varcomp[t] << "\n";
        if (qtl) {
            if (_settings.show_all_peaks) os << trait_tables::Entry(_all_peaks_text, t);
            os << _text_1D[t] << "\n";
        }
        if (pairs) {
            if (_settings.show_all_peaks) os << trait_tables::Entry(_all_peaks_2D_text, t);
            os << _text_2D[t] << "\n";
        }
        if (TripletRowsShown(t)) Out3DTexts(os, t);
        // The setting alone is not enough: the size test covers a run in which the superior texts
        // were not made. The individual texts below are guarded the same way.
        if (_settings.superior_prediction && t < static_cast<int>(_text_superior.size())) os << _text_superior[t] << "\n";
        if (_data->Input_flags().est_ind_geno && t < static_cast<int>(_ind_text.size())) os << _ind_text[t] << "\n";
    }
    if (_settings.out_configuration) OutConfiguration(os);
    if (_settings.out_residuals) OutResiduals(os);
}

// The 1D tables come before the variance components because OutVarComp reads _qtl_shown, which is
// counted while the effect rows are written.
void MCIM_S::OutTables(int precision, int width) {
    Out1DTables(precision, width);
    Out2DTables(precision, width);
    OutVarComp(precision, width);
}

// Within a trait the effect table must precede the heritability table, as the latter prints just
// the QTL that the former marked as shown. Traits without QTL keep an empty text.
void MCIM_S::Out1DTables(int precision, int width) {
    _text_1D.assign(_trait_num, {});
    for (int t = 0; t < _trait_num; ++t) {
        if (_qtl_snp[t].empty()) continue;
        std::ostringstream os;
        report::TableFormat(os, _settings.precision);
        Out1DEffect(os, t, precision, width);
        os << "\n";
        Out1DHeritability(os, t, precision, width);
        _text_1D[t] = os.str();
    }
}

// The effect, heritability and variance-component tables have one group of columns
// per genetic term (A; A and D; AA; AAA), then, with several environments, the
// term-by-environment groups in the same term order.

std::vector<MCIM_S::TermTables> MCIM_S::QtlTables() {
    // The entries hold pointers to the engine's tables, so the list can be rebuilt at each use,
    // and writing through an entry changes the engine's own values.
    std::vector<TermTables> out;
    for (QtlTerm term : Terms().Terms()) out.push_back(Tables(term));
    return out;
}

// Writes the main groups first and then all environments of one term before the next term. Terms A
// and D with two environments give A, D, AE1, AE2, DE1, DE2, each followed by SE and P-Value.
// OutEffectGroups must keep this order.
void MCIM_S::OutEffectGroupsHead(std::ostream& os, const std::vector<TermTables>& terms, int cell_width) const {
    auto group = [&](const std::string& name) {
        os << std::setw(cell_width) << name << std::setw(12) << "SE" << std::setw(12) << "P-Value";
    };
    for (const TermTables& tab : terms) group(tab.upper);
    if (_env_num > 1)
        for (const TermTables& tab : terms)
            for (int k = 1; k <= _env_num; ++k) group(std::string(tab.upper) + "E" + std::to_string(k));
}

bool MCIM_S::OutEffectGroups(std::ostream& os, int t, std::size_t j, const std::vector<TermTables>& terms,
                             int precision, int cell_width) {
    bool shown = false;
    // The cell writer stands on the left of the || so that it runs for each term. With shown in
    // front, the first significant term would stop the later cells from being printed.
    for (const TermTables& tab : terms)
        shown = OutEffectCells((*tab.eff)[t][j], (*tab.se)[t][j], (*tab.p)[t][j], os, precision, cell_width) || shown;
    if (_env_num > 1)
        for (const TermTables& tab : terms) {
            // A term without environment effects for this QTL writes no cells and has no say in
            // whether the row is shown.
            if (t >= static_cast<int>(tab.env_eff->size()) || j >= (*tab.env_eff)[t].size()) continue;
            shown = OutEnvEffectCells((*tab.env_eff)[t][j], (*tab.env_se)[t][j], (*tab.env_p)[t][j], os, precision,
                                      cell_width) ||
                    shown;
        }
    return shown;
}

// Each term's environment group starts with a column for the total, followed by one per
// environment. For a term with lower name a and two environments these are h^2(ae), h^2(ae1) and
// h^2(ae2).
void MCIM_S::OutHeritGroupsHead(std::ostream& os, const std::vector<TermTables>& terms, int w) const {
    for (const TermTables& tab : terms) os << std::setw(w) << "h^2(" + std::string(tab.lower) + ")";
    if (_env_num > 1)
        for (const TermTables& tab : terms) {
            const std::string name = std::string("h^2(") + tab.lower + "e";
            os << std::setw(w) << name + ")";
            for (int k = 1; k <= _env_num; ++k) os << std::setw(w) << name + std::to_string(k) + ")";
        }
}

void MCIM_S::OutHeritGroups(std::ostream& os, int t, std::size_t j, const std::vector<TermTables>& terms, int w) {
    for (const TermTables& tab : terms) OutHeritCell((*tab.p)[t][j], (*tab.h2)[t][j], os, w);
    if (_env_num > 1)
        for (const TermTables& tab : terms) {
            const dvec& p = (*tab.env_p)[t][j];
            const dvec& h = (*tab.h2_env)[t][j];
            report::HeritTotalCell(os, p, h[0], w, _settings.SL_effect);
            // Slot 0 of h holds the mean over environments, so environment k sits at h[k] while
            // its p-value is at p[k - 1].
            for (int k = 1; k <= _env_num; ++k) OutHeritCell(p[k - 1], h[k], os, w);
        }
}

// The 10 characters for the locus and name_width for the marker name match what OutSnpId writes in
// each row; a change on one side shifts the columns.
void MCIM_S::Out1DEffectHead(std::ostream& os, int /*t*/, int name_width, int cell_width) {
    os << "_1D_effect\n";
    os << std::setw(10) << "QTL" << std::setw(name_width) << "SNPID";
    OutEffectGroupsHead(os, QtlTables(), cell_width);
    os << "\n";
}

// Each row is built in its own stream because its significance is known only after all its cells
// are written. Rows that are not shown are dropped with their stream.
void MCIM_S::Out1DEffect(std::ostream& os, int t, int /*precision*/, int /*width*/) {
    if (_qtl_snp[t].empty()) return;
    const auto terms = QtlTables();
    const int W = NameWidth(), D = _settings.precision, K = CellWidth(D);
    Out1DEffectHead(os, t, W, K);
    for (std::size_t j = 0; j < _qtl_snp[t].size(); ++j) {
        std::ostringstream row;
        report::TableFormat(row, D);
        OutSnpId(_qtl_snp[t][j], _qtl_range[t][0][j], _qtl_range[t][1][j], row, W);
        const bool shown = OutEffectGroups(row, t, j, terms, D, K);
        // A flag is stored for hidden rows too, so flag j always belongs to QTL j. The flags and
        // the counter are added to what is there, not reset here.
        _row_shown[t].push_back(shown ? 1 : 0);
        if (shown) {
            os << row.str() << "\n";
            ++_qtl_shown[t];
        }
    }
}

// Prints the shares of the QTL shown in the effect table. The heading is left out when no row was
// shown, and the loop then prints nothing either.
void MCIM_S::Out1DHeritability(std::ostream& os, int t, int /*precision*/, int w) {
    const auto terms = QtlTables();
    const int W = NameWidth();
    if (_qtl_shown[t] >= 1) {
        os << "_1D_heritability\n" << std::setw(W) << "QTL";
        OutHeritGroupsHead(os, terms, w);
        os << "\n";
    }
    for (std::size_t j = 0; j < _qtl_snp[t].size(); ++j) {
        // A QTL without a flag is treated as hidden.
        if (j >= _row_shown[t].size() || _row_shown[t][j] != 1) continue;
        OutQtlLabel(os, W, _qtl_snp[t][j]);
        OutHeritGroups(os, t, j, terms, w);
        os << "\n";
    }
}

void MCIM_S::OutVarComp(int /*precision*/, int w) {
    const auto terms = Terms().Terms();
    // More than one QTL term means the model has dominance, and then the total alone does not tell
    // how the variance splits between the terms.
    const bool dominance = terms.size() > 1;
    const bool env = _env_num > 1;
    _text_varcomp.assign(_trait_num, {});
    for (int t = 0; t < _trait_num; ++t) {
        std::ostringstream os;
        // This call also sets the number format of the stream, so it has to come before the values
        // below.
        OutVarCompHead(os, t);
        // The total of the terms ("h^2(A+D)"), then, with dominance and a printed row,
        // each term on its own.
        const QtlShares shares = QtlShareTotals(t);
        os << std::setw(w) << shares.name;
        if (env) os << std::setw(w) << shares.env_name;
        os << std::setw(w) << "V(e)/V(P)" << "\n";
        os << std::setw(w) << shares.sum;
        if (env) os << std::setw(w) << shares.env_sum;
        os << std::setw(w) << _ve_ratio[t] << "\n";
        // Heading and values run through the same term list, main terms first and environment
        // terms second, which keeps each number under its name.
        if (dominance && _qtl_shown[t] > 0) {
            for (QtlTerm term : terms) os << std::setw(w) << "h^2(" + std::string(Tables(term).upper) + ")";
            if (env)
                for (QtlTerm term : terms) os << std::setw(w) << "h^2(" + std::string(Tables(term).upper) + "E)";
            os << "\n";
            for (QtlTerm term : terms) os << std::setw(w) << (*Tables(term).h2_sum)[t];
            if (env)
                for (QtlTerm term : terms) os << std::setw(w) << (*Tables(term).h2_env_sum)[t];
            os << "\n";
        }
        _text_varcomp[t] = os.str();
    }
}

// Adds up the shares of all QTL terms and joins their names in model order. Terms A and D give
// "h^2(A+D)" and, for the environments, "h^2(AE+DE)". The sums are those accumulated by NormHerit,
// so they are already relative to the phenotypic variance.
MCIM_S::QtlShares MCIM_S::QtlShareTotals(int t) {
    QtlShares out;
    std::string name, env_name;
    for (const TermTables& tab : QtlTables()) {
        name += (name.empty() ? "" : "+") + std::string(tab.upper);
        env_name += (env_name.empty() ? "" : "+") + std::string(tab.upper) + "E";
        out.sum += (*tab.h2_sum)[t];
        // With one environment nothing is added, and OutVarComp leaves the column out.
        if (_env_num > 1) out.env_sum += (*tab.h2_env_sum)[t];
    }
    out.name = "h^2(" + name + ")";
    out.env_name = "h^2(" + env_name + ")";
    return out;
}

// The total heritability is what the residual leaves of the phenotypic variance: a residual ratio
// of 0.6 prints 0.4. It therefore covers whatever entered _var_P, not just the QTL.
void MCIM_S::OutVarCompHead(std::ostream& os, int t) const {
    report::TableFormat(os, _settings.precision);
    os << "_variance_components ( population mean: " << _mean[t] << "\t"
       << "phenotypic variance: " << _var_P[t] << "\t"
       << "Total Heritability: " << 1.0 - _ve_ratio[t] << " )\n";
}

// Chromosome short name and marker position counted from 1. The parts are joined first, so the
// width applies to the whole label; the stream's alignment decides on which side it is padded.
void MCIM_S::OutQtlLabel(std::ostream& os, int width, int snp) {
    const int c = _data->Chr_of_mk(snp + 1);
    const int i = _data->Mk_in_chr(snp + 1);
    os << std::setw(width) << _data->Chr_short_name(c) + "-" + std::to_string(i + 1);
}

// Writes the locus in 10 characters and then the marker name. The range arguments are not used
// here, which is why OutAllPeaks1D can pass zeros.
void MCIM_S::OutSnpId(int snp, int /*range_start*/, int /*range_end*/, std::ostream& os, int name_width) {
    OutQtlLabel(os, 10, snp);
    const int c = _data->Chr_of_mk(snp + 1);
    const int i = _data->Mk_in_chr(snp + 1);
    os << std::setw(name_width) << _data->Mk_name_chr(c, i);
}

bool MCIM_S::OutEffectCells(double effect, double se, double p, std::ostream& os, int precision, int width) {
    report::EffectCells(os, effect, se, p, {precision, width, kExponentDigits}, _settings.SL_effect);
    // Two thresholds are at work: the cells are formatted with SL_effect, while the row is kept on
    // the strength of SL_QTL. A p equal to SL_QTL does not keep it.
    return p < _settings.SL_QTL;
}

bool MCIM_S::OutEnvEffectCells(const dvec& effects, const dvec& ses, const dvec& ps, std::ostream& os,
                               int precision, int width) {
    // Here SL_effect is the only threshold passed on, and the returned flag can keep a row whose
    // main effects are all above theirs.
    return report::EnvEffectCells(os, effects, ses, ps, {precision, width, kExponentDigits}, _settings.SL_effect);
}

void MCIM_S::OutHeritCell(double p, double value, std::ostream& os, int width) {
    report::HeritCell(os, p, value, width, _settings.SL_effect);
}

// Lists every SNP index and then the same number of zeros, so both lists have equal length. The
// precision set here stays in force on the stream afterwards.
void MCIM_S::OutPlotInterval(std::ostream& os) {
    os.precision(4);
    os << "_plot_interval\n" << "_critical_value " << 0 << "\n" << "_interval ";
    for (int s = 0; s < _snp_num; ++s) os << s << " ";
    os << ";\n";
    for (int s = 0; s < _snp_num; ++s) os << "0 ";
    os << ";\n" << "\n";
}

// Positions, distances and F values must have the same length to be read side by side. The
// distances are written as zeros, one per tested position.
void MCIM_S::OutPlotQtl(int t, std::ostream& os) {
    os.precision(4);
    os << "_plot_QTL\n" << "_critical_value " << _crit_F_1D[t] << "\n" << "_interval ";
    for (int s : _pos_1D[t]) os << s << " ";
    os << ";\n" << "_distance ";
    for (std::size_t k = 0; k < _pos_1D[t].size(); ++k) os << "0 ";
    os << ";\n";
    for (double f : _F_1D[t]) os << f << " ";
    os << ";\n" << "\n";
}

void MCIM_S::OutAllPeaks1D() {
    const int W = NameWidth(), D = _settings.precision, K = CellWidth(D);
    _all_peaks_text.assign(_trait_num, {});
    for (int t = 0; t < _trait_num; ++t) {
        // A trait without peaks keeps an empty text, so the report adds nothing for it, not even a
        // heading.
        if (_all_peak_snp[t].empty()) continue;
        std::ostringstream os;
        report::TableFormat(os, D);
        os << "_all_peaks_1D\n" << "_critical_value " << std::setprecision(2) << _crit_F_1D[t] << "\n";
        os << std::setw(10) << "QTL" << std::setw(W) << "interval" << std::setw(K) << "F" << "\n";
        for (std::size_t k = 0; k < _all_peak_snp[t].size(); ++k) {
            OutSnpId(_all_peak_snp[t][k], 0, 0, os, W);
            // The stored peak position is an index into the trait's F values, not a SNP index.
            // Both peak lists are read at the same k and have to stay parallel.
            os << std::setprecision(2) << std::setw(10) << _F_1D[t][_all_peak_pos[t][k]] << "\n";
        }
        _all_peaks_text[t] = os.str() + "\n";
    }
}

void MCIM_S::OutConfiguration(std::ostream& os) {
    report::ConfigurationSection(os, _settings, _data->Rep_blocks(), 2);
}

void MCIM_S::OutResiduals(std::ostream& os) {
    // The residual lists hold one value per observation line.
    const report::ResidualLayout layout{.env = _env_num > 1, .rep = _rep_num > 1, .by_line = true};
    // Returns a null pointer when the trait or the term has no stored values. Pushing that null
    // below keeps the place of the term, so term q stays at index q in the list.
    auto list = [](const std::vector<dmat>& lists, int t, int i) -> const dvec* {
        return t < static_cast<int>(lists.size()) && i < static_cast<int>(lists[t].size()) ? &lists[t][i] : nullptr;
    };
    report::ResidualSection(os, *_data, _trait_num, layout, [&](int t) {
        report::TraitResiduals r;
        // A trait that is not mapped has no fitted values: its heading alone.
        if (!_design[t].Mapped()) return r;
        // The result holds pointers to the engine's vectors, not copies, so those tables must not
        // change while the section is being written.
        r.y = &_design[t].Y;
        if (t < static_cast<int>(_resid_value.size())) r.total = &_resid_value[t];
        // A trait beyond the end of _qtl_num counts as having no QTL, so the loop is skipped.
        for (int q = 0; q < (t < static_cast<int>(_qtl_num.size()) ? _qtl_num[t] : 0); ++q)
            r.qtl.push_back(list(_resid_qtl_value, t, q));
        for (int p = 0; p < EpiPairNum(t); ++p) r.pair.push_back(list(_resid_pair_value, t, p));
        for (int k = 0; k < TripletNum(t); ++k) r.triplet.push_back(list(_resid_triplet_value, t, k));
        return r;
    });
}
