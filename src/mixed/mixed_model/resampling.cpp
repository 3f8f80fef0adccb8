// Significance tests of the mixed model: the delete-group jackknife and the Gibbs
// sampler on the mixed-model equations.
#include "base/Error.h"
#include "mixed/mixed_model.h"
#include "mixed/EffectTest.h"
#include "numeric/NormalDeviates.h"
#include "numeric/StatFunc.h"
#include "base/BuildFamily.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <iostream>
#include <utility>

namespace {

// Copies the rows of v outside [start, end) into out.
void drop_rows(const dvec& v, std::size_t start, std::size_t end, dvec& out) {
    out.assign(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(start));
    out.insert(out.end(), v.begin() + static_cast<std::ptrdiff_t>(end), v.end());
}

void drop_rows(const dmat& cols, std::size_t start, std::size_t end, dmat& out) {
    out.resize(cols.size());
    for (std::size_t c = 0; c < cols.size(); ++c) drop_rows(cols[c], start, end, out[c]);
}

// Jackknife standard error of a full-data estimate from its k refit estimates, and its
// t test on the pseudo-value k b - (k - 1) mean with k - 1 degrees of freedom.
EffectTest jackknife_test(double full, const dvec& refits) {
    const double k = static_cast<double>(refits.size());
    double mean = 0.0;
    for (double x : refits) mean += x;
    mean /= k;
    double ss = 0.0;
    for (double x : refits) ss += (x - mean) * (x - mean);
    const double se = std::sqrt((k - 1.0) / k * ss);
    return test_effect(full, se, std::fabs(k * full - (k - 1.0) * mean), k - 1.0);
}

// The off-diagonal entries of the mixed-model equations by row, exact zeros left out
// (they add nothing): row k's columns and values from begin[k] to begin[k + 1].
struct OffDiagonal {
    const int* begin;
    const int* col;
    const double* val;
    // Row k's sum of its entries times theta, in column order.
    double RowSum(int k, const double* theta) const {
        double s = 0.0;
        for (int e = begin[k]; e < begin[k + 1]; ++e) s += val[e] * theta[col[e]];
        return s;
    }
};

}  // namespace

void mixed_model::jackknife(bool predict_random, int group_size) {
    if (group_size < 1) throw kels::Error("The group size must be at least 1! mixed_model::jackknife");
    require_response("No observation found! mixed_model::jackknife");
    on_unit_scale([&] { jackknife_on_unit_scale(predict_random, group_size); });
}

void mixed_model::jackknife_on_unit_scale(bool predict_random, int group_size) {
    clear_test_results();
    if (!predict_random) _e.clear();  // predictions of an earlier fit would not match

    estimate_variance();
    estimate_fixed(false);
    const dvec b_full = _b, var_full = _var;
    dmat e_full;
    if (predict_random) {
        predict_random_effects();
        e_full = _e;
    }

    // The full design is moved aside while the reduced ones are fitted, and put back
    // however the refits end.
    const int n_full = _n;
    struct FullDesign {
        mixed_model& m;
        dvec Y;
        dmat X, U;
        int n;
        bool held = true;
        void restore() {
            if (!held) return;
            held = false;
            m._Y = std::move(Y);
            m._X = std::move(X);
            m._U = std::move(U);
            m._n = n;
            m._q.back() = n;
            m.rebuild_sparse_U();
        }
        ~FullDesign() { restore(); }
    } full{*this, std::move(_Y), std::move(_X), std::move(_U), n_full};

    std::vector<dvec> b_refits;      // per refit
    std::vector<dmat> e_refits;      // per refit, factors only
    const std::size_t g = static_cast<std::size_t>(group_size);
    for (std::size_t start = 0; start < static_cast<std::size_t>(n_full); start += g) {
        const std::size_t end = std::min(start + g, static_cast<std::size_t>(n_full));
        drop_rows(full.Y, start, end, _Y);
        drop_rows(full.X, start, end, _X);
        drop_rows(full.U, start, end, _U);
        _n = static_cast<int>(_Y.size());
        _q.back() = _n;
        rebuild_sparse_U();

        bool informative = false;
        for (const dvec& col : _X) {
            for (double x : col)
                if (std::fabs(x) >= DBL_EPSILON) { informative = true; break; }
            if (informative) break;
        }
        for (int nnz : _U_nnz) informative = informative || nnz > 0;
        if (!informative) continue;

        estimate_variance();
        estimate_fixed(false);
        b_refits.push_back(_b);
        if (predict_random) {
            predict_random_effects();
            // the factors' predictions only: the residual's n values are never tested
            e_refits.emplace_back(_e.begin(), _e.end() - 1);
        }
    }
    full.restore();

    _var = var_full;
    _b = b_full;
    if (predict_random) _e = e_full;

    const std::size_t k = b_refits.size();
    if (k <= 4) throw kels::Error("Too few jackknife sampling times!");
    _effect_df = static_cast<double>(k) - 1.0;

    _b_se.assign(_p, 0.0);
    _b_t.assign(_p, 0.0);
    _b_p.assign(_p, 1.0);
    dvec r(k);
    for (int i = 0; i < _p; ++i) {
        for (std::size_t j = 0; j < k; ++j) r[j] = trait_origin(i, b_refits[j][i]);
        const EffectTest t = jackknife_test(trait_origin(i, _b[i]), r);
        _b_se[i] = t.se;
        _b_t[i] = t.t;
        _b_p[i] = t.p;
    }
    if (!predict_random) return;
    _e_se.assign(_nf, dvec());
    _e_p.assign(_nf, dvec());
    for (int u = 0; u < _nf; ++u) {
        _e_se[u].assign(_q[u], 0.0);
        _e_p[u].assign(_q[u], 1.0);
        for (int l = 0; l < _q[u]; ++l) {
            for (std::size_t j = 0; j < k; ++j) r[j] = e_refits[j][u][l];
            const EffectTest t = jackknife_test(_e[u][l], r);
            _e_se[u][l] = t.se;
            _e_p[u][l] = t.p;
        }
    }
}

