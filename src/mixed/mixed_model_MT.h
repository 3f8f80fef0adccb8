#pragma once
// The mixed model of a multi-way cross (more than two founder lines). A QTL's effects
// are founder effects: the QTL gives one design column per group of founders it cannot
// tell apart, a dominance term one column per group of founder pairs, an epistatic term
// one column per group of founder-by-founder cells. The model records these effect
// groups, so that after its test it reports every effect group by group (estimate,
// standard error, P-value, and the same for the effect's interaction with environments),
// merges the significant founder groups of an effect whose estimates do not differ, and
// numbers the groups that remain.
//
// Two forms, told apart by the number of fixed columns p:
// - random-QTL form (p = 1, the intercept): every effect is a random factor with one
//   column per group, pushed in this order: the block factor (more than one block), the
//   environment factor (more than one environment), then for each founder effect, each
//   dominance effect and each epistatic effect its main factor, followed by its
//   interaction factor with environments when there are several environments;
// - fixed-QTL form (p > 1): the groups' columns are fixed columns after the intercept
//   (founder effects, dominance effects, epistatic effects, each effect's groups in
//   order), with the founder effects of every QTL (and the cells of every epistatic
//   effect) constrained to sum to zero; factor 0 and then one interaction factor per
//   effect are random.
//
// Effect types: 0 founder groups of a QTL (founders 0 .. F-1), 1 dominance groups of a
// QTL (founder-pair classes F .. F + F(F-1)/2 - 1, pairs (0,1), (0,2), ..., (F-2,F-1)),
// 2 epistatic groups of a QTL pair (cells 0 .. F*F - 1). Effect q of type 1 belongs to the
// QTL of effect q of type 0. A group list ends at its first -1: merging removes a group
// by setting its first entry to -1.
//
// Both tests fill the group tables: the Gibbs test, and the jackknife, which then predicts
// and tests the random effects whatever the caller asked (the tables are made of them).
// output_b and output_e count positions from the end as in mixed_model.

#include "mixed/mixed_model.h"

#include <vector>

class mixed_model_MT : public mixed_model {
public:
    mixed_model_MT() = default;
    ~mixed_model_MT() override = default;

    void set_design_counts(int blocks, int environments) override;
    void set_founder_num(int founders) override;
    // The groups of count effects of one type (0, 1 or 2); replaces that type's earlier list.
    void push_back_HomoEffects(const std::vector<imat>& groups, int count, int type) override;
    // The level at which groups count as significant and as different ("_SL_QTL").
    void set_merge_level(double level) { _merge_level = level; }

    void gibbs_test(bool resample, int N) override;
    void jackknife(bool predict_random, int group_size) override;

    // Per group of effect q of a type: estimates, standard errors and P-values of the main
    // effect (FixedEffect) and of its interaction with environments (RandEffect, empty
    // with one environment).
    void FixedEffect(dvec& est, dvec& se, dvec& p, int q, int type) override;
    void RandEffect(dvec& est, dvec& se, dvec& p, int q, int type) override;
    // The serial table of effect q: the 1-based number of the group of every founder
    // (type 0, 0 when in none), founder pair (type 1, -1 when in none) or cell (type 2).
    void EffGrpSN(ivec& out, int q, int type) override;

    // Two-sided P-value of the difference of two group estimates whose standard errors
    // come from tests with df degrees of freedom: t = (est_k - est_m) / sqrt(se_k^2 + se_m^2),
    // Student's t with the Welch-Satterthwaite degrees of freedom
    // df (se_k^2 + se_m^2)^2 / (se_k^4 + se_m^4); 1 when both standard errors vanish.
    static double group_difference_p(double est_k, double se_k, double est_m, double se_m, double df);
    // The same test when the variance of the difference is known (from the joint posterior
    // of the two estimates, which move together with the intercept): t = (est_k - est_m) /
    // sqrt(var_diff) with df degrees of freedom; 1 when var_diff vanishes.
    static double joint_difference_p(double est_k, double est_m, double var_diff, double df);

    // Class index of the founder pair (k, l) (k for k = l), F x F.
    const imat& pair_idx() const { return _pair_idx; }

protected:
    void gls(bool se) override;

    // The group lists and tables of one effect type.
    struct EffectGroups {
        std::vector<imat> grps;      // per effect: its groups
        imat sn;                     // per effect: serial table
        dmat eff, se, p;             // per effect: per group, main effect
        std::vector<dmat> cov;       // per effect: covariance of its groups' main effects (empty when unknown)
        dmat ge, ge_se, ge_p;        // per effect: interaction with environments
        int num = 0;                 // effects of this type
        bool given = false;          // groups were given
    };

    bool fixed_form() const { return _p > 1; }
    // The Gibbs test keeps the joint covariance of the founder-effect columns (fixed
    // columns after the intercept; every random factor of at most kJointLevels levels).
    std::vector<std::pair<int, int>> joint_blocks() const override;
    static constexpr int kJointLevels = 64;
    // The kept covariance of the range that starts at unknown first, or none.
    const dmat* joint_cov_from(int first) const;
    // Constraint rows A (one per founder effect and per epistatic effect) and K = A'A.
    void build_constraint();
    // Fills the group tables from the estimates of the last test.
    void build_tables();
    // build_tables, merging of founder groups and epistatic groups, serial tables; df: the
    // degrees of freedom of the last test's effect tests.
    void merge_groups(double df);

    EffectGroups _qtl, _dom, _epi;
    dmat _con_rows;      // A: q0 + q2 rows of p values
    dmat _con_mat;       // K = A'A, p x p
    imat _pair_idx;
    int _blk_cnt = 1;
    int _env_cnt = 1;
    double _merge_level = 0.05;

private:
    EffectGroups& of_type(int type, const char* message);
    // Entry r of g's main (or interaction) tables from the predictions of a random factor,
    // estimates and standard errors divided by their group's size when divide is set.
    void table_from_factor(EffectGroups& g, int r, int factor, bool divide, bool interaction);
    void merge_effect(EffectGroups& g, int q, double df, bool follow_dominance);
    void follow_dominance(int q, int u, int v);
    void number_groups(EffectGroups& g, int entries, int none, int lowest);
    // The main (or interaction) tables of effect q of a type, with the readers' messages.
    void read_tables(dvec& est, dvec& se, dvec& p, int q, int type, bool interaction, const char* illegal,
                     const char* exceed, const char* missing);
};
