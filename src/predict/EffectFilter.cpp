/*
 * Builds the thresholds for a run and zeroes the effects that fail them. Both Apply forms come
 * down to Keeps, so one rule decides for single values and for lists per environment.
 */
#include "predict/EffectFilter.h"

#include "base/BuildFamily.h"

#include <cmath>

PredictionFilter PredictionFilter::Level(double max_p) {
    PredictionFilter f;
    f.max_p = max_p;
    f.var_ratio_test = false;
    return f;
}

PredictionFilter PredictionFilter::FromSettings(const RunSettings& settings, const InputFlags& flags) {
    if constexpr (!kFamily.prediction_options) {
        (void)flags;  // without the prediction options the build predicts with "_SL_effect" alone
        return Level(settings.SL_effect);
    }
    (void)settings;
    PredictionFilter f;
    f.max_p = flags.pred_p_value;
    f.min_var_ratio = flags.pred_var_ratio;
    return f;
}

bool PredictionFilter::Keeps(double effect, double p, double var_P) const {
    // NaN needs its own test: p > max_p is false for it and would keep the effect.
    if (std::isnan(p) || std::isnan(effect) || p > max_p) return false;
    // With V(P) = 20 and a minimum of 0.001, an effect of 0.1 has share 0.0005 and is dropped; 0.2
    // has 0.002 and stays.
    if (var_ratio_test && var_P != 0.0 && effect * effect / var_P < min_var_ratio) return false;
    return true;
}

void PredictionFilter::Apply(dvec& effects, const dvec& p, double var_P) const {
    for (std::size_t k = 0; k < effects.size(); ++k)
        if (!Keeps(effects[k], k < p.size() ? p[k] : NAN, var_P)) effects[k] = 0.0;
}

void PredictionFilter::ApplyEnv(dmat& effects, const dmat& p, double var_P) const {
    // Stands in for a missing row of P-values, so that entry's effects all become 0.
    static const dvec none;
    for (std::size_t k = 0; k < effects.size(); ++k) Apply(effects[k], k < p.size() ? p[k] : none, var_P);
}
