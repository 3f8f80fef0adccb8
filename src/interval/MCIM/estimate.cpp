// Effect estimation of the QTL (one mixed model per trait with the QTL's columns of
// the model's terms as fixed effects), the "_1D_effect" rows, heritabilities, the variance
// components and the QTL-free variance partition.
#include <algorithm>
#include <iomanip>
#include <sstream>

#include "base/Error.h"
#include "base/ShownText.h"
#include "data/data.h"
#include "interval/MCIM.h"
#include "interval/TraitEntry.h"
#include "mixed/mixed_model.h"
#include "report/ReportCells.h"
#include "scan/ExplainedStep.h"

namespace {

// A share of V(P), or 0 when there is no variance to share.
double Share(double v, double var_P) { return var_P != 0.0 ? v / var_P : 0.0; }

}  // namespace

// Sizes all tables first, then fits trait by trait, and writes the heritability and variance texts
// last because they read the finished tables of all traits. The precision argument governs the
// effect rows; the two texts take theirs from the settings.
void MCIM::EstimateEffects(int precision) {
    SizeEffectTables();
    for (int t = 0; t < _trait_num; ++t) {
        // A trait that is not mapped has no model: its tables keep their empty entries.
        if (!_design[static_cast<std::size_t>(t)].Mapped()) continue;
        explained_step("The genetic effects of trait \"" + kels::shown_text(TraitName(t)) +
                           "\" could not be estimated",
                       [&] { EstimateTraitEffects(t, precision); });
    }
    explained_step("The effect tables could not be written", [&] {
        Out1DHeritability(_settings.precision, 15);
        OutVarComp(_settings.precision, 15);
    });
}

// Gives each table one entry per trait and clears earlier results. This has to come before the
// fits: CalcuHeritability and ScaleQTLVar add to _var_P and to the heritability totals, so values
// left from an earlier run would be counted again.
void MCIM::SizeEffectTables() {
    const auto T = static_cast<std::size_t>(_trait_num);
    _qtl_num.assign(T, 0);
    _mu.assign(T, 0.0);
    for (dvec* v : {&_var_P, &_vg_share, &_vge_share, &_ve_share, &_h2_A, &_h2_AE, &_h2_D, &_h2_DE, &_h2_I, &_h2_IE,
                    &_h2_A_AA, &_h2_AE_AAE})
        v->assign(T, 0.0);
    // The prediction reads the additive effects of every model.
    for (dmat* m : {&_a, &_a_p, &_a_h2}) m->assign(T, {});
    const bool env = EnvironmentFactors();
    if (env) _env_eff.assign(T, {});
    for (const EffectGroup& g : EffectGroups()) {
        for (const TermTables& tab : g.terms) {
            for (dmat* m : {tab.eff, tab.p, tab.h2}) m->assign(T, {});
            if (env)
                for (std::vector<dmat>* m : {tab.env_eff, tab.env_p, tab.env_h2}) m->assign(T, {});
        }
        g.rows->assign(T, {});
        // One block with a slot per trait; TakeGroupEffects copies the trait's finished rows into
        // block 0.
        g.blocks->assign(1, std::vector<Lines>(T));
        g.shown->assign(T, {});
    }
    // A model without environment factors keeps 0 shares by environment.
    if (_env_num > 1) {
        _ae_h2.assign(T, {});
        // _d gets its entries in the group loop above when dominance is among the terms, so this
        // test has to follow that loop.
        if (!_d.empty()) _de_h2.assign(T, {});
    }
}

// A QTL beyond the end of the range lists still prints, with "0.0-0.0" as its range, so the later
// columns stay in place.
void MCIM::OutQtlRowCells(int t, int j, std::ostream& os, int interval_width) const {
    const auto i = static_cast<std::size_t>(t);
    const auto k = static_cast<std::size_t>(j);
    const dvec& start = EntryOf(_qtl_range, i)[0];
    const dvec& end = EntryOf(_qtl_range, i)[1];
    OutQTLCells(_qtl_interval[i][k], _qtl_pos[i][k], k < start.size() ? start[k] : 0.0,
                k < end.size() ? end[k] : 0.0, os, interval_width, true);
}

// This list sets the QTL terms of the model, and their order fixes the order of the design
// columns, the tables and the table headings together.
std::vector<MCIM::QtlTerm> MCIM::FixedQtlTerms() const { return {QtlTerm::additive}; }

