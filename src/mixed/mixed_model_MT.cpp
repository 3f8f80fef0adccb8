/*
 * Turns the column-by-column results of a test into tables per effect group, merges significant
 * groups whose estimates do not differ and numbers what is left. After the test proper,
 * merge_groups calls build_tables to copy and scale the estimates, merge_effect to edit the group
 * lists in place, and number_groups to write the serial tables that EffGrpSN hands out. Group
 * lists, founder number and design counts must be set before the test, because they decide which
 * column or factor belongs to which effect.
 */
#include "mixed/mixed_model_MT.h"
#include "base/Error.h"
#include "numeric/StatFunc.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace {

// A group whose first entry is -1 was merged into another; an empty one names nothing.
bool removed(const ivec& g) { return g.empty() || g.front() == -1; }

// The entries of a group before its first -1.
ivec members(const ivec& g) { return ivec(g.begin(), std::find(g.begin(), g.end(), -1)); }

const char* const kDesignMismatch = "The design does not match the effect groups! mixed_model_MT::build_tables";

}  // namespace

// build_tables compares both counts with 1: any other value means that the random form has a
// leading factor for it, and for environments also interaction factors.
void mixed_model_MT::set_design_counts(int blocks, int environments) {
    _blk_cnt = blocks;
    _env_cnt = environments;
}

void mixed_model_MT::set_founder_num(int founders) {
    if (founders < 1) throw kels::Error("Illegal founder number! mixed_model_MT::set_founder_num");
    _founder_num = founders;
    if (_dom.given) push_back_HomoEffects(_dom.grps, _dom.num, 1);  // the pair table follows F
}

mixed_model_MT::EffectGroups& mixed_model_MT::of_type(int type, const char* message) {
    switch (type) {
    case 0: return _qtl;
    case 1: return _dom;
    case 2: return _epi;
    default: throw kels::Error(message);
    }
}

// Replaces the whole record of the type, tables included, so the readers refuse until the next
// test. Type 1 also rebuilds the founder-pair table, which is empty as long as the founder number
// is not positive.
void mixed_model_MT::push_back_HomoEffects(const std::vector<imat>& groups, int count, int type) {
    EffectGroups& g = of_type(type, "Illegal SN of fixed effects! mixed_model_MT::push_back_HomoEffects");
    if (count < 0 || static_cast<std::size_t>(count) > groups.size())
        throw kels::Error("The effect count exceeds the group lists! mixed_model_MT::push_back_HomoEffects");
    // The copy is taken before g is reset because set_founder_num passes _dom.grps itself, which
    // the reset would empty.
    const std::vector<imat> kept(groups.begin(), groups.begin() + count);
    g = EffectGroups{};
    g.grps = kept;
    g.num = count;
    g.sn.assign(static_cast<std::size_t>(count), ivec());
    g.given = true;
    if (type == 1) {
        const int F = _founder_num;
        _pair_idx.assign(static_cast<std::size_t>(std::max(F, 0)), ivec(static_cast<std::size_t>(std::max(F, 0)), 0));
        // j counts the pairs with k < l in row order. With F = 3, (0,1) gets 3, (0,2) gets 4 and
        // (1,2) gets 5, while the diagonal keeps 0, 1 and 2.
        for (int k = 0, j = 0; k < F; ++k) {
            _pair_idx[k][k] = k;
            for (int l = k + 1; l < F; ++l, ++j) _pair_idx[k][l] = _pair_idx[l][k] = F + j;
        }
    }
    // The constraint follows the groups: a stale one is rebuilt when next needed.
    _con_rows.clear();
    // An empty matrix cannot have _p rows, so the size check in gls triggers the rebuild.
    _con_mat.clear();
}

