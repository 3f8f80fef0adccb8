// Ordering of a trait's QTL, pairs and triplets, and the variance shares
// (heritabilities) of the significant effects.
#include "cfg/Options.h"
#include "snp/MCIM_S.h"

// Sorts QTL by SNP, pairs and triplets by their first SNP. One order is worked out from the keys
// and applied to every list of the group, so that ranges and partner SNPs stay with their entry.
void MCIM_S::SortQtl(int t) {
    auto sort_by = [](const ivec& key_list, std::initializer_list<ivec*> lists) {
        // The keys are copied because the key list is itself one of the lists rearranged below.
        dvec keys(key_list.begin(), key_list.end());
        ivec order(keys.size());
        for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
        MatFunc::MergeSort(keys, order);
        for (ivec* l : lists) MatFunc::RearrangeVec(*l, order);
    };
    if (!_qtl_snp[t].empty()) sort_by(_qtl_snp[t], {&_qtl_snp[t], &_qtl_range[t][0], &_qtl_range[t][1]});
    if (EpiPairNum(t) > 0) {
        auto& ps = _pair_snp[t];
        auto& pr = _pair_range[t];
        sort_by(ps[0], {&ps[0], &ps[1], &pr[0], &pr[1], &pr[2], &pr[3]});
    }
    if (TripletNum(t) > 0) {
        auto& ts = _triplet_snp[t];
        auto& tr = _triplet_range[t];
        sort_by(ts[0], {&ts[0], &ts[1], &ts[2], &tr[0], &tr[1], &tr[2], &tr[3], &tr[4], &tr[5]});
    }
}

void MCIM_S::CalcuHeritability(int t, const dvec& components) {
    _var_P[t] = 0.0;
    CalcuQtlVar(t);
    const double ve = components.back();
    _var_P[t] += ve;
    _ve_ratio[t] = _var_P[t] != 0.0 ? ve / _var_P[t] : 0.0;
    NormQtlVar(t);
}

// Squares each effect whose P is below g_SL_effect; the others keep 0 and add nothing to the
// total.
void MCIM_S::CalcuQtlVar(int t) {
    const std::size_t n = _a[t].size();
    const int E = _env_num;
    const bool dom = _d.size() == static_cast<std::size_t>(_trait_num);
    auto significant = [](double p) { return p < g_SL_effect; };
    _h2_a[t].assign(n, 0.0);
    if (dom) _h2_d.resize(_trait_num), _h2_d[t].assign(n, 0.0);
    if (E > 1) {
        _h2_ae.resize(_trait_num);
        // Slot 0 holds the mean over environments, slots 1 to E the single environments.
        _h2_ae[t].assign(n, dvec(E + 1, 0.0));
        if (dom) _h2_de.resize(_trait_num), _h2_de[t].assign(n, dvec(E + 1, 0.0));
    }
    // Environment part of one QTL: the mean over the trait's environments (those with
    // an observation of it) of the squared significant effects; the slot of an
    // unobserved environment is absent and keeps 0.
    const int observed = t < static_cast<int>(_trait_env.size()) && _trait_env[t].Count() > 0
                             ? _trait_env[t].Count()
                             : E;
    // With two observed environments and significant effects 0.4 and 0.2, h[0] is 0.16/2 + 0.04/2
    // = 0.10. Effects are counted from 0, slots of h from 1.
    auto env_part = [&](const dvec& eff, const dvec& p, dvec& h) {
        for (int k = 1; k <= E; ++k) {
            const auto i = static_cast<std::size_t>(k - 1);
            if (i < p.size() && i < eff.size() && significant(p[i])) h[k] = eff[i] * eff[i];
            h[0] += h[k] / observed;
        }
        return h[0];
    };
    double sum = 0.0;
    for (std::size_t j = 0; j < n; ++j) {
        if (significant(_a_p[t][j])) sum += (_h2_a[t][j] = _a[t][j] * _a[t][j]);
        if (dom && significant(_d_p[t][j])) sum += (_h2_d[t][j] = _d[t][j] * _d[t][j]);
        if (E > 1) {
            // The size checks let a trait without environment effects pass with its zeros.
            if (t < static_cast<int>(_ae.size()) && j < _ae[t].size()) sum += env_part(_ae[t][j], _ae_p[t][j], _h2_ae[t][j]);
            if (dom && t < static_cast<int>(_de.size()) && j < _de[t].size())
                sum += env_part(_de[t][j], _de_p[t][j], _h2_de[t][j]);
        }
    }
    _var_P[t] += sum;
}

// Divides the squared effects by the total and adds up the shares. The sums only accumulate, so
// they rely on the reset in EstimateEffects; with a total of 0 everything stays as it is.
void MCIM_S::NormQtlVar(int t) {
    const double vp = _var_P[t];
    if (vp == 0.0) return;
    const bool dom = _d.size() == static_cast<std::size_t>(_trait_num);
    for (std::size_t j = 0; j < _h2_a[t].size(); ++j) {
        _h2_a_sum[t] += (_h2_a[t][j] /= vp);
        if (dom) _h2_d_sum[t] += (_h2_d[t][j] /= vp);
    }
    if (_env_num > 1) {
        for (auto& h : _h2_ae[t]) {
            for (double& v : h) v /= vp;
            // Only slot 0 is summed, as it already contains the single environments.
            _h2_ae_sum[t] += h[0];
        }
        if (dom)
            for (auto& h : _h2_de[t]) {
                for (double& v : h) v /= vp;
                _h2_de_sum[t] += h[0];
            }
    }
}
