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

void MCIM::EstimateEffects(int precision) {
    SizeEffectTables();
    for (int t = 0; t < _trait_num; ++t) {
        // A trait that is not mapped has no model: its tables keep their empty entries.
        if (!_design[static_cast<std::size_t>(t)].Mapped()) continue;
        explained_step("The genetic effects of trait \"" + kels::shown_text(_data->Trait_name(t)) +
                           "\" could not be estimated",
                       [&] { EstimateTraitEffects(t, precision); });
    }
    explained_step("The effect tables could not be written", [&] {
        Out1DHeritability(_settings.precision, 15);
        OutVarComp(_settings.precision, 15);
    });
}

void MCIM::SizeEffectTables() {
    const auto T = static_cast<std::size_t>(_trait_num);
    _qtl_num.assign(T, 0);
    _mu.assign(T, 0.0);
    for (dvec* v : {&_var_P, &_vg_share, &_vge_share, &_ve_share, &_h2_A, &_h2_AE, &_h2_D, &_h2_DE})
        v->assign(T, 0.0);
    for (dmat* m : {&_a, &_a_p, &_a_h2}) m->assign(T, {});
    const std::vector<QtlTerm> terms = FixedQtlTerms();
    if (std::find(terms.begin(), terms.end(), QtlTerm::dominance) != terms.end())
        for (dmat* m : {&_d, &_d_p, &_d_h2}) m->assign(T, {});
    if (_env_num > 1) {
        _ae_h2.assign(T, {});
        if (!_d.empty()) _de_h2.assign(T, {});
    }
    _eff_1D_rows.assign(T, {});
    _eff_1D_blocks.assign(1, std::vector<Lines>(T));
    _qtl_sig.assign(T, {});
}

void MCIM::OutQtlRowCells(int t, int j, std::ostream& os, int interval_width) const {
    const auto i = static_cast<std::size_t>(t);
    const auto k = static_cast<std::size_t>(j);
    const dvec& start = EntryOf(_qtl_range, i)[0];
    const dvec& end = EntryOf(_qtl_range, i)[1];
    OutQTLCells(_qtl_interval[i][k], _qtl_pos[i][k], k < start.size() ? start[k] : 0.0,
                k < end.size() ? end[k] : 0.0, os, interval_width, true);
}

std::vector<MCIM::QtlTerm> MCIM::FixedQtlTerms() const { return {QtlTerm::additive}; }

void MCIM::TermCoeff(QtlTerm term, dvec& out, int t, int interval, double pos) const {
    if (term == QtlTerm::additive)
        PositionCoeff(out, t, interval, pos);
    else
        DomCoeff(out, t, interval, pos);
}

void MCIM::FitEffects(mixed_model& model, bool test_random) const {
    if (_settings.gibbs_size != 0)
        model.gibbs_test(false, _settings.gibbs_size);
    else
        model.jackknife(test_random, std::max(_env_num, 1));
}

void MCIM::EstimateTraitEffects(int t, int precision) {
    const int w = IntervalWidth();
    const int vw = precision + 8;
    const auto i = static_cast<std::size_t>(t);
    const int Q = BeginTraitEffects(t);
    const std::vector<QtlTerm> terms = FixedQtlTerms();
    const int M = static_cast<int>(terms.size());
    const bool dominance = std::find(terms.begin(), terms.end(), QtlTerm::dominance) != terms.end();
    auto model = NewMixedModel(t);
    dvec col;
    for (QtlTerm term : terms)
        for (int k = 0; k < Q; ++k) {
            TermCoeff(term, col, t, _qtl_interval[i][k], _qtl_pos[i][k]);
            model->push_back_X(col);
        }
    FitEffects(*model, false);
    _mu[i] = model->_b.empty() ? 0.0 : model->_b[0];
    if (Q > 0) Out1DEffectHead(t, w, vw);
    // A model without a term keeps its effects at 0 with P-value 1.
    _a[i].assign(static_cast<std::size_t>(Q), 0.0);
    _a_p[i].assign(static_cast<std::size_t>(Q), 1.0);
    if (dominance) {
        _d[i].assign(static_cast<std::size_t>(Q), 0.0);
        _d_p[i].assign(static_cast<std::size_t>(Q), 1.0);
    }
    for (int k = 0; k < Q; ++k) {
        std::ostringstream row;
        report::TableFormat(row, precision);
        const auto kk = static_cast<std::size_t>(k);
        OutQtlRowCells(t, k, row, w);
        bool shown = false;
        for (int s = 0; s < M; ++s) {
            double b = 0.0, se = 0.0, p = 1.0;
            model->output_b(b, se, p, (M - s) * Q - k - 1);
            dmat& eff = terms[s] == QtlTerm::additive ? _a : _d;
            dmat& eff_p = terms[s] == QtlTerm::additive ? _a_p : _d_p;
            eff[i][kk] = b;
            eff_p[i][kk] = p;
            if (OutEffectCells(b, se, p, row, precision, vw)) shown = true;
        }
        KeepEffectRow(t, row.str(), shown);
    }
    EndTraitEffects(t, *model);
}