MCIM::TermTables MCIM::Tables(QtlTerm term) {
    if (term == QtlTerm::dominance) return {&_d, &_d_p, &_d_h2, &_de, &_de_p, &_de_h2, "D", "d"};
    return {&_a, &_a_p, &_a_h2, &_ae, &_ae_p, &_ae_h2, "A", "a"};
}

MCIM::TermTables MCIM::Tables(PairTerm term) {
    switch (term) {
        case PairTerm::ad: return {&_ad, &_ad_p, &_ad_h2, &_ade, &_ade_p, &_ade_h2, "AD", "ad"};
        case PairTerm::da: return {&_da, &_da_p, &_da_h2, &_dae, &_dae_p, &_dae_h2, "DA", "da"};
        case PairTerm::dd: return {&_dd, &_dd_p, &_dd_h2, &_dde, &_dde_p, &_dde_h2, "DD", "dd"};
        default: return {&_aa, &_aa_p, &_aa_h2, &_aae, &_aae_p, &_aae_h2, "AA", "aa"};
    }
}

std::vector<MCIM::TermTables> MCIM::QtlTables() {
    std::vector<TermTables> tables;
    for (QtlTerm term : FixedQtlTerms()) tables.push_back(Tables(term));
    return tables;
}

// Describes the QTL to the general fitting code through callbacks and pointers to this object's
// own tables, so a group must not outlive the object. The count is read when the callback runs,
// which has to be after BeginTraitEffects has set _qtl_num.
std::vector<MCIM::EffectGroup> MCIM::EffectGroups() {
    EffectGroup qtl;
    qtl.terms = QtlTables();
    qtl.count = [this](int t) { return _qtl_num.at(static_cast<std::size_t>(t)); };
    // The captured terms come from the same list as qtl.terms, so index j means the same term in
    // the design column as in the result tables.
    qtl.column = [this, terms = FixedQtlTerms()](int t, std::size_t j, int k, dvec& out) {
        const auto i = static_cast<std::size_t>(t);
        TermCoeff(terms.at(j), out, t, _qtl_interval[i].at(static_cast<std::size_t>(k)),
                  _qtl_pos[i].at(static_cast<std::size_t>(k)));
    };
    qtl.cells = [this](int t, int k, std::ostream& os, int interval_width) { OutQtlRowCells(t, k, os, interval_width); };
    qtl.head = [this](int t, int interval_width, int value_width) { Out1DEffectHead(t, interval_width, value_width); };
    qtl.rows = &_eff_1D_rows;
    qtl.blocks = &_eff_1D_blocks;
    // The flags get one entry per QTL, shown or not, while the rows hold a heading and the shown
    // QTL alone; the two lists must not be indexed alike.
    qtl.shown = &_qtl_sig;
    return {qtl};
}

// With false, the fit declares no random factor by environment, the tables by environment are not
// sized in SizeEffectTables, and the headings stop after the main effects.
bool MCIM::EnvironmentFactors() const { return false; }

void MCIM::TermCoeff(QtlTerm term, dvec& out, int t, int interval, double pos) const {
    if (term == QtlTerm::additive)
        PositionCoeff(out, t, interval, pos);
    else
        DomCoeff(out, t, interval, pos);
}

