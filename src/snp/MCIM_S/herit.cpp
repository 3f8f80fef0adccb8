// Ordering of a trait's QTL, pairs and triplets, and the variance shares
// (heritabilities) of the significant effects.
#include "snp/MCIM_S.h"
#include "snp/TraitTables.h"

// Orders a trait's QTL, pairs and triplets by SNP index and turns its significant effects into
// shares of the phenotypic variance. CalcuHeritability drives the shares: GroupShares stores
// squared effects and their sum goes into _var_P, the residual variance joins that total, and
// NormHerit then divides the stored squares by it. No share can be formed until the total is
// complete, so the order of these steps matters. Each sort moves a group's SNP and range lists
// together, so one index keeps addressing the same locus or combination.
void MCIM_S::SortQtl(int t) {
    using MatFunc::SortTogether;
    if (!_qtl_snp[t].empty()) SortTogether(_qtl_snp[t], {&_qtl_snp[t], &_qtl_range[t][0], &_qtl_range[t][1]});
    if (EpiPairNum(t) > 0) {
        auto& ps = _pair_snp[t];
        auto& pr = _pair_range[t];
        SortTogether(ps[0], {&ps[0], &ps[1], &pr[0], &pr[1], &pr[2], &pr[3]});
    }
    if (TripletNum(t) > 0) {
        auto& ts = _triplet_snp[t];
        auto& tr = _triplet_range[t];
        SortTogether(ts[0], {&ts[0], &ts[1], &ts[2], &tr[0], &tr[1], &tr[2], &tr[3], &tr[4], &tr[5]});
    }
}

void MCIM_S::CalcuHeritability(int t, const dvec& components) {
    _var_P[t] = 0.0;
    CalcuQtlVar(t);
    CalcuPairVar(t);
    // The last component is the residual variance and must be in the total before NormQtlVar
    // divides. With one significant effect of 2, nothing from pairs and a residual of 6, _var_P is
    // 4 + 6 = 10, the residual ratio 0.6 and the QTL share 0.4.
    const double ve = components.back();
    _var_P[t] += ve;
    _ve_ratio[t] = _var_P[t] != 0.0 ? ve / _var_P[t] : 0.0;
    NormQtlVar(t);
    NormPairVar(t);
}

void MCIM_S::SizeHerit(int t, std::size_t n, const TermTables& tab) {
    (*tab.h2)[t].assign(n, 0.0);
    if (Terms().environment) (*tab.h2_env)[t].assign(n, dvec(static_cast<std::size_t>(_env_num) + 1, 0.0));
}

double MCIM_S::MainShare(int t, std::size_t j, const TermTables& tab) {
    const double effect = (*tab.eff)[t][j];
    // An effect with p equal to the threshold counts as not significant; its slot keeps the 0
    // written by SizeHerit.
    return (*tab.p)[t][j] < _settings.SL_effect ? ((*tab.h2)[t][j] = effect * effect) : 0.0;
}

double MCIM_S::EnvShare(int t, std::size_t j, const TermTables& tab) {
    if (!Terms().environment || j >= (*tab.env_eff)[t].size()) return 0.0;
    const dvec& eff = (*tab.env_eff)[t][j];
    const dvec& p = (*tab.env_p)[t][j];
    dvec& h = (*tab.h2_env)[t][j];
    // The mean over the trait's environments (those with an observation of it) of the
    // squared significant effects; the slot of an unobserved environment is absent and
    // keeps 0.
    const int E = _env_num;
    const TraitEnvironments& envs = trait_tables::Entry(_design, t).env;
    // The fallback to the full count avoids a zero divisor. Significant effects 1 and 3 in two
    // observed environments give h[0] = 1/2 + 9/2 = 5.
    const int observed = envs.Count() > 0 ? envs.Count() : E;
    for (int k = 1; k <= E; ++k) {
        const auto i = static_cast<std::size_t>(k - 1);
        if (i < p.size() && i < eff.size() && p[i] < _settings.SL_effect) h[k] = eff[i] * eff[i];
        h[0] += h[k] / observed;
    }
    return h[0];
}

double MCIM_S::GroupShares(int t, std::size_t n, const TermTables& tab) {
    return GroupShares(t, n, std::vector<TermTables>{tab});
}

double MCIM_S::GroupShares(int t, std::size_t n, const std::vector<TermTables>& terms) {
    for (const TermTables& tab : terms) SizeHerit(t, n, tab);
    // Each locus's terms in model order, then their environment parts.
    double sum = 0.0;
    for (std::size_t j = 0; j < n; ++j) {
        for (const TermTables& tab : terms) sum += MainShare(t, j, tab);
        for (const TermTables& tab : terms) sum += EnvShare(t, j, tab);
    }
    return sum;
}

// The divisor must be non-zero, which NormQtlVar checks first. Only slot 0 enters the environment
// sum because it already averages the other slots. Both sums are added to here, not reset.
void MCIM_S::NormHerit(int t, const TermTables& tab) {
    const double vp = _var_P[t];
    for (double& h : (*tab.h2)[t]) (*tab.h2_sum)[t] += (h /= vp);
    if (!Terms().environment) return;
    for (dvec& h : (*tab.h2_env)[t]) {
        for (double& v : h) v /= vp;
        (*tab.h2_env_sum)[t] += h[0];
    }
}

void MCIM_S::CalcuQtlVar(int t) { _var_P[t] += GroupShares(t, _a[t].size(), QtlTables()); }

void MCIM_S::NormQtlVar(int t) {
    if (_var_P[t] == 0.0) return;
    for (QtlTerm term : Terms().Terms()) NormHerit(t, Tables(term));
}