// Each row holds the group sizes of one effect in that effect's columns and zero elsewhere. A QTL
// with groups {0,1} and {2} in columns 1 and 2 gives the row 0, 2, 1, which adds 4 and 1 to the
// diagonal of K and 2 to the two cells that link them.
void mixed_model_MT::build_constraint() {
    const std::size_t p = static_cast<std::size_t>(_p);
    _con_rows.assign(static_cast<std::size_t>(_qtl.num + _epi.num), dvec(p, 0.0));
    std::size_t c = 1;  // column 0 is the intercept
    // Each group counts once per founder (cell) it holds; a group of fewer than two
    // entries once.
    auto constrain = [&](dvec& row, const imat& groups) {
        for (const ivec& g : groups) {
            if (c >= p)
                throw kels::Error("The fixed columns do not match the effect groups! mixed_model_MT::build_constraint");
            row[c++] = static_cast<double>(std::max<std::size_t>(members(g).size(), 1));
        }
    };
    for (int r = 0; r < _qtl.num; ++r) constrain(_con_rows[r], _qtl.grps[r]);
    if (_dom.given)
        for (const imat& groups : _dom.grps) c += groups.size();  // no constraint on dominance
    for (int s = 0; s < _epi.num; ++s) constrain(_con_rows[_qtl.num + s], _epi.grps[s]);
    _con_mat.assign(p, dvec(p, 0.0));
    for (std::size_t g = 0; g < p; ++g)
        for (std::size_t h = 0; h <= g; ++h) {
            double s = 0.0;
            for (const dvec& row : _con_rows) s += row[g] * row[h];
            _con_mat[g][h] = _con_mat[h][g] = s;
        }
}

void mixed_model_MT::gls(bool se) {
    if (!fixed_form()) {
        mixed_model::gls(se);
        return;
    }
    if (_con_mat.size() != static_cast<std::size_t>(_p)) build_constraint();
    gls_with(se, &_con_mat);
}

void mixed_model_MT::gibbs_test(bool resample, int N) {
    if (fixed_form()) build_constraint();
    run_gibbs(resample, N, fixed_form() ? &_con_mat : nullptr, false);
    merge_groups(_effect_df);
}

void mixed_model_MT::jackknife(bool /*predict_random*/, int group_size) {
    mixed_model::jackknife(true, group_size);
    merge_groups(_effect_df);
}

// Ranges are half open and count unknowns with the p fixed columns first, then the levels of each
// factor. With p = 1 and factors of 3 and 5 levels they are [1,4) and [4,9). A factor above
// kJointLevels gets no range, but first still moves past it.
std::vector<std::pair<int, int>> mixed_model_MT::joint_blocks() const {
    std::vector<std::pair<int, int>> blocks;
    if (fixed_form()) blocks.emplace_back(1, _p);
    for (int u = 0, first = _p; u < _nf; first += _q[u], ++u)
        if (_q[u] <= kJointLevels) blocks.emplace_back(first, first + _q[u]);
    return blocks;
}

const dmat* mixed_model_MT::joint_cov_from(int first) const {
    for (std::size_t b = 0; b < _joint_range.size() && b < _joint_cov.size(); ++b)
        if (_joint_range[b].first == first) return &_joint_cov[b];
    return nullptr;
}

void mixed_model_MT::table_from_factor(EffectGroups& g, int r, int factor, bool divide, bool interaction) {
    if (factor < 0 || factor >= _nf || _e.size() <= static_cast<std::size_t>(factor) ||
        _e_se.size() <= static_cast<std::size_t>(factor) || _e_p.size() <= static_cast<std::size_t>(factor))
        throw kels::Error(kDesignMismatch);
    // These are copies, because the division below must leave the model's own predictions
    // unscaled.
    dvec est = _e[factor], se = _e_se[factor];
    // The joint covariance of the factor's levels, when the last test kept it.
    const dmat* joint = !_joint_range.empty() && static_cast<std::size_t>(factor) + 1 < _q.size()
                            ? joint_cov_from(_p + first_column(factor))
                            : nullptr;
    // An empty covariance makes merge_effect fall back to the two standard errors.
    dmat cov = joint && joint->size() == est.size() ? *joint : dmat();
    const imat& groups = g.grps[r];
    if (divide && !groups.empty()) {
        // One column per group (and environment, environment outer): entry i is group i mod G.
        const auto size = [&](std::size_t i) {
            return static_cast<double>(std::max<std::size_t>(members(groups[i % groups.size()]).size(), 1));
        };
        // For a group of two founders, an estimate of 4 with standard error 1 becomes 2 with 0.5,
        // and its variance is divided by 4. The ratio of estimate to standard error stays the
        // same, so the P-values are copied unscaled.
        for (std::size_t i = 0; i < est.size(); ++i) {
            est[i] /= size(i);
            se[i] /= size(i);
            for (std::size_t j = 0; j < cov.size(); ++j) cov[i][j] /= size(i) * size(j);
        }
    }
    // Kept for main effects only, since merging does not compare interactions.
    if (!interaction) g.cov[r] = std::move(cov);
    (interaction ? g.ge : g.eff)[r] = std::move(est);
    (interaction ? g.ge_se : g.se)[r] = std::move(se);
    (interaction ? g.ge_p : g.p)[r] = _e_p[factor];
}