// Fits one mixed model for the trait: declares the columns of all groups, runs the test, reads the
// effects back group by group and turns them into variances. Effects are found again by their
// place among the declared columns, so the loops here and the index arithmetic in TakeGroupEffects
// must change together.
void MCIM::EstimateTraitEffects(int t, int precision) {
    const auto i = static_cast<std::size_t>(t);
    // Comes before any column is built because it may sort the QTL; sorting later would part the
    // effects from their loci.
    const int Q = BeginTraitEffects(t);
    const std::vector<EffectGroup> groups = EffectGroups();
    const bool env = EnvironmentFactors();
    const scan::TraitDesign& design = _design.at(i);
    auto model = NewMixedModel(t);
    ivec counts;
    int columns = 0;
    dvec col;
    dmat by_env;
    // The founder groups of every founder kind's loci, which the model learns after
    // their factors.
    std::array<std::vector<imat>, 3> founder_groups;
    std::array<bool, 3> founder_declared{false, false, false};
    dmat founder_cols;
    for (const EffectGroup& g : groups) {
        counts.push_back(g.count(t));
        // A founder group enters as random factors and adds nothing to the fixed columns, so it
        // leaves the running column number alone.
        if (g.founder_kind >= 0) {
            const auto kind = static_cast<std::size_t>(g.founder_kind);
            // Set even when the group has no loci, so the model is still told of that kind, with
            // an empty list.
            founder_declared.at(kind) = true;
            for (int k = 0; k < counts.back(); ++k) {
                founder_groups[kind].emplace_back();
                g.founder_columns(t, k, founder_cols, founder_groups[kind].back());
                model->push_back_U(founder_cols);
            }
            continue;
        }
        // Columns run term by term and, within a term, locus by locus: two terms and three loci
        // give a1 a2 a3 d1 d2 d3. With environment factors, each fixed column is followed by its
        // own random factor, so both sequences have the same order.
        for (std::size_t j = 0; j < g.terms.size(); ++j)
            for (int k = 0; k < counts.back(); ++k, ++columns) {
                g.column(t, j, k, col);
                model->push_back_X(col);
                if (!env) continue;
                MatFunc::coeff_interaction(col, design.X_env(), by_env);
                model->push_back_U(by_env);
            }
    }
    for (std::size_t kind = 0; kind < founder_groups.size(); ++kind)
        if (founder_declared[kind])
            model->push_back_HomoEffects(founder_groups[kind], static_cast<int>(founder_groups[kind].size()),
                                         static_cast<int>(kind));
    // A nonzero Gibbs size replaces the jackknife altogether. Without environment factors the
    // jackknife gets at least 1 as its group argument, even when the data set has no environments.
    if (_settings.gibbs_size != 0)
        model->gibbs_test(false, _settings.gibbs_size);
    else if (env)
        model->jackknife(true, design.JackknifeGroup());
    else
        model->jackknife(false, std::max(_env_num, 1));
    // The first fixed effect is the one printed as the population mean; a model with no fixed
    // effects reports 0.
    _mu[i] = model->_b.empty() ? 0.0 : model->_b[0];
    if (env) {
        // The environment factor comes right before the columns' factors.
        dvec effects;
        model->e(effects, columns + 1);
        _env_eff[i] = design.env.Spread(effects, 0.0);
    }
    // A model without the additive term keeps its additive effects at 0 with P-value 1.
    _a[i].assign(static_cast<std::size_t>(Q), 0.0);
    _a_p[i].assign(static_cast<std::size_t>(Q), 1.0);
    int first = 0;
    for (std::size_t g = 0; g < groups.size(); ++g) {
        TakeGroupEffects(t, *model, groups[g], {counts[g], first, columns}, precision);
        // The next group starts after this group's fixed columns: two terms with three loci move
        // it on by 6.
        if (groups[g].founder_kind < 0) first += static_cast<int>(groups[g].terms.size()) * counts[g];
    }
    // Has to be last, since the QTL variances are computed from the effects and P-values stored
    // just above.
    TraitVariances(t, *model);
}

