// The trait-group engines: the groups' search, the split into traits, correlations.
#include "interval/MCIM_MV.h"

#include <cmath>
#include <iomanip>
#include <iostream>
#include <limits>
#include <sstream>

#include "base/BuildFamily.h"
#include "base/Error.h"
#include "data/data_MV.h"
#include "interval/TraitEntry.h"
#include "ftest/Hend3_ST.h"
#include "io/InputPlace.h"
#include "mixed/mixed_model.h"
#include "mixed/mixed_model_MV.h"
#include "report/ReportCells.h"
#include "scan/ExplainedStep.h"
#include "scan/Peaks.h"
#include "select/mk_slct.h"

// The selector reaches MCIM through this initializer only when MCIM_MV itself is the complete
// object. In the combined forms the virtual base is built by the most derived class, and this MCIM
// initializer is skipped.
MCIM_MV::MCIM_MV(const data& pData, const RunSettings& settings, std::unique_ptr<mk_slct> slct)
    : MCIM(pData, settings, std::move(slct)) {}

MCIM_MV::~MCIM_MV() = default;

const data_MV& MCIM_MV::Groups() const {
    const auto* mv = dynamic_cast<const data_MV*>(_data);
    if (!mv) throw kels::Error("A trait-group engine needs a data set of trait groups! MCIM_MV");
    return *mv;
}

// Starts the group phase: _groups, _group_lines and _group_values are refilled in step, so index g
// means the same group in all three. Clearing _unit_group and _unit_member puts DataTrait,
// TraitName and GenoValues back to reading t as a group number.
std::vector<scan::TraitDesign> MCIM_MV::TraitDesigns(const scan::DesignOptions& options) {
    const data_MV& mv = Groups();
    _groups.clear();
    _group_lines.clear();
    _group_values.clear();
    _unit_group.clear();
    _unit_member.clear();
    for (int g = 0; g < mv.Trait_num(); ++g) {
        std::vector<std::string> names;
        for (std::size_t k = 0; k < mv.Groups().at(static_cast<std::size_t>(g)).size(); ++k)
            names.push_back(mv.Member_name(g, static_cast<int>(k)));
        _groups.push_back(scan::GroupDesign::Of(mv, g, names, options));
        _group_lines.push_back(_groups.back().Lines());
        _group_values.push_back(_groups.back().TestValues());
        if (!_group_lines.back().Mapped())
            std::cout << "Trait group \"" << shown_text(mv.Trait_name(g)) << "\": " << _group_lines.back().not_mapped
                      << "\n\n"
                      << std::flush;
    }
    return _group_lines;
}

// An empty _unit_group marks the phase before SplitGroups, when an engine trait is a group and t
// is already the data set's number. Afterwards t counts single traits and has to be mapped back to
// its group.
int MCIM_MV::DataTrait(int t) const { return _unit_group.empty() ? t : _unit_group.at(static_cast<std::size_t>(t)); }

std::string MCIM_MV::TraitName(int t) const {
    if (_unit_group.empty()) return MCIM::TraitName(t);
    const auto u = static_cast<std::size_t>(t);
    return _groups.at(static_cast<std::size_t>(_unit_group.at(u))).names.at(static_cast<std::size_t>(_unit_member[u]));
}

void MCIM_MV::GenoValues(int t, dvec& y) const {
    dmat Y;
    _data->Pheno_mat_geno(DataTrait(t), Y);
    // Y holds one row per trait of the group. Until the split, the group is represented by its
    // first row.
    y = Y.at(_unit_group.empty() ? 0 : static_cast<std::size_t>(_unit_member.at(static_cast<std::size_t>(t))));
}

std::unique_ptr<Hend3_ST> MCIM_MV::NewFTest(int t, int permutations) const {
    const auto g = static_cast<std::size_t>(DataTrait(t));
    // Lines and values are looked up by group in both phases, so a test made after the split is
    // still the joint one. The members are passed rather than copies because the test reads the
    // lines in place; they have to outlive it unchanged.
    return scan::GroupDesign::NewFTest(_group_lines.at(g), _group_values.at(g), permutations);
}

std::unique_ptr<mixed_model> MCIM_MV::NewMixedModel(int t) const {
    auto model = MCIM::NewMixedModel(t);
    model->_var_method = 1;
    return model;
}

// The split comes last because the base search fills its tables with one entry per group, and
// those entries are what SplitGroups copies out to the traits.
void MCIM_MV::Search() {
    MCIM::Search();
    SplitGroups();
}

