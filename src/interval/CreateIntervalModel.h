#pragma once
// Chooses and makes the marker-interval engine, with its cofactor selector, that fits a
// loaded data set: the heterosis request, trait groups, the population type (additive
// or dominance model), environments, founder lines, and the epistasis, high-order
// epistasis and 2D-scan options with the data file's triplet and 3D-scan requests. The
// caller owns the engine; the engine owns its selector and reads the data set, which
// must outlive it.

#include <memory>
#include <string>

#include "interval/MCIM.h"

class data;

// The engine class and the selector class a data set and the options call for.
struct IntervalModelChoice {
    std::string engine;
    std::string selector;
};

// Throws "Invalid triplet interaction model selection!" for a triplet request outside
// two-founder additive populations and "Invalid QTL mapping model selection!" where no
// engine fits.
IntervalModelChoice ChooseIntervalModel(const data& pData);

// The chosen engine; an engine that is not built yet is refused in one line.
std::unique_ptr<MCIM> CreateIntervalModel(const data& pData);