// Reads one group's effects out of the fitted model, stores them in the group's tables and builds
// a text row per locus. Stored values are kept for all loci; the row is kept when at least one of
// its cells asked to be shown.
void MCIM::TakeGroupEffects(int t, mixed_model& model, const EffectGroup& group, GroupPlace at, int precision) {
    const int w = IntervalWidth();
    const int vw = precision + group.value_extra;
    const auto i = static_cast<std::size_t>(t);
    const bool env = EnvironmentFactors();
    const scan::TraitDesign& design = _design.at(i);
    const int K = at.count;
    const auto N = static_cast<std::size_t>(K);
    // The heading becomes the first entry of the rows, so the heritability tables take more than
    // one entry as the sign that some locus is shown.
    if (K > 0) group.head(t, w, vw);
    for (const TermTables& tab : group.terms) {
        (*tab.eff)[i].assign(N, 0.0);
        (*tab.p)[i].assign(N, 1.0);
        if (!env) continue;
        (*tab.env_eff)[i].assign(N, {});
        (*tab.env_p)[i].assign(N, {});
    }
    // Column c of the declared ones lies c places before the last plus one; its
    // environment factor as far before the residual.
    auto column = [&](std::size_t j, int k) { return at.first + static_cast<int>(j) * K + k; };
    for (int k = 0; k < K; ++k) {
        const auto kk = static_cast<std::size_t>(k);
        std::ostringstream row;
        report::TableFormat(row, precision);
        group.cells(t, k, row, w);
        bool shown = group.founder_kind >= 0 && group.founder_cells(t, k, model, row, precision);
        for (std::size_t j = 0; j < group.terms.size(); ++j) {
            const TermTables& tab = group.terms[j];
            double b = 0.0, se = 0.0, p = 1.0;
            // The model counts fixed effects from the last one, which is 0. With 6 columns, first
            // 0 and 3 loci, term 1 of locus 0 is column 3 and is asked for as 6 - 3 - 1 = 2.
            model.output_b(b, se, p, at.columns - column(j, k) - 1);
            (*tab.eff)[i][kk] = b;
            (*tab.p)[i][kk] = p;
            // The call stands in the condition by itself so that its cells are printed in any
            // case; joining it to shown with a short-circuiting "or" would drop cells and shift
            // the columns.
            if (OutEffectCells(b, se, p, row, precision, vw)) shown = true;
        }
        // A second loop, so that the main effects of all terms come before any effects by
        // environment, the order in which OutTermHeads writes the headings.
        for (std::size_t j = 0; env && j < group.terms.size(); ++j) {
            const TermTables& tab = group.terms[j];
            dvec e, se, p;
            // Counted from the residual, which takes place 0 here, so the number is one higher
            // than for the fixed effect of the same column: 3 where that was 2.
            model.output_e(e, se, p, at.columns - column(j, k));
            // One slot per environment of the data set; one without observation of the
            // trait has no effect.
            (*tab.env_eff)[i][kk] = design.env.Spread(e, 0.0);
            (*tab.env_p)[i][kk] = design.env.Spread(p, 1.0);
            // The spread lists are printed, not the model's own, so a trait missing from some
            // environment still fills the cell groups of all environments.
            if (OutEffectCellsGE((*tab.env_eff)[i][kk], design.env.Spread(se, 0.0), (*tab.env_p)[i][kk], row,
                                 precision, vw))
                shown = true;
        }
        if (shown) (*group.rows)[i].push_back(row.str());
        (*group.shown)[i].push_back(shown ? 1 : 0);
    }
    (*group.blocks)[0][i] = (*group.rows)[i];
}

// Sets the QTL count that the group's callbacks use and puts the loci in their final order;
// sorting moves loci without changing their number.
int MCIM::BeginTraitEffects(int t) {
    const auto i = static_cast<std::size_t>(t);
    _qtl_num.at(i) = static_cast<int>(_qtl_interval.at(i).size());
    if (_sort_qtl) SortQTL(t);
    return _qtl_num[i];
}

// Hands the variance components to CalcuHeritability, which takes the last one as the residual; an
// empty list is an error, because there would be no last element to read.
void MCIM::TraitVariances(int t, mixed_model& model) {
    dvec components;
    model.var_cmp(components);
    if (components.empty()) throw kels::Error("No variance found! mixed_model::var_cmp");
    CalcuHeritability(t, components);
}

void MCIM::Out1DEffectHead(int t, int interval_width, int value_width) {
    std::ostringstream head;
    head << std::left << std::setw(10) << "QTL" << std::setw(interval_width) << "interval" << std::setw(12)
         << "position" << std::setw(15) << "range";
    OutTermHeads(head, QtlTables(), value_width);
    Lines& rows = _eff_1D_rows.at(static_cast<std::size_t>(t));
    rows.insert(rows.begin(), head.str());
}

// Writes three headings per term, then, with environment factors, three per term and environment,
// such as "AE1" and "AE2" for the additive term. Column order and widths have to match the cells
// of TakeGroupEffects.
void MCIM::OutTermHeads(std::ostream& os, const std::vector<TermTables>& terms, int value_width) const {
    auto group = [&](const std::string& name) {
        os << std::setw(value_width) << name << std::setw(12) << "SE" << std::setw(12) << "P-Value";
    };
    for (const TermTables& tab : terms) group(tab.upper);
    if (!EnvironmentFactors()) return;
    for (const TermTables& tab : terms)
        for (int k = 1; k <= _env_num; ++k) group(std::string(tab.upper) + "E" + std::to_string(k));
}