namespace {

// table[u] = old table[group of u], for a table with one entry per group.
template <class Table>
void Spread(Table& table, const ivec& group_of, std::size_t groups) {
    // A table without exactly one entry per group, such as one the search left empty, is not
    // touched.
    if (table.size() != groups) return;
    Table old = std::move(table);
    table.clear();
    // Entries are copied, not moved, since several traits may need the same one: {a, b} with
    // group_of {0, 0, 1} becomes {a, a, b}.
    for (int g : group_of) table.push_back(old[static_cast<std::size_t>(g)]);
}

}  // namespace

// Traits are numbered across the groups in order. For the groups 1+2 and 3, _unit_group is {0, 0,
// 1} and _unit_member {0, 1, 0}, so critical values {5, 7} become {5, 5, 7}. A new table of the
// search that is kept per trait needs its own Spread here, or its index would still be a group.
void MCIM_MV::SplitGroups() {
    const std::size_t G = _groups.size();
    // The group versions are saved before the tables are spread; OutTrailingSections plots one
    // profile per group from them.
    _group_F_crit = _F_crit;
    _group_F_1D = _F_1D;
    _group_grid_interval = _grid_interval_1D;
    _group_grid_dist = _grid_dist_1D;
    _unit_group.clear();
    _unit_member.clear();
    std::vector<scan::TraitDesign> designs;
    for (std::size_t g = 0; g < G; ++g)
        for (std::size_t k = 0; k < _groups[g].traits.size(); ++k) {
            _unit_group.push_back(static_cast<int>(g));
            _unit_member.push_back(static_cast<int>(k));
            designs.push_back(_groups[g].traits[k]);
            // A group that is not mapped has no QTL for any of its traits.
            if (!_group_lines[g].Mapped()) designs.back().not_mapped = _group_lines[g].not_mapped;
        }
    const ivec& of = _unit_group;
    Spread(_F_1D, of, G);
    Spread(_P_1D, of, G);
    Spread(_grid_interval_1D, of, G);
    Spread(_grid_dist_1D, of, G);
    Spread(_df_1D, of, G);
    Spread(_permu_max_1D, of, G);
    Spread(_P_crit, of, G);
    Spread(_F_crit, of, G);
    Spread(_qtl_num, of, G);
    Spread(_all_peak_idx_1D, of, G);
    Spread(_all_peak_interval_1D, of, G);
    Spread(_all_peak_pos_1D, of, G);
    Spread(_qtl_idx, of, G);
    Spread(_qtl_interval, of, G);
    Spread(_qtl_pos, of, G);
    Spread(_qtl_range, of, G);
    Spread(_all_peaks_1D_txt, of, G);
    Spread(_X_qtl, of, G);
    Spread(_obs_num, of, G);
    // Only _design is replaced by the single traits' designs. _group_lines stays, because NewFTest
    // keeps handing it to the joint tests.
    _design = std::move(designs);
    _trait_num = static_cast<int>(_unit_group.size());
}

void MCIM_MV::EstimateEffects(int precision) {
    MCIM::EstimateEffects(precision);
    CalcuCorrelation();
}

// Groups of one trait and groups that are not mapped keep an empty text, which OutTraitBlock takes
// as nothing to print.
void MCIM_MV::CalcuCorrelation() {
    const std::size_t G = _groups.size();
    _corr_P.assign(G, {});
    _corr_G.assign(G, {});
    _corr_GE.assign(G, {});
    _corr_txt.assign(G, {});
    for (std::size_t g = 0; g < G; ++g) {
        if (_groups[g].traits.size() < 2 || !_group_lines[g].Mapped()) continue;
        explained_step("The correlations of the trait group \"" +
                                 kels::shown_text(_data->Trait_name(static_cast<int>(g))) +
                                 "\" could not be estimated",
                        [&] { EstimateCovar(static_cast<int>(g)); });
        const auto& names = _groups[g].names;
        const int decimals = _settings.precision;
        std::string text = CorrelationBlock(names, _corr_P[g], decimals, "_Phenomenon", "Phen") +
                           CorrelationBlock(names, _corr_G[g], decimals, "_Genetic_effects", "Gene");
        // If the fit had no such component, _corr_GE[g] is still empty here and CorrelationBlock
        // fills the block with "---".
        if (_rep_num > 1 && _env_num > 1)
            text += CorrelationBlock(names, _corr_GE[g], decimals, "_Gene_by_Environment_effects", "GE");
        _corr_txt[g] = std::move(text);
    }
}

