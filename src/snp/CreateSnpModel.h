#pragma once
// Chooses and makes the SNP engine that fits a loaded data set (population type,
// environments, epistasis options). The caller owns the engine; the engine keeps a
// reference to the data set, which must outlive it.

#include <memory>

#include "snp/MCIM_S.h"

class data;

std::unique_ptr<MCIM_S> CreateSnpModel(const data& pData);