// The steps depend on each other: genotype frequencies give the QTL variances, these and the
// residual make up V(P), and then the variances can be divided by it. QTL variance 3 and residual
// 7 give V(P) 10, a residual share of 0.7 and a total heritability of 0.3.
void MCIM::CalcuHeritability(int t, const dvec& components) {
    const auto i = static_cast<std::size_t>(t);
    CalcuCoeff();
    _var_P[i] += CalcuQTLVar(t);
    AddResidualVariance(t, components.back());
    ScaleQTLVar(t);
}

// Expects the QTL variance to be in _var_P already: the share is taken from the completed sum.
void MCIM::AddResidualVariance(int t, double ve) {
    const auto i = static_cast<std::size_t>(t);
    _var_P.at(i) += ve;
    _ve_share.at(i) = Share(ve, _var_P[i]);
}

// Follows one locus from the F1 through each list of generation codes and adds up the QQ, Qq and
// qq frequencies by weight. A list without a weight counts as 1. The sums are not rescaled, so
// they total 1 when the weights do.
std::array<double, 3> MCIM::GenotypeFrequencies(const std::vector<ivec>& generations, const dvec& weights) {
    std::array<double, 3> freq{0.0, 0.0, 0.0};
    for (std::size_t g = 0; g < generations.size(); ++g) {
        double QQ = 0.0, Qq = 1.0, qq = 0.0;  // the F1
        for (int code : generations[g]) {
            switch (code) {
                case 0: case -2: case -5:  // selfing
                    // Half of the heterozygotes' offspring are homozygous, a quarter of each kind:
                    // the F1 gives 1/4, 1/2, 1/4 and a second selfing 3/8, 1/4, 3/8. Qq is halved
                    // last because both other updates need its old value.
                    QQ += Qq / 4.0, qq += Qq / 4.0, Qq /= 2.0;
                    break;
                case -1:  // doubled haploids
                    QQ += Qq / 2.0, qq += Qq / 2.0, Qq = 0.0;
                    break;
                case 1: case -3:  // backcross to the first parent
                    // QQ takes its share before Qq is overwritten, and Qq takes in qq before that
                    // is cleared. From 1/4, 1/2, 1/4 this gives 1/2, 1/2, 0.
                    QQ += Qq / 2.0, Qq = Qq / 2.0 + qq, qq = 0.0;
                    break;
                case 2: case -4:  // backcross to the second parent
                    qq += Qq / 2.0, Qq = Qq / 2.0 + QQ, QQ = 0.0;
                    break;
                default: throw kels::Error("Invalid population type in data file! MCIM::CalcuCoeff");
            }
        }
        const double wgt = g < weights.size() ? weights[g] : 1.0;
        freq[0] += wgt * QQ;
        freq[1] += wgt * Qq;
        freq[2] += wgt * qq;
    }
    return freq;
}

void MCIM::CalcuCoeff() {
    const std::vector<ivec> generations = _data->Gen_lists();
    dvec weights;
    for (const ivec& g : generations) weights.push_back(_data->Gen_weight(g));
    _geno_freq = GenotypeFrequencies(generations, weights);
}

// The variance of the genotype code per unit effect: the additive code is 1, 0, -1 for QQ, Qq, qq,
// the dominance code 1/2 for Qq and -1/2 otherwise. Frequencies 1/4, 1/2, 1/4 give 0.5 and 0.25;
// doubled haploids from the F1 give 1 and 0. The formulas need frequencies that sum to 1.
double MCIM::TermVariance(QtlTerm term) const {
    const auto [fQQ, fQq, fqq] = _geno_freq;
    if (term == QtlTerm::additive) return 1.0 - fQq - (fQQ - fqq) * (fQQ - fqq);
    return (1.0 - (2.0 * fQq - 1.0) * (2.0 * fQq - 1.0)) / 4.0;
}