// Each row of c is one variance component over the group: t variances followed by t(t-1)/2
// covariances, so t(t+1)/2 numbers, 6 for three traits.
void MCIM_MV::EstimateCovar(int g) {
    const auto i = static_cast<std::size_t>(g);
    const int t = static_cast<int>(_groups[i].traits.size());
    mixed_model_MV model;
    dmat Y;
    _data->Pheno_mat_geno(g, Y);
    model.import_data(Y);
    const bool with_ge = FitCopyLines(g, model, 1);
    dmat c;
    model.var_cmp(c);
    const std::size_t n = c.size();
    if (n < 2) throw kels::Error("No variance found! mixed_model::var_cmp");
    const std::size_t width = static_cast<std::size_t>(t * (t + 1) / 2);
    const dvec& e = c[n - 1];
    // Rows are counted from the end, where the residual is last: genetic, interaction, residual
    // with the interaction, otherwise genetic, residual. With the interaction but only two rows, n
    // - 3 wraps around and at() throws.
    const dvec& G = with_ge ? c.at(n - 3) : c[n - 2];
    const dvec GE = with_ge ? c[n - 2] : dvec(width, 0.0);
    dvec P(width);
    // Variances and covariances add up across the components, correlations do not, so the
    // phenotypic list is summed first and converted afterwards.
    for (std::size_t k = 0; k < width; ++k) P[k] = e.at(k) + (G.at(k) + GE.at(k));
    _corr_G[i] = CovarToCorrelation(G, t);
    if (with_ge) _corr_GE[i] = CovarToCorrelation(GE, t);
    _corr_P[i] = CovarToCorrelation(P, t);
}

dvec MCIM_MV::CovarToCorrelation(const dvec& components, int traits) {
    const auto t = static_cast<std::size_t>(traits);
    dvec r;
    // The covariances start right after the t variances and follow the pair order (0,1), (0,2),
    // (1,2). For two traits with {4, 9, 3} the result is 3/sqrt(36) = 0.5.
    std::size_t next = t;
    for (std::size_t i = 0; i + 1 < t; ++i)
        for (std::size_t j = i + 1; j < t; ++j) {
            const double product = components.at(i) * components.at(j);
            const double c = components.at(next++);
            r.push_back(product > 0.0 ? c / std::sqrt(product) : std::numeric_limits<double>::quiet_NaN());
        }
    return r;
}

std::string MCIM_MV::CorrelationBlock(const std::vector<std::string>& names, const dvec& r, int decimals,
                                      const std::string& title, const std::string& head) {
    std::ostringstream os;
    os << std::fixed << std::right << std::setprecision(decimals);
    os << title << "_correlation_coefficient:\n" << head;
    for (std::size_t j = 1; j < names.size(); ++j) os << std::setw(15) << names[j];
    os << "\n";
    std::size_t next = 0;
    for (std::size_t i = 0; i + 1 < names.size(); ++i) {
        os << names[i];
        // Blank cells keep column j under the name of trait j. With three traits, row 0 shows r[0]
        // and r[1], row 1 one blank cell and r[2]; the last trait has no row.
        for (std::size_t k = 0; k < i; ++k) os << std::setw(15) << " ";
        for (std::size_t j = i + 1; j < names.size(); ++j) {
            // A list shorter than the number of pairs reads as not a number, so the block keeps
            // its shape even when r is empty.
            const double v = next < r.size() ? r[next] : std::numeric_limits<double>::quiet_NaN();
            ++next;
            // An estimate beyond the range is written as its sign; none at all as "---".
            if (!std::isfinite(v))
                os << std::setw(15) << "---";
            else
                os << std::setw(15) << (std::fabs(v) > 1.0 ? v / std::fabs(v) : v);
        }
        os << "\n";
    }
    os << "\n";
    return os.str();
}

void MCIM_MV::OutTraitBlock(std::ostream& os, int t, bool selector_plot, bool qtl_plot) {
    const auto u = static_cast<std::size_t>(t);
    // Member 0 is the group's first trait, so a group's block is written once, ahead of its
    // traits. Before the split _unit_member is empty and nothing is added.
    if (u < _unit_member.size() && _unit_member[u] == 0) {
        const auto g = static_cast<std::size_t>(_unit_group[u]);
        if (g < _corr_txt.size() && !_corr_txt[g].empty()) os << _corr_txt[g] << "\n";
    }
    MCIM::OutTraitBlock(os, t, selector_plot, qtl_plot);
}

