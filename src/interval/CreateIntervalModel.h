#pragma once
// Chooses and makes the marker-interval engine, with its cofactor selector, that fits a
// loaded data set: the heterosis request, trait groups, the population type (additive
// or dominance model), environments, founder lines, and the epistasis, high-order
// epistasis and 2D-scan options with the data file's triplet and 3D-scan requests. The
// caller owns the engine; the engine owns its selector and reads the data set, which
// must outlive it.
//
// The choice (ChooseIntervalModel) is a function of those inputs alone; making the
// engine is one look-up of the chosen engine and selector among those built.

#include <memory>
#include <string>

#include "interval/MCIM.h"

class data;
struct RunSettings;

// What the choice reads: the data set's kind and the options.
struct IntervalModelInputs {
    int pop_code = 0;        // data::Pop_code
    int env_num = 1;         // data::Env_num
    int founder_num = 2;     // data::Founder_num
    bool trait_groups = false;   // data::Is_multi_trait
    bool heterosis_qtl = false;  // data::Has_HetQTL ("_HeterosisQTL yes")
    bool epistasis = false;      // "_map_epistasis"
    bool high_order = false;     // "_map_high_order_epistasis"
    bool scan_2D = false;        // "_2D_scan"
    bool triplets = false;       // the data file's triplet request
    bool scan_3D = false;        // the data file's three-dimensional scan request

    // The inputs of a loaded data set under the run's settings.
    static IntervalModelInputs Of(const data& pData, const RunSettings& settings);
};

// The engine class and the selector class a data set and the options call for.
struct IntervalModelChoice {
    std::string engine;
    std::string selector;
};

// Throws "Invalid triplet interaction model selection!" for a triplet request outside
// two-founder additive populations and "Invalid QTL mapping model selection!" where no
// engine fits (the heterosis-QTL engine fits only two founder lines, no trait groups
// and a population with dominance).
IntervalModelChoice ChooseIntervalModel(const IntervalModelInputs& in);

// Whether the engine and selector of a choice are built in this program.
bool IntervalModelAvailable(const IntervalModelChoice& choice);

// The chosen engine; an engine that is not built yet is refused in one line, which
// suggests "-me 0" when the model without epistasis is available. The choice's messages
// gain the data file and what the run asked for (data/RunRequest.h).
std::unique_ptr<MCIM> CreateIntervalModel(const data& pData, const RunSettings& settings);