void mixed_model_MT::build_tables() {
    const bool env = _env_cnt != 1;
    for (EffectGroups* g : {&_qtl, &_dom, &_epi}) {
        const std::size_t q = static_cast<std::size_t>(g->given || g == &_qtl ? g->num : 0);
        // Each table gets one entry per effect even where nothing fills it, so with one
        // environment RandEffect returns empty vectors instead of throwing.
        for (dmat* t : {&g->eff, &g->se, &g->p, &g->ge, &g->ge_se, &g->ge_p}) t->assign(q, dvec());
        g->cov.assign(q, dmat());
    }
    // The effects in table order: founder effects, dominance effects, epistatic effects;
    // founder and epistatic estimates per founder (cell) of their group.
    struct Part {
        EffectGroups* g;
        bool divide;
    };
    std::vector<Part> parts{{&_qtl, true}};
    if (_dom.given) parts.push_back({&_dom, false});
    if (_epi.given) parts.push_back({&_epi, true});

    if (!fixed_form()) {
        // a is the number of factors before the first effect. With blocks and environments a = 2
        // and step = 2: effect 0 has main factor 2 and interaction factor 3, effect 1 has 4 and 5,
        // and the second pass starts at 3.
        const int a = (_blk_cnt != 1) + (_env_cnt != 1);
        const int step = env ? 2 : 1;
        for (int pass = 0; pass < (env ? 2 : 1); ++pass) {
            int factor = a + pass;
            for (const Part& part : parts)
                for (int r = 0; r < part.g->num; ++r, factor += step)
                    table_from_factor(*part.g, r, factor, part.divide, pass == 1);
        }
        return;
    }
    int w = 1;
    const dmat* joint = joint_cov_from(1);
    for (const Part& part : parts)
        for (int r = 0; r < part.g->num; ++r) {
            const int first = w;
            for (std::size_t j = 0; j < part.g->grps[r].size(); ++j, ++w) {
                if (w >= _p || _b_se.size() != static_cast<std::size_t>(_p)) throw kels::Error(kDesignMismatch);
                part.g->eff[r].push_back(_b[w]);
                part.g->se[r].push_back(_b_se[w]);
                part.g->p[r].push_back(_b_p[w]);
            }
            // The joint matrix starts at column 1, so it has p - 1 rows and column a is its row a
            // - 1. Without it the effect's covariance stays empty.
            if (!joint || joint->size() != static_cast<std::size_t>(_p - 1)) continue;
            dmat& cov = part.g->cov[r];
            cov.assign(static_cast<std::size_t>(w - first), dvec(static_cast<std::size_t>(w - first), 0.0));
            for (int a = first; a < w; ++a)
                for (int c = first; c < w; ++c) cov[a - first][c - first] = (*joint)[a - 1][c - 1];
        }
    if (!env) return;
    int first = 1;  // factor 0 is the model's own; one interaction factor per effect follows
    for (const Part& part : parts) {
        // No main factors lie between these: two QTL and one dominance effect use factors 1, 2 and
        // 3.
        for (int r = 0; r < part.g->num; ++r) table_from_factor(*part.g, r, first + r, part.divide, true);
        first += part.g->num;
    }
}

double mixed_model_MT::group_difference_p(double est_k, double se_k, double est_m, double se_m, double df) {
    const double E = se_k * se_k, G = se_m * se_m;
    const double diff = est_k - est_m;
    const double s = std::sqrt(E + G);
    // Vanishing standard errors say nothing about a difference (as for a single effect).
    if (s < DBL_EPSILON) return 1.0;
    // Equal standard errors give 2 df, and one zero standard error gives df. The fallback keeps a
    // zero denominator out of the division.
    const double welch_df = E * E + G * G > 0.0 ? df * (E + G) * (E + G) / (E * E + G * G) : df;
    return StatFunc::tprob(welch_df, diff / s);
}