// The same variances for an effect that acts in one environment, where the code is 0 for
// observations elsewhere. Slot k belongs to environment k counted from 1, and slot 0 stays 0 to
// match the layout of EnvContributions. With one environment or none, slot 0 is all there is.
dvec MCIM::TermVarianceByEnv(int t, QtlTerm term) const {
    const auto i = static_cast<std::size_t>(t);
    const auto [fQQ, fQq, fqq] = _geno_freq;
    const int E = _env_num > 1 ? _env_num : 0;
    dvec w(static_cast<std::size_t>(E) + 1, 0.0);
    for (int k = 1; k <= E; ++k) {
        // An environment without observation of the trait has no effect there and no
        // weight (its sample ratio is 0, which the data set refuses).
        if (i < _design.size() && _design[i].env.Count() > 0 &&
            std::find(_design[i].env.observed.begin(), _design[i].env.observed.end(), k - 1) ==
                _design[i].env.observed.end())
            continue;
        const double r = _data->Sample_ratio(DataTrait(t), k - 1);
        if (term == QtlTerm::additive)
            w[k] = r * (1.0 - fQq) - r * r * (fQQ - fqq) * (fQQ - fqq);
        else
            w[k] = r * (1.0 - r * (2.0 * fQq - 1.0) * (2.0 * fQq - 1.0)) / 4.0;
    }
    return w;
}

// Fills h[1] onward with the variances of the significant effects and h[0] with their sum; h must
// come in zeroed. Effects and P-values count environments from 0, h and weight from 1. Effects 2
// and -1 with weights 0.25, the first alone significant, give h = 1, 1, 0.
double MCIM::EnvContributions(const dvec& effects, const dvec& p, const dvec& weight, dvec& h) const {
    for (std::size_t k = 1; k < h.size(); ++k) {
        const std::size_t e = k - 1;
        // An empty effect list, as in a model without environment factors, leaves all
        // contributions at 0.
        if (e < effects.size() && p.at(e) < _settings.SL_effect) h[k] = effects[e] * effects[e] * weight.at(k);
        h[0] += h[k];
    }
    return h[0];
}

// Turns the trait's effects into variances and returns their sum. The h2 tables hold plain
// variances after this and become shares of V(P) in ScaleQTLVar. Effects whose P-value is not
// below SL_effect keep 0 and so add nothing to V(P).
double MCIM::CalcuQTLVar(int t) {
    const auto i = static_cast<std::size_t>(t);
    const double add_factor = TermVariance(QtlTerm::additive);
    const double dom_factor = TermVariance(QtlTerm::dominance);
    const std::size_t Q = _a.at(i).size();
    const bool dominance = !_d.empty();
    const int E = _env_num > 1 ? _env_num : 0;
    const auto Significant = [this](double p) { return p < _settings.SL_effect; };
    _a_h2.at(i).assign(Q, 0.0);
    if (dominance) _d_h2.at(i).assign(Q, 0.0);
    if (E > 0) {
        _ae_h2.at(i).assign(Q, dvec(static_cast<std::size_t>(E) + 1, 0.0));
        if (dominance) _de_h2.at(i).assign(Q, dvec(static_cast<std::size_t>(E) + 1, 0.0));
    }
    const dvec wa = TermVarianceByEnv(t, QtlTerm::additive), wd = TermVarianceByEnv(t, QtlTerm::dominance);
    double sum = 0.0;
    for (std::size_t j = 0; j < Q; ++j) {
        // The inner assignment stores the variance in the table and adds the same value to the
        // sum: an effect of 2 with factor 0.5 stores and adds 2.
        if (Significant(_a_p[i].at(j))) sum += (_a_h2[i][j] = _a[i][j] * _a[i][j] * add_factor);
        if (dominance && Significant(_d_p.at(i).at(j)))
            sum += (_d_h2[i][j] = _d[i][j] * _d[i][j] * dom_factor);
        if (E > 0) {
            sum += EnvContributions(EntryOf(EntryOf(_ae, i), j), EntryOf(EntryOf(_ae_p, i), j), wa, _ae_h2[i][j]);
            if (dominance)
                sum += EnvContributions(EntryOf(EntryOf(_de, i), j), EntryOf(EntryOf(_de_p, i), j), wd,
                                        _de_h2[i][j]);
        }
    }
    return sum;
}

double MCIM::ToShares(dvec& h, double var_P) {
    double sum = 0.0;
    for (double& v : h) sum += (v = Share(v, var_P));
    return sum;
}