// Traits of a group share one QTL list, so index q is the same QTL in each of them. With rows {1,
// 0} and {0, 1} the first trait gets {1} and the second {0}. A QTL that no trait of the group
// keeps is not listed, and a row too short for q counts as not kept.
ivec MCIM_MV::QtlKeptElsewhere(int t) const {
    const auto u = static_cast<std::size_t>(t);
    ivec out;
    const ivec& own = EntryOf(_qtl_sig, u);
    for (std::size_t q = 0; q < static_cast<std::size_t>(_qtl_num.at(u)); ++q) {
        if (q < own.size() && own[q] == 1) continue;
        for (std::size_t v = 0; v < _unit_group.size(); ++v) {
            const ivec& other = EntryOf(_qtl_sig, v);
            if (v != u && _unit_group[v] == _unit_group[u] && q < other.size() && other[q] == 1) {
                out.push_back(static_cast<int>(q));
                break;
            }
        }
    }
    return out;
}

void MCIM_MV::OutTraitPlots(std::ostream& os, int t, bool selector_plot, bool qtl_plot) {
    if (!kFamily.trait_plots) return;
    const auto u = static_cast<std::size_t>(t);
    const ivec cut = QtlKeptElsewhere(t);
    // The same QTL are needed in two forms: interval numbers for the selector's plot and grid
    // indices into the F profile for FlattenPeaks.
    ivec intervals, positions;
    for (int q : cut) {
        intervals.push_back(_qtl_interval.at(u).at(static_cast<std::size_t>(q)));
        positions.push_back(_qtl_idx.at(u).at(static_cast<std::size_t>(q)));
    }
    if (selector_plot) _slct->write_plot_MV(DataTrait(t), intervals, os, 2);
    if (qtl_plot)
        OutPlotQTL(t, os,
                   scan::FlattenPeaks(_F_1D.at(u), _F_crit.at(u), scan::Blocks::Chains(_grid_interval_1D.at(u)),
                                      positions));
}

void MCIM_MV::OutTrailingSections(std::ostream& os) {
    if (_settings.out_configuration) OutConfiguration(os, 2);
    if (_settings.out_R) {
        std::vector<std::string> names;
        // The data set's traits are the groups, so these names line up with the _group_ tables;
        // _F_1D and _F_crit have one entry per single trait by now.
        for (int g = 0; g < _data->Trait_num(); ++g) names.push_back(_data->Trait_name(g));
        OutFPlotForR(os, {_group_F_crit, _group_F_1D, _group_grid_interval, _group_grid_dist, names});
    }
}

// ---------------------------------------------------------------- the forms

MCIM_MV_D::MCIM_MV_D(const data& pData, const RunSettings& settings, std::unique_ptr<mk_slct> slct)
    : MCIM(pData, settings, std::move(slct)), MCIM_MV(pData, settings, nullptr), MCIM_D(pData, settings, nullptr) {}
MCIM_MV_D::~MCIM_MV_D() = default;
// MCIM_D's estimation stands in for the core call inside MCIM_MV::EstimateEffects, so the
// correlations have to be added here again.
void MCIM_MV_D::EstimateEffects(int precision) {
    MCIM_D::EstimateEffects(precision);
    CalcuCorrelation();
}

// The selector goes to the shared virtual base, which is built first; the nullptr arguments of the
// other bases never reach it. EstimateEffects is not overridden, so the version of MCIM_MV with
// its correlations applies.
MCIM_MV_E::MCIM_MV_E(const data& pData, const RunSettings& settings, std::unique_ptr<mk_slct> slct)
    : MCIM(pData, settings, std::move(slct)), MCIM_MV(pData, settings, nullptr), MCIM_E(pData, settings, nullptr) {}
MCIM_MV_E::~MCIM_MV_E() = default;

// MCIM_D and MCIM_E are virtual bases below MCIM_DE, so this most derived constructor has to build
// them itself.
MCIM_MV_DE::MCIM_MV_DE(const data& pData, const RunSettings& settings, std::unique_ptr<mk_slct> slct)
    : MCIM(pData, settings, std::move(slct)), MCIM_D(pData, settings, nullptr), MCIM_E(pData, settings, nullptr),
      MCIM_MV(pData, settings, nullptr), MCIM_DE(pData, settings, nullptr) {}
MCIM_MV_DE::~MCIM_MV_DE() = default;
void MCIM_MV_DE::EstimateEffects(int precision) {
    MCIM_D::EstimateEffects(precision);
    CalcuCorrelation();
}