int MCIM::BeginTraitEffects(int t) {
    const auto i = static_cast<std::size_t>(t);
    _qtl_num.at(i) = static_cast<int>(_qtl_interval.at(i).size());
    if (_sort_qtl) SortQTL(t);
    return _qtl_num[i];
}

void MCIM::KeepEffectRow(int t, const std::string& row, bool shown) {
    const auto i = static_cast<std::size_t>(t);
    if (shown) _eff_1D_rows.at(i).push_back(row);
    _qtl_sig.at(i).push_back(shown ? 1 : 0);
}

void MCIM::EndTraitEffects(int t, mixed_model& model) {
    _eff_1D_blocks.at(0).at(static_cast<std::size_t>(t)) = _eff_1D_rows.at(static_cast<std::size_t>(t));
    TraitVariances(t, model);
}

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
    for (QtlTerm term : FixedQtlTerms())
        head << std::setw(value_width) << (term == QtlTerm::additive ? "A" : "D") << std::setw(12) << "SE"
             << std::setw(12) << "P-Value";
    Lines& rows = _eff_1D_rows.at(static_cast<std::size_t>(t));
    rows.insert(rows.begin(), head.str());
}

void MCIM::CalcuHeritability(int t, const dvec& components) {
    const auto i = static_cast<std::size_t>(t);
    CalcuCoeff();
    _var_P[i] += CalcuQTLVar(t);
    const double ve = components.back();
    _var_P[i] += ve;
    _ve_share[i] = Share(ve, _var_P[i]);
    ScaleQTLVar(t);
}

