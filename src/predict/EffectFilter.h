#pragma once
// The prediction's own effect filter: effects too unlikely or too small to matter are
// set to 0 in place before genotypes are predicted or individuals valued. Nothing is
// removed, so a dropped effect keeps its place in its list.

#include "cfg/RunSettings.h"
#include "data/InputFlags.h"
#include "numeric/MatFunc.h"

struct PredictionFilter {
    double max_p = 0.05;           // an effect whose P-value is above this is dropped
    double min_var_ratio = 0.001;  // ... or whose square / V(P) is below this
    bool var_ratio_test = true;

    // The filter of a run: the phenotype file's "_PREDICTION" thresholds, or the
    // settings' "_SL_effect" alone in the CPU-only build.
    static PredictionFilter FromSettings(const RunSettings& settings, const InputFlags& flags);
    // The filter of the significance level alone: drops the effects whose P-value is
    // above max_p, whatever their size.
    static PredictionFilter Level(double max_p);

    // A P-value equal to max_p, or a share equal to min_var_ratio, keeps the effect.
    // An effect or a P-value that is not a number is dropped. With V(P) = 0 the share
    // test drops nothing.
    bool Keeps(double effect, double p, double var_P) const;

    // effects[k] := 0 unless Keeps(effects[k], p[k], var_P); a missing P-value drops.
    void Apply(dvec& effects, const dvec& p, double var_P) const;
    // The same for every environment's value of every entry: effects[k][e] with p[k][e].
    void ApplyEnv(dmat& effects, const dmat& p, double var_P) const;
};
