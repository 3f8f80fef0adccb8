// Effects of the QTL and pairs, the pairs' variance shares, "_2D_heritability" and the
// "_variance_components" block of the pair engines. The core's estimation fits the
// pairs as one more group of declared terms (EffectGroups): its columns, read-back,
// effect rows and environment factors serve the pair terms of every model with pairs.
#include <iomanip>
#include <sstream>

#include "interval/MCIM_I.h"
#include "interval/TraitEntry.h"
#include "report/ReportCells.h"

// Counts each trait's pairs from the first-locus list, then hands over to the core, which reaches
// the pairs through the group that EffectGroups appends.
void MCIM_I::EstimateEffects(int precision) {
    // The pair counts come first: sorting a trait's QTL takes its pairs along.
    _epi_num.assign(static_cast<std::size_t>(_trait_num), 0);
    for (std::size_t t = 0; t < _epi_num.size(); ++t)
        _epi_num[t] = static_cast<int>(EntryOf(_epi_interval, t)[0].size());
    MCIM::EstimateEffects(precision);
}

std::vector<MCIM::TermTables> MCIM_I::PairTables() {
    std::vector<TermTables> tables;
    for (PairTerm term : FixedPairTerms()) tables.push_back(Tables(term));
    return tables;
}

// The pair group's callbacks capture this object and its last three fields are pointers to
// members, so the returned groups must not outlive the object.
std::vector<MCIM::EffectGroup> MCIM_I::EffectGroups() {
    std::vector<EffectGroup> groups = MCIM::EffectGroups();
    EffectGroup pairs;
    pairs.terms = PairTables();
    pairs.count = [this](int t) { return EpiPairNum(t); };
    // Index j counts through FixedPairTerms(), the same order PairTables() follows, so column j
    // and table j belong to one term. The lambda keeps its own copy of that list.
    pairs.column = [this, terms = FixedPairTerms()](int t, std::size_t j, int k, dvec& out) {
        PairTermCoeff(terms.at(j), out, t, k);
    };
    pairs.cells = [this](int t, int k, std::ostream& os, int interval_width) {
        OutPairRowCells(t, k, os, interval_width);
    };
    pairs.head = [this](int t, int interval_width, int value_width) {
        Out2DEffectHead(t, interval_width, value_width);
    };
    pairs.rows = &_eff_2D_rows;
    pairs.blocks = &_eff_2D_blocks;
    pairs.shown = &_epi_sig;
    groups.push_back(std::move(pairs));
    return groups;
}

// A pair's column is the element-wise product of two single-locus columns: the term's first factor
// at the pair's first locus and its second factor at the second. Swapping the loci would change a
// term whose factors differ.
void MCIM_I::PairTermCoeff(PairTerm term, dvec& out, int t, int k) const {
    const auto i = static_cast<std::size_t>(t);
    const auto kk = static_cast<std::size_t>(k);
    const auto [first, second] = PairFactors(term);
    dvec u, v;
    TermCoeff(first, u, t, _epi_interval.at(i)[0].at(kk), _epi_pos.at(i)[0].at(kk));
    TermCoeff(second, v, t, _epi_interval[i][1].at(kk), _epi_pos[i][1].at(kk));
    MatFunc::comp_product(u, v, out);
}

void MCIM_I::OutPairRowCells(int t, int k, std::ostream& os, int interval_width) const {
    const auto i = static_cast<std::size_t>(t);
    const auto kk = static_cast<std::size_t>(k);
    const std::array<dvec, 4>& range = EntryOf(_epi_range, i);
    // A pair without an entry in a range list gets 0.0 instead of an out-of-range read.
    auto at = [kk](const dvec& list) { return kk < list.size() ? list[kk] : 0.0; };
    // The range lists run start, end of the first locus, then start, end of the second, so l = 1
    // reads lists 2 and 3.
    for (std::size_t l = 0; l < 2; ++l)
        OutQTLCells(_epi_interval.at(i)[l].at(kk), _epi_pos.at(i)[l].at(kk), at(range[2 * l]), at(range[2 * l + 1]),
                    os, interval_width, true);
}

// The order matters: QTL, pair and residual variance are all added to _var_P before
// CalcuEpiHeritability uses it as the base of the shares. The residual is the last component, so
// the list must not be empty.
void MCIM_I::CalcuHeritability(int t, const dvec& components) {
    const auto i = static_cast<std::size_t>(t);
    CalcuCoeff();
    _var_P.at(i) += CalcuQTLVar(t);
    CalcuEpiVar(t);
    AddResidualVariance(t, components.back());
    ScaleQTLVar(t);
    CalcuEpiHeritability(t);
}

