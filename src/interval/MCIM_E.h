#pragma once
// The marker-interval engine with QTL-by-environment terms, for data sets of two or
// more environments. Every QTL has a general effect, fitted as a fixed effect, and one
// interaction effect per environment, predicted as one random factor (the QTL's code
// column times each environment column of its trait).
//
// The scan tests a position's code column times each of the trait's environment
// columns (the products span the general effect too). The estimation writes the
// general effect and its environment effects into the "_1D_effect" table ("A", then
// "AE1" .. "AEe"), the heritability block adds h^2(ae) in total and per environment,
// and the superior lines, the individuals' values and the residuals are given per
// environment too, each from the general effects plus that environment's effects.
//
// A trait observed in only some of the environments has environment terms there only:
// the slots of the environments without observation hold effect 0 with P-value 1, so
// they print "---", weigh nothing and predict with the general effects; the report says
// which environments they are.
//
// The terms with environments are the model's declared terms (the fixed QTL terms,
// additive here, and a pair engine's pair terms): the core's estimation gives each
// term's column its environment factor (EnvironmentFactors), so the engine with
// dominance and environments adds the dominance term and reuses every step.

#include <array>
#include <memory>
#include <ostream>
#include <vector>

#include "interval/MCIM.h"

class MCIM_E : public virtual MCIM {
public:
    MCIM_E(const data& pData, const RunSettings& settings, std::unique_ptr<mk_slct> slct);
    ~MCIM_E() override;

    // Each term's code column times every environment column of the trait, term by term.
    void QtlCoeff(int t, int interval, double pos, dmat& out) const override;
    // The general prediction, then the parental and superior lines of every environment.
    void PredictSuperior() override;
    // The general values, then every observation valued with its environment's effects.
    void EstimateIndividuals() override;
    // Residuals against each observation's own environment's fitted value.
    std::ostream& OutResiduals(std::ostream& os, int precision) override;

    // ---- The interaction tables the predictions read ----
    // Gives every interaction table a model does not fit (de, aae, ade, dae, dde) one
    // empty list per trait.
    virtual void ArrangeGE();
    // Zeroes every interaction effect whose P-value is above "_SL_effect".
    virtual void DropInsignificantGE();

    // out = G with environment k's interaction effects added (G[t][j] + GE[t][j][k]); a
    // trait without interaction effects keeps its general ones.
    void SumEnvEffects(int k, const dmat& G, const std::vector<dmat>& GE, dmat& out) const;
    // out[t][i] = values[t][lists[t][i]]: the values of the listed observations.
    void RearrangeEnv(const dmat& values, const imat& lists, dmat& out) const;

protected:
    // Every term's column enters with its environment factor.
    bool EnvironmentFactors() const override;
    // The heritability columns of every term by environment: h^2(ae) (the total over
    // environments) and h^2(ae<k>), and with dominance the same for de.
    void OutHeritHeadByEnv(std::ostream& os, const std::vector<TermTables>& terms, int width) override;
    void OutHeritCellsByEnv(std::ostream& os, const std::vector<TermTables>& terms, int t, int j,
                            int width) override;
    // Sizes the per-environment prediction tables (with the hybrids' too).
    void SizeEnvironmentPrediction(bool hybrids);
    // The superior lines of environment k from its general-plus-interaction effects.
    void PredictEnvironmentLines(int k);

    // Trait t's effects in environment k (general plus that environment's interactions).
    TraitEffects EnvEffectsOf(int t, int k) const;
};
