#pragma once
// The run sequence every engine goes through, SNP and marker-interval alike: the
// traits' designs (a data set none of whose traits can be mapped is refused there), the
// search, the effect estimation, and the predictions and individual genotypic values
// when they are asked for, with the console lines between them. Each step is the engine's own operation, so an engine changes its run by
// overriding steps, never by writing the sequence again. A step that fails in the
// numerical layers says first what failed with the data (explained_step); the effect
// estimation explains its failures trait by trait itself.

#include "cfg/RunSettings.h"
#include "report/Progress.h"
#include "scan/ExplainedStep.h"
#include "scan/TraitDesign.h"

namespace scan {

struct RunRequest {
    int permutations = 0;      // of the critical values; 0: the false-discovery-rate rule
    int precision = 4;         // decimals of the per-trait texts
    bool superior = false;     // predict superior genotypes
    bool individuals = false;  // estimate individual genotypic values

    // The request of a run's settings; the individuals' values are estimated when the
    // input asks for them (individuals_asked) or the residuals are reported.
    static RunRequest Of(const RunSettings& s, bool individuals_asked) {
        return {s.permutations, s.precision, s.superior_prediction, individuals_asked || s.out_residuals};
    }
};

template <class Engine>
void RunSequence(Engine& engine, const RunRequest& run) {
    const auto console = report::Progress;
    explained_step("The traits could not be set up for the analysis", [&] { engine.InitTraits(run.permutations); });
    TraitDesign::RequireMapped(engine._design);
    explained_step("The genome scan could not be completed", [&] { engine.Search(); });
    console("Now perform genetic effect estimation ......");
    engine.EstimateEffects(run.precision);
    if (run.superior) {
        console("Predicting superior genotypes by QTL efffects!");
        explained_step("The superior genotypes could not be predicted", [&] { engine.PredictSuperior(); });
    }
    if (run.individuals) {
        console("Estimating individual genotypes by QTL effects!");
        explained_step("The genotypic values of the individuals could not be estimated",
                       [&] { engine.EstimateIndividuals(); });
    }
    console("Computation complete, have fun!");
}

}  // namespace scan