// Leaves plain variances in the h2 and env_h2 tables; CalcuEpiHeritability passes them through
// ToShares once _var_P is complete.
void MCIM_I::CalcuEpiVar(int t) {
    const auto i = static_cast<std::size_t>(t);
    const auto P = static_cast<std::size_t>(EpiPairNum(t));
    const bool by_env = _env_num > 1 && EnvironmentFactors();
    double sum = 0.0;
    for (PairTerm term : FixedPairTerms()) {
        const TermTables tab = Tables(term);
        const auto [first, second] = PairFactors(term);
        const double v = TermVariance(first) * TermVariance(second);
        dvec& h = tab.h2->at(i);
        h.assign(P, 0.0);
        const dvec& eff = EntryOf(*tab.eff, i);
        const dvec& p = EntryOf(*tab.p, i);
        // Only effects with p strictly below SL_effect count; other pairs, and those beyond the
        // end of the p list, keep 0. An effect of 2 with v = 0.25 contributes 2 * 2 * 0.25 = 1.
        for (std::size_t k = 0; k < P && k < p.size(); ++k)
            if (p[k] < _settings.SL_effect) sum += (h[k] = eff.at(k) * eff[k] * v);
        if (!by_env) continue;
        dvec w = TermVarianceByEnv(t, first);
        const dvec w2 = TermVarianceByEnv(t, second);
        // Within each environment the two factors' variances multiply, as v does for the main
        // effect.
        for (std::size_t e = 0; e < w.size(); ++e) w[e] *= w2[e];
        dmat& h_env = tab.env_h2->at(i);
        h_env.assign(P, dvec(w.size(), 0.0));
        for (std::size_t k = 0; k < P; ++k)
            sum += EnvContributions(EntryOf(EntryOf(*tab.env_eff, i), k), EntryOf(EntryOf(*tab.env_p, i), k), w,
                                    h_env[k]);
    }
    _var_P[i] += sum;
}

// Adds the pair terms' shares to the trait's totals. _h2_I and _h2_IE are added to, not set, so
// they must hold zero beforehand.
void MCIM_I::CalcuEpiHeritability(int t) {
    const auto i = static_cast<std::size_t>(t);
    const double vp = _var_P[i];
    const bool by_env = _env_num > 1 && EnvironmentFactors();
    // Starts from the QTL's additive share and takes in the aa term alone. With _h2_A = 0.3, aa =
    // 0.1 and another term at 0.05, _h2_A_AA becomes 0.4 while _h2_I gains 0.15.
    _h2_A_AA[i] = _h2_A[i];
    if (by_env) _h2_AE_AAE[i] = _h2_AE[i];
    for (PairTerm term : FixedPairTerms()) {
        const TermTables tab = Tables(term);
        const double h = ToShares(tab.h2->at(i), vp);
        _h2_I[i] += h;
        if (term == PairTerm::aa) _h2_A_AA[i] += h;
        if (!by_env) continue;
        const double h_env = ToShares(tab.env_h2->at(i), vp);
        _h2_IE[i] += h_env;
        if (term == PairTerm::aa) _h2_AE_AAE[i] += h_env;
    }
}

void MCIM_I::Out1DHeritability(int precision, int width) {
    MCIM::Out1DHeritability(precision, width);
    const auto T = static_cast<std::size_t>(_trait_num);
    _herit_2D_txt.assign(T, {});
    const std::vector<TermTables> terms = PairTables();
    for (std::size_t i = 0; i < T; ++i) {
        const int t = static_cast<int>(i);
        // A new stream for each trait keeps one trait's text and format state out of the next.
        std::ostringstream os;
        report::TableFormat(os, precision);
        OutShownPairs(
            os, t, "_2D_heritability", [&](std::ostream& o) { OutHeritHead(o, terms, width); },
            [&](std::ostream& o, std::size_t k) { OutHeritCells(o, terms, t, static_cast<int>(k), width); });
        _herit_2D_txt[i] = os.str();
    }
}

std::vector<MCIM::ShareCells> MCIM_I::VarCompCells(int t) const {
    const auto i = static_cast<std::size_t>(t);
    const bool env = _env_num > 1;
    ShareCells totals{{"h^2(A)", _h2_A.at(i)}};
    if (env) totals.push_back({"h^2(AE)", _h2_AE.at(i)});
    totals.push_back({"h^2(I)", _h2_I.at(i)});
    if (env) totals.push_back({"h^2(IE)", _h2_IE.at(i)});
    totals.push_back({"V(e)/V(P)", _ve_share.at(i)});
    // Each kind of locus with an effect table on its own, and the additive totals.
    const bool qtl = !EntryOf(_eff_1D_rows, i).empty();
    const bool pairs = !EntryOf(_eff_2D_rows, i).empty();
    ShareCells parts;
    if (qtl) parts.push_back({"h^2(A)", _h2_A[i]});
    if (pairs) parts.insert(parts.end(), {{"h^2(I)", _h2_I[i]}, {"h^2(A+AA)", _h2_A_AA.at(i)}});
    if (env && qtl) parts.push_back({"h^2(AE)", _h2_AE[i]});
    // With both effect tables filled and several environments, the second row reads A, I, A+AA,
    // AE, IE, AE+AAE; with neither table it is empty.
    if (env && pairs) parts.insert(parts.end(), {{"h^2(IE)", _h2_IE.at(i)}, {"h^2(AE+AAE)", _h2_AE_AAE.at(i)}});
    return {totals, parts};
}