std::array<double, 3> MCIM::GenotypeFrequencies(const std::vector<ivec>& generations, const dvec& weights) {
    std::array<double, 3> freq{0.0, 0.0, 0.0};
    for (std::size_t g = 0; g < generations.size(); ++g) {
        double QQ = 0.0, Qq = 1.0, qq = 0.0;  // the F1
        for (int code : generations[g]) {
            switch (code) {
                case 0: case -2: case -5:  // selfing
                    QQ += Qq / 4.0, qq += Qq / 4.0, Qq /= 2.0;
                    break;
                case -1:  // doubled haploids
                    QQ += Qq / 2.0, qq += Qq / 2.0, Qq = 0.0;
                    break;
                case 1: case -3:  // backcross to the first parent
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

double MCIM::CalcuQTLVar(int t) {
    const auto i = static_cast<std::size_t>(t);
    const auto [fQQ, fQq, fqq] = _geno_freq;
    const double add_factor = 1.0 - fQq - (fQQ - fqq) * (fQQ - fqq);
    const double dom_factor = (1.0 - (2.0 * fQq - 1.0) * (2.0 * fQq - 1.0)) / 4.0;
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
    // An environment without observation of the trait has no effect there and no
    // weight (its sample ratio is 0, which the data set refuses).
    dvec wa(static_cast<std::size_t>(E) + 1, 0.0), wd(wa);
    for (int k = 1; k <= E; ++k) {
        if (i < _design.size() && _design[i].env.Count() > 0 &&
            std::find(_design[i].env.observed.begin(), _design[i].env.observed.end(), k - 1) ==
                _design[i].env.observed.end())
            continue;
        const double r = _data->Sample_ratio(t, k - 1);
        wa[k] = r * (1.0 - fQq) - r * r * (fQQ - fqq) * (fQQ - fqq);
        wd[k] = r * (1.0 - r * (2.0 * fQq - 1.0) * (2.0 * fQq - 1.0)) / 4.0;
    }
    // Entry k of an environment list from the effects of every environment; entry 0
    // the sum.
    auto env_shares = [&](const dmat& eff, const dmat& p, const dvec& weight, std::size_t j, dvec& h) {
        for (int k = 1; k <= E; ++k) {
            const auto e = static_cast<std::size_t>(k - 1);
            if (j < eff.size() && e < eff[j].size() && Significant(p.at(j).at(e)))
                h[k] = eff[j][e] * eff[j][e] * weight[k];
            h[0] += h[k];
        }
        return h[0];
    };
    double sum = 0.0;
    for (std::size_t j = 0; j < Q; ++j) {
        if (Significant(_a_p[i].at(j))) sum += (_a_h2[i][j] = _a[i][j] * _a[i][j] * add_factor);
        if (dominance && Significant(_d_p.at(i).at(j)))
            sum += (_d_h2[i][j] = _d[i][j] * _d[i][j] * dom_factor);
        if (E > 0) {
            sum += env_shares(EntryOf(_ae, i), EntryOf(_ae_p, i), wa, j, _ae_h2[i][j]);
            if (dominance) sum += env_shares(EntryOf(_de, i), EntryOf(_de_p, i), wd, j, _de_h2[i][j]);
        }
    }
    return sum;
}

void MCIM::ScaleQTLVar(int t) {
    const auto i = static_cast<std::size_t>(t);
    const double vp = _var_P[i];
    auto scale = [&](dmat& h2, double& total) {
        if (i >= h2.size()) return;
        for (double& h : h2[i]) total += (h = Share(h, vp));
    };
    auto scale_env = [&](std::vector<dmat>& h2, double& total) {
        if (i >= h2.size()) return;
        for (dvec& h : h2[i]) {
            for (double& v : h) v = Share(v, vp);
            total += h.empty() ? 0.0 : h[0];
        }
    };
    scale(_a_h2, _h2_A[i]);
    if (!_d.empty()) scale(_d_h2, _h2_D[i]);
    if (_env_num > 1) {
        scale_env(_ae_h2, _h2_AE[i]);
        if (!_d.empty()) scale_env(_de_h2, _h2_DE[i]);
    }
}

void MCIM::CalcuGenVar(int t) {
    const auto i = static_cast<std::size_t>(t);
    mixed_model model;
    dvec y;
    _data->Pheno_vec_geno(t, y);
    model.import(y);
    dmat X;
    MatFunc::coeff_X(_data->Pop_labels_geno(t), X);
    model.push_back_X(X);
    dmat rep, env, geno, ge;
    if (_rep_num >= 2) {
        MatFunc::coeff_X(_data->Rep_labels_geno(t), rep);
        model.push_back_U(rep);
    }
    MatFunc::coeff_X(_data->Env_labels_geno(t), env);
    if (_env_num >= 2) model.push_back_U(env);
    MatFunc::coeff_X(_data->Ind_labels_geno(t), geno);
    model.push_back_U(geno);
    const bool with_ge = _rep_num >= 2 && _env_num >= 2;
    if (with_ge) {
        MatFunc::interact_coeff(geno, env, ge);
        model.push_back_U(ge);
    }
    model._var_method = 5;
    model._fixed_method = 1;
    model._rand_method = 1;
    model.estimate_variance();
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
    const std::vector<QtlTerm> terms = FixedQtlTerms();
    for (int t = 0; t < _trait_num; ++t) {
        const auto i = static_cast<std::size_t>(t);
        std::ostringstream os;
        report::TableFormat(os, precision);
        if (_qtl_num[i] > 0 && EntryOf(_eff_1D_rows, i).size() > 1) {
            os << "_1D_heritability\n" << std::setw(10) << "QTL";
            for (QtlTerm term : terms) os << std::setw(width) << (term == QtlTerm::additive ? "h^2(a)" : "h^2(d)");
            OutHeritHeadByEnv(os, width);
            os << "\n";
        }
        for (std::size_t j = 0; j < EntryOf(_qtl_sig, i).size(); ++j) {
            if (_qtl_sig[i][j] != 1) continue;
            OutIntervalId(os, _qtl_interval[i][j]);
            for (QtlTerm term : terms) {
                const bool a = term == QtlTerm::additive;
                OutHeritCell((a ? _a_p : _d_p)[i][j], (a ? _a_h2 : _d_h2)[i][j], os, width);
            }
            OutHeritCellsByEnv(os, t, static_cast<int>(j), width);
            os << "\n";
        }
        _herit_1D_txt[i] = os.str();
    }
}

void MCIM::OutHeritHeadByEnv(std::ostream&, int) {}

void MCIM::OutHeritCellsByEnv(std::ostream&, int, int, int) {}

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

std::vector<MCIM::ShareCells> MCIM::VarCompCells(int t) const {
    const auto i = static_cast<std::size_t>(t);
    ShareCells cells{{"h^2(A)", _h2_A.at(i)}};
    if (_env_num > 1) cells.push_back({"h^2(AE)", _h2_AE.at(i)});
    cells.push_back({"V(e)/V(P)", _ve_share.at(i)});
    return {cells};
}
