#pragma once
// Chooses and makes the SNP engine that fits a loaded data set (population type,
// environments) and the run's epistasis option. The caller owns the engine; the engine keeps a
// reference to the data set, which must outlive it.

#include <memory>

#include "snp/MCIM_S.h"

class data;
struct RunSettings;

std::unique_ptr<MCIM_S> CreateSnpModel(const data& pData, const RunSettings& settings);
