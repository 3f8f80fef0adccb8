#pragma once
// Chooses and makes the marker-interval engine, with its marker selector, that fits a
// loaded data set (heterosis request, population type, environments, founder lines,
// trait groups, epistasis options). The caller owns the engine; the engine keeps a
// reference to the data set, which must outlive it.

#include <memory>

#include "interval/MCIM.h"

class data;

std::unique_ptr<MCIM> CreateIntervalModel(const data& pData);