int mixed_model::build_mme(dmat& W, dmat& A) const {
    W = _X;
    W.insert(W.end(), _U.begin(), _U.end());
    const int m = static_cast<int>(W.size());
    A.assign(m, dvec(m, 0.0));
#pragma omp parallel for schedule(dynamic) if (static_cast<double>(m) * m * _n > 4e6)
    for (int i = 0; i < m; ++i)
        for (int j = i; j < m; ++j) {
            double s = 0.0;
            for (int l = 0; l < _n; ++l) s += W[i][l] * W[j][l];
            A[i][j] = s;
        }
    for (int i = 0; i < m; ++i)
        for (int j = 0; j < i; ++j) A[i][j] = A[j][i];
    return m;
}

void mixed_model::gibbs_test(bool resample, int N) {
    run_gibbs(resample, N, nullptr, kFamily.announces_gibbs);
}

void mixed_model::run_gibbs(bool resample, int N, const dmat* penalty, bool announce) {
    if (N <= 0) throw kels::Error("The Gibbs sample size must be positive! mixed_model::gibbs_test");
    require_response("No observation found! mixed_model::gibbs_test");
    on_unit_scale([&] { gibbs_on_unit_scale(resample, N, penalty, announce); });
}

void mixed_model::gibbs_on_unit_scale(bool resample, int N, const dmat* penalty, bool announce) {
    clear_test_results();

    dmat W, A;
    const int m = build_mme(W, A);
    if (penalty)
        for (int j = 0; j < _p; ++j)
            for (int k = 0; k < _p; ++k) A[j][k] += (*penalty)[j][k];
    dvec r(m, 0.0);
    for (int k = 0; k < m; ++k) {
        double s = 0.0;
        for (int i = 0; i < _n; ++i) s += _Y[i] * W[k][i];
        r[k] = s;
    }

    _var_method = 5;
    _fixed_method = 1;
    _rand_method = 1;
    if (announce) std::cout << "GPU computing for MINQUE,GLS,LUP begin......\n\n";
    estimate_variance();
    estimate_fixed(false);
    predict_random_effects();
    if (announce) std::cout << "GPU computing for MINQUE,GLS,LUP complete! \n\n";

    const int f = _nf;
    // Factor of each unknown: -1 for a fixed column.
    ivec factor_of(m, -1);
    for (int u = 0, k = _p; u < f; ++u)
        for (int l = 0; l < _q[u]; ++l, ++k) factor_of[k] = u;

    dvec d0(m), D(m);
    for (int k = 0; k < m; ++k) {
        d0[k] = A[k][k];
        D[k] = factor_of[k] < 0 ? d0[k] : d0[k] + _var[f] / _var[factor_of[k]];
    }
    dvec s2 = _var;
    dvec theta = _b;
    for (int u = 0; u < f; ++u) theta.insert(theta.end(), _e[u].begin(), _e[u].end());

    ivec off_begin(m + 1, 0), off_col;
    dvec off_val;
    for (int k = 0; k < m; ++k) {
        off_begin[k] = static_cast<int>(off_col.size());
        for (int l = 0; l < m; ++l)
            if (l != k && A[k][l] != 0.0) {
                off_col.push_back(l);
                off_val.push_back(A[k][l]);
            }
    }
    off_begin[m] = static_cast<int>(off_col.size());
    A.clear();
    const OffDiagonal off{off_begin.data(), off_col.data(), off_val.data()};

    // Kept conditional means are summed as deviations from the start (the fitted
    // solution), with their squares: the spread of the conditional means across the
    // kept sweeps is the part of an unknown's posterior variance that its conditional
    // variance leaves out (how it moves with the intercept and the other effects).
    const dvec start = theta;
    dvec sum_mu(m, 0.0), sum_mu2(m, 0.0), sum_v(m, 0.0), mu(m), v(m), fitted;
    // The draws of the joint ranges, as deviations from the start: their sums and the
    // sums of their products (upper triangle), at every kept sweep.
    _joint_range.clear();
    for (const auto& [first, last] : joint_blocks())
        if (0 <= first && first < last && last <= m) _joint_range.emplace_back(first, last);
    std::vector<dvec> draw_sum;
    std::vector<dmat> draw_prod;
    for (const auto& [first, last] : _joint_range) {
        const auto q = static_cast<std::size_t>(last - first);
        draw_sum.emplace_back(q, 0.0);
        draw_prod.emplace_back(q, dvec(q, 0.0));
    }
    const auto keep_draws = [&](const double* th) {
        for (std::size_t b = 0; b < _joint_range.size(); ++b) {
            const int first = _joint_range[b].first, q = _joint_range[b].second - first;
            for (int a = 0; a < q; ++a) {
                const double da = th[first + a] - start[first + a];
                draw_sum[b][a] += da;
                for (int c = a; c < q; ++c) draw_prod[b][a][c] += da * (th[first + c] - start[first + c]);
            }
        }
    };
    dmat var_draws;
    int kept = 0;
    const long long sweeps = 11LL * N;
    const auto kept_sweep = [N](long long sweep) { return sweep >= N && sweep % 10 == 0; };
    if (!resample) {
        // The variances stay as estimated: every unknown's conditional variance and its
        // root are fixed, and the chain is one normal deviate per unknown per sweep, taken
        // in order, drawn ahead where a second thread is free.
        for (int k = 0; k < m; ++k) v[k] = s2[f] / D[k];
        dvec sd(m);
        for (int k = 0; k < m; ++k) sd[k] = std::sqrt(v[k]);
        const auto chain = [&](auto&& deviate) {
            // Plain pointers: the chain's latency is its whole cost, and nothing is
            // reloaded after a draw.
            const double *const rk = r.data(), *const Dk = D.data(), *const sdk = sd.data(), *const vk = v.data(),
                         *const st = start.data();
            double *const th = theta.data(), *const mu_sum = sum_mu.data(), *const mu2_sum = sum_mu2.data(),
                         *const v_sum = sum_v.data();
            const OffDiagonal rows = off;
            for (long long sweep = 0; sweep < sweeps; ++sweep) {
                const bool keep = kept_sweep(sweep);
                for (int k = 0; k < m; ++k) {
                    const double mean = (rk[k] - rows.RowSum(k, th)) / Dk[k];
                    th[k] = mean + deviate() * sdk[k];
                    if (keep) {
                        const double d = mean - st[k];
                        mu_sum[k] += d;
                        mu2_sum[k] += d * d;
                        v_sum[k] += vk[k];
                    }
                }
                kept += keep;
                if (keep) keep_draws(th);
            }
        };
        kels::WithNormalDeviates(_seed, static_cast<std::size_t>(sweeps * m), chain);
    }
    for (long long sweep = 0; resample && sweep < sweeps; ++sweep) {
        for (int k = 0; k < m; ++k) {
            mu[k] = (r[k] - off.RowSum(k, theta.data())) / D[k];
            v[k] = s2[f] / D[k];
            theta[k] = mu[k] + StatFunc::ran_gauss(_seed) * std::sqrt(v[k]);
        }
        const bool keep = kept_sweep(sweep);
        if (keep) {
            ++kept;
            keep_draws(theta.data());
            for (int k = 0; k < m; ++k) {
                const double d = mu[k] - start[k];
                sum_mu[k] += d;
                sum_mu2[k] += d * d;
                sum_v[k] += v[k];
            }
        }
        fitted.assign(static_cast<std::size_t>(_n), 0.0);
        for (int k = 0; k < m; ++k) {
            const double th = theta[k];
            const dvec& w = W[k];
            for (int i = 0; i < _n; ++i) fitted[i] += w[i] * th;
        }
        double sse = 0.0;
        for (int i = 0; i < _n; ++i) sse += (_Y[i] - fitted[i]) * (_Y[i] - fitted[i]);
        s2[f] = sse / StatFunc::chidev(_seed, _n + 2.0);
        for (int u = 0, k = _p; u < f; ++u) {
            double ss = 0.0;
            for (int l = 0; l < _q[u]; ++l, ++k) ss += theta[k] * theta[k];
            s2[u] = ss / StatFunc::chidev(_seed, _q[u] + 2.0);
        }
        for (int k = _p; k < m; ++k) D[k] = d0[k] + s2[f] / s2[factor_of[k]];
        if (keep) var_draws.push_back(s2);
    }

    const double Nd = static_cast<double>(kept);
    _effect_df = Nd;
    _joint_cov.clear();
    for (std::size_t b = 0; b < _joint_range.size(); ++b) {
        const std::size_t q = draw_sum[b].size();
        dmat cov(q, dvec(q, 0.0));
        for (std::size_t a = 0; a < q; ++a)
            for (std::size_t c = a; c < q; ++c)
                cov[a][c] = cov[c][a] = draw_prod[b][a][c] / Nd - draw_sum[b][a] / Nd * (draw_sum[b][c] / Nd);
        _joint_cov.push_back(std::move(cov));
    }
    _var_se.assign(f + 1, 0.0);
    _var_p.assign(f + 1, 0.0);
    if (resample) {
        for (int c = 0; c <= f; ++c) {
            double mean = 0.0;
            for (const dvec& d : var_draws) mean += d[c];
            mean /= Nd;
            double ss = 0.0;
            for (const dvec& d : var_draws) ss += (d[c] - mean) * (d[c] - mean);
            const double se = std::sqrt(ss / Nd);
            const EffectTest t = test_effect(mean, se, std::fabs(mean), Nd - 1.0);
            _var[c] = mean;
            _var_se[c] = t.se;
            _var_p[c] = t.p;
        }
    }

    // Every unknown: the mean of its kept conditional means; its standard error the
    // square root of its marginal posterior variance by the law of total variance, the
    // mean of the kept conditional variances plus the variance of the kept conditional
    // means; t test with N df.
    auto sample_test = [&](int k) {
        const double shift = sum_mu[k] / Nd;
        const double est = start[k] + shift;
        const double spread = std::max(0.0, sum_mu2[k] / Nd - shift * shift);
        const double se = std::sqrt(sum_v[k] / Nd + spread);
        const double tested = k < _p ? trait_origin(k, est) : est;
        return std::make_pair(est, test_effect(tested, se, std::fabs(tested), Nd));
    };
    _b_se.assign(_p, 0.0);
    _b_t.assign(_p, 0.0);
    _b_p.assign(_p, 1.0);
    for (int j = 0; j < _p; ++j) {
        const auto [est, t] = sample_test(j);
        _b[j] = est;
        _b_se[j] = t.se;
        _b_t[j] = t.t;
        _b_p[j] = t.p;
    }
    _e_se.assign(f, dvec());
    _e_p.assign(f, dvec());
    for (int u = 0, k = _p; u < f; ++u) {
        _e_se[u].assign(_q[u], 0.0);
        _e_p[u].assign(_q[u], 1.0);
        for (int l = 0; l < _q[u]; ++l, ++k) {
            const auto [est, t] = sample_test(k);
            _e[u][l] = est;
            _e_se[u][l] = t.se;
            _e_p[u][l] = t.p;
        }
    }
}