// Slot 0 of each locus already holds the sum over its environments, so it alone enters the total;
// adding the other slots would count them twice.
double MCIM::ToShares(dmat& h, double var_P) {
    double sum = 0.0;
    for (dvec& v : h) {
        for (double& x : v) x = Share(x, var_P);
        sum += v.empty() ? 0.0 : v[0];
    }
    return sum;
}

// Runs once per trait, after V(P) is complete: it overwrites the variances with shares, so a
// second call would divide them again.
void MCIM::ScaleQTLVar(int t) {
    const auto i = static_cast<std::size_t>(t);
    const double vp = _var_P[i];
    auto scale = [&](auto& h2, double& total) {
        if (i < h2.size()) total += ToShares(h2[i], vp);
    };
    scale(_a_h2, _h2_A[i]);
    if (!_d.empty()) scale(_d_h2, _h2_D[i]);
    if (_env_num > 1) {
        scale(_ae_h2, _h2_AE[i]);
        if (!_d.empty()) scale(_de_h2, _h2_DE[i]);
    }
}

// Fits populations as fixed effects and, as far as the data has them, replicates, environments,
// genotypes and genotype by environment as random factors. CalcuGenVar finds the components by
// counting back from the residual, so the last two factors must keep this order.
bool MCIM::FitCopyLines(int d, mixed_model& model, int var_method) const {
    dmat X;
    MatFunc::coeff_X(_data->Pop_labels_geno(d), X);
    model.push_back_X(X);
    dmat rep, env, geno, ge;
    if (_rep_num >= 2) {
        MatFunc::coeff_X(_data->Rep_labels_geno(d), rep);
        model.push_back_U(rep);
    }
    MatFunc::coeff_X(_data->Env_labels_geno(d), env);
    if (_env_num >= 2) model.push_back_U(env);
    MatFunc::coeff_X(_data->Ind_labels_geno(d), geno);
    model.push_back_U(geno);
    // Without replicates, a genotype's departure in one environment cannot be told from the
    // residual, so the interaction is left out.
    const bool with_ge = _rep_num >= 2 && _env_num >= 2;
    if (with_ge) {
        MatFunc::interact_coeff(geno, env, ge);
        model.push_back_U(ge);
    }
    model._var_method = var_method;
    model._fixed_method = 1;
    model._rand_method = 1;
    model.estimate_variance();
    return with_ge;
}

// Splits the variance of the trait's genotype values without using any QTL. V(P) is the sum of the
// genotype, interaction and residual parts; replicate and environment variances stay out of it. It
// overwrites _var_P, whereas CalcuHeritability adds to it.
void MCIM::CalcuGenVar(int t) {
    const auto i = static_cast<std::size_t>(t);
    mixed_model model;
    dvec y;
    GenoValues(t, y);
    model.import(y);
    const bool with_ge = FitCopyLines(DataTrait(t), model, 5);
    dvec c;
    model.var_cmp(c);
    if (c.empty()) throw kels::Error("No variance found! mixed_model::var_cmp");
    const std::size_t n = c.size();
    const double ve = c[n - 1];
    // Without a genotype-by-environment factor there is no such variance.
    const double vg = with_ge ? c.at(n - 3) : c.at(n - 2);
    const double vge = with_ge ? c[n - 2] : 0.0;
    _var_P.at(i) = vg + vge + ve;
    _vg_share.at(i) = Share(vg, _var_P[i]);
    _vge_share.at(i) = Share(vge, _var_P[i]);
    _ve_share.at(i) = Share(ve, _var_P[i]);
}

void MCIM::Out1DHeritability(int precision, int width) {
    _herit_1D_txt.assign(static_cast<std::size_t>(_trait_num), {});
    const std::vector<TermTables> terms = QtlTables();
    for (int t = 0; t < _trait_num; ++t) {
        const auto i = static_cast<std::size_t>(t);
        std::ostringstream os;
        report::TableFormat(os, precision);
        // The first row is the effect table's heading, so a trait whose QTL are all unshown gets
        // no heritability heading either.
        if (_qtl_num[i] > 0 && EntryOf(_eff_1D_rows, i).size() > 1) {
            os << "_1D_heritability\n" << std::setw(10) << "QTL";
            OutHeritHead(os, terms, width);
            os << "\n";
        }
        // j runs over all QTL, not the shown ones, because the interval, P-value and heritability
        // lists are indexed by QTL.
        for (std::size_t j = 0; j < EntryOf(_qtl_sig, i).size(); ++j) {
            if (_qtl_sig[i][j] != 1) continue;
            OutIntervalId(os, _qtl_interval[i][j]);
            OutHeritCells(os, terms, t, static_cast<int>(j), width);
            os << "\n";
        }
        _herit_1D_txt[i] = os.str();
    }
}