double mixed_model_MT::joint_difference_p(double est_k, double est_m, double var_diff, double df) {
    // The negated comparison also catches NaN and a variance that rounding has pushed below zero.
    // The result 1 counts as no difference, which lets merge_effect join the groups.
    if (!(var_diff > 0.0) || std::sqrt(var_diff) < DBL_EPSILON) return 1.0;
    return StatFunc::tprob(df, (est_k - est_m) / std::sqrt(var_diff));
}

// u and v are the first founders of two groups about to be joined. Dominance groups are looked up
// by their first class, which stays in place because joins append. With F = 3, u = 0 and v = 1,
// the step h = 2 joins the group headed by class 5 to the one headed by 4, and the group headed by
// 3, the pair (0,1), is removed.
void mixed_model_MT::follow_dominance(int q, int u, int v) {
    const int F = _founder_num;
    if (u < 0 || u >= F || v < 0 || v >= F || _pair_idx.size() != static_cast<std::size_t>(F))
        throw kels::Error("An effect group names a founder outside the cross! mixed_model_MT::merge_groups");
    imat& groups = _dom.grps[q];
    auto headed_by = [&](int cls) -> ivec* {
        for (ivec& g : groups)
            if (!removed(g) && g.front() == cls) return &g;
        return nullptr;
    };
    // The dominance groups of the pairs with v join those of the same pairs with u.
    for (int h = 0; h < F; ++h) {
        if (h == v) continue;
        ivec* with_u = headed_by(_pair_idx[h][u]);
        if (!with_u) continue;
        ivec* with_v = headed_by(_pair_idx[h][v]);
        if (!with_v || with_v == with_u) continue;
        ivec joined = members(*with_u);
        const ivec added = members(*with_v);
        joined.insert(joined.end(), added.begin(), added.end());
        *with_u = std::move(joined);
        with_v->front() = -1;
    }
    if (ivec* uv = headed_by(_pair_idx[u][v])) uv->front() = -1;
}

// One greedy pass: group k absorbs each later group that is significant, as k must be, and whose
// estimate does not differ from k's. Groups absorbed by k are not compared with one another, so
// the list order can affect the outcome.
void mixed_model_MT::merge_effect(EffectGroups& g, int q, double df, bool with_dominance) {
    imat& groups = g.grps[q];
    const dvec &est = g.eff[q], &se = g.se[q], &p = g.p[q];
    if (est.size() < groups.size()) throw kels::Error(kDesignMismatch);
    const double SL = _merge_level;
    for (std::size_t k = 0; k + 1 < groups.size(); ++k) {
        // The negated test also passes over a group whose P-value is NaN.
        if (removed(groups[k]) || !(p[k] <= SL)) continue;
        for (std::size_t m = k + 1; m < groups.size(); ++m) {
            if (removed(groups[m]) || !(p[m] <= SL)) continue;
            // The estimates as tested: a merge does not recompute them. With the joint
            // covariance of the Gibbs draws the difference is tested on its own variance:
            // the estimates of one effect move together (with the intercept), so their
            // standard errors alone would overstate it.
            const dmat& cov = g.cov[q];
            const double P = cov.size() == est.size()
                                 ? joint_difference_p(est[k], est[m], cov[k][k] + cov[m][m] - 2.0 * cov[k][m], df)
                                 : group_difference_p(est[k], se[k], est[m], se[m], df);
            if (!(P > SL)) continue;
            // Must run before the join: it needs the first founder of group m, which the last step
            // overwrites with -1.
            if (with_dominance) follow_dominance(q, groups[k].front(), groups[m].front());
            ivec joined = members(groups[k]);
            const ivec added = members(groups[m]);
            joined.insert(joined.end(), added.begin(), added.end());
            groups[k] = std::move(joined);
            groups[m].front() = -1;
        }
    }
}