// Writes a table of the shown pairs, with the caller supplying the columns after the two interval
// labels. head and cells have to write the same columns in the same order; k counts all pairs,
// including those passed over.
void MCIM::OutShownPairs(std::ostream& os, int t, const std::string& title,
                         const std::function<void(std::ostream&)>& head,
                         const std::function<void(std::ostream&, std::size_t k)>& cells) const {
    const auto i = static_cast<std::size_t>(t);
    if (EntryOf(_eff_2D_rows, i).size() > 1) {
        os << title << "\n" << std::setw(10) << "QTL_i" << std::setw(10) << "QTL_j";
        head(os);
        os << "\n";
    }
    const ivec& shown = EntryOf(_epi_sig, i);
    for (std::size_t k = 0; k < shown.size(); ++k) {
        if (shown[k] != 1) continue;
        OutIntervalId(os, _epi_interval.at(i)[0].at(k));
        OutIntervalId(os, _epi_interval[i][1].at(k));
        cells(os, k);
        os << "\n";
    }
}

void MCIM::OutHeritHead(std::ostream& os, const std::vector<TermTables>& terms, int width) {
    for (const TermTables& tab : terms) os << std::setw(width) << "h^2(" + std::string(tab.lower) + ")";
    OutHeritHeadByEnv(os, terms, width);
}

void MCIM::OutHeritCells(std::ostream& os, const std::vector<TermTables>& terms, int t, int j, int width) {
    const auto i = static_cast<std::size_t>(t);
    const auto jj = static_cast<std::size_t>(j);
    for (const TermTables& tab : terms) OutHeritCell((*tab.p)[i].at(jj), (*tab.h2)[i].at(jj), os, width);
    OutHeritCellsByEnv(os, terms, t, j, width);
}

// Adds no columns by environment, and OutHeritCellsByEnv does likewise; the heading and the cells
// must agree on this for the table to line up.
void MCIM::OutHeritHeadByEnv(std::ostream&, const std::vector<TermTables>&, int) {}

void MCIM::OutHeritCellsByEnv(std::ostream&, const std::vector<TermTables>&, int, int, int) {}

// Total heritability is what the residual share leaves of 1. TableFormat sets up the stream here,
// and the share lines written to it afterwards rely on that.
void MCIM::OutVarCompHead(std::ostream& os, int t, int precision) const {
    const auto i = static_cast<std::size_t>(t);
    report::TableFormat(os, precision);
    os << "_variance_components ( population mean: " << _mu.at(i) << "\tphenotypic variance: " << _var_P.at(i)
       << "\tTotal Heritability: " << 1.0 - _ve_share.at(i) << " )\n";
}

void MCIM::OutShareLines(std::ostream& os, int width, const ShareCells& cells) {
    for (const auto& cell : cells) os << std::setw(width) << cell.first;
    os << "\n";
    for (const auto& cell : cells) os << std::setw(width) << cell.second;
    os << "\n";
}

void MCIM::OutVarComp(int precision, int width) {
    _var_comp_txt.assign(static_cast<std::size_t>(_trait_num), {});
    for (int t = 0; t < _trait_num; ++t) {
        std::ostringstream os;
        OutVarCompHead(os, t, precision);
        for (const ShareCells& cells : VarCompCells(t)) OutShareLines(os, width, cells);
        _var_comp_txt[static_cast<std::size_t>(t)] = os.str();
    }
}

// Each element becomes one pair of lines, names above values, so cells put in the same element
// stand side by side. The share by environment is listed when there is more than one environment.
std::vector<MCIM::ShareCells> MCIM::VarCompCells(int t) const {
    const auto i = static_cast<std::size_t>(t);
    ShareCells cells{{"h^2(A)", _h2_A.at(i)}};
    if (_env_num > 1) cells.push_back({"h^2(AE)", _h2_AE.at(i)});
    cells.push_back({"V(e)/V(P)", _ve_share.at(i)});
    return {cells};
}