// Writes the number of its group for each index. With F = 3, dominance groups {3,5} and {4} give
// 1, 2, 1, and an index in no remaining group keeps the value none. Removed groups use up no
// number, and an index listed twice takes the later group.
void mixed_model_MT::number_groups(EffectGroups& g, int entries, int none, int lowest) {
    for (int r = 0; r < g.num; ++r) {
        ivec sn(static_cast<std::size_t>(std::max(entries, 0)), none);
        int number = 0;
        for (const ivec& group : g.grps[r]) {
            if (removed(group)) continue;
            ++number;  // the groups that remain, numbered in list order
            for (int c : members(group)) {
                const int i = c - lowest;
                if (i < 0 || i >= entries)
                    throw kels::Error("An effect group names an index outside the cross! mixed_model_MT::merge_groups");
                sn[static_cast<std::size_t>(i)] = number;
            }
        }
        g.sn[r] = std::move(sn);
    }
}

// The order matters: the tables supply the estimates that merging compares, and dominance groups
// are numbered after the QTL merges, since those can edit them. The tables are not shortened. If
// the second of three groups joins the first, FixedEffect still returns three entries, while the
// serial number of the last group is 2.
void mixed_model_MT::merge_groups(double df) {
    const int F = _founder_num;
    if (F < 1 && (_qtl.num > 0 || _dom.num > 0 || _epi.num > 0))
        throw kels::Error("The founder number is not set! mixed_model_MT::merge_groups");
    build_tables();
    for (int q = 0; q < _qtl.num; ++q) merge_effect(_qtl, q, df, _dom.given && q < _dom.num);
    number_groups(_qtl, F, 0, 0);
    if (_dom.given) number_groups(_dom, F * (F - 1) / 2, -1, F);
    if (_epi.given) {
        for (int s = 0; s < _epi.num; ++s) merge_effect(_epi, s, df, false);
        number_groups(_epi, F * F, 0, 0);
    }
}

namespace {

// The effect of a type that FixedEffect and RandEffect may read: q below the count of
// its type (type 1 also below the founder-effect count).
bool in_range(int q, int type, int q0, int q1, int q2) {
    if (q < 0) return false;
    switch (type) {
    case 0: return q < q0;
    case 1: return q < q0 && q < q1;
    default: return q < q2;
    }
}

}  // namespace

void mixed_model_MT::read_tables(dvec& est, dvec& se, dvec& p, int q, int type, bool interaction,
                                 const char* illegal, const char* exceed, const char* missing) {
    // Resolving the type first means that in_range sees only 0, 1 or 2, so its default branch
    // stands for type 2.
    const EffectGroups& g = of_type(type, illegal);
    if (!in_range(q, type, _qtl.num, _dom.num, _epi.num)) throw kels::Error(exceed);
    const dmat& e = interaction ? g.ge : g.eff;
    if (e.size() != static_cast<std::size_t>(g.num)) throw kels::Error(missing);
    est = e[q];
    se = (interaction ? g.ge_se : g.se)[q];
    p = (interaction ? g.ge_p : g.p)[q];
}

void mixed_model_MT::FixedEffect(dvec& est, dvec& se, dvec& p, int q, int type) {
    read_tables(est, se, p, q, type, false, "Illegal SN of fixed effects! mixed_model_MT::FixedEffect",
                "\"QTL\" exceed the size of total QTL number! mixed_model_MT::FixedEffect",
                "No effect tables, run a test first! mixed_model_MT::FixedEffect");
}

void mixed_model_MT::RandEffect(dvec& est, dvec& se, dvec& p, int q, int type) {
    read_tables(est, se, p, q, type, true, "Illegal SN of random effects! mixed_model_MT::RandEffect",
                "\"QTL\" exceed the size of total QTL number! mixed_model_MT::RandEffect",
                "No effect tables, run a test first! mixed_model_MT::RandEffect");
}

void mixed_model_MT::EffGrpSN(ivec& out, int q, int type) {
    const EffectGroups& g = of_type(type, "Illegal SN of effect groups! mixed_model_MT::EffGrpSN");
    static const char* const kRange[] = {
        "\"QTL\" exceed the size of total QTL number! mixed_model_MT::EffGrpSN case 0",
        "\"QTL\" exceed the size of total QTL number! mixed_model_MT::EffGrpSN case 1",
        "\"Epistatic QTL\" exceed the size of total epistatic QTL number! mixed_model_MT::EffGrpSN case 2"};
    // of_type has refused other types by now, so type can index kRange.
    if (q < 0 || q >= g.num) throw kels::Error(kRange[type]);
    if (g.sn[q].empty()) throw kels::Error("No effect tables, run a test first! mixed_model_MT::EffGrpSN");
    out = g.sn[q];
}
