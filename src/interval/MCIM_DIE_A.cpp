// The dominance pair engines with environments: MCIM_DIE_A (a, d, aa and their factors
// per environment) and MCIM_DIE_B (with ad, da, dd and the pairs' heterosis).
#include "interval/MCIM_DIE_A.h"

#include "interval/MCIM_DIE_B.h"

// MCIM and the parts are virtual bases: this constructor builds them, and the joined
// engines' constructors pass no selector of their own.
MCIM_DIE_A::MCIM_DIE_A(const data& pData, const RunSettings& settings, std::unique_ptr<mk_slct> slct)
    : MCIM(pData, settings, std::move(slct)), MCIM_D(pData, settings, nullptr), MCIM_E(pData, settings, nullptr),
      MCIM_I(pData, settings, nullptr), MCIM_DE(pData, settings, nullptr), MCIM_DI_A(pData, settings, nullptr) {}

MCIM_DIE_A::~MCIM_DIE_A() = default;

MCIM_DIE_B::MCIM_DIE_B(const data& pData, const RunSettings& settings, std::unique_ptr<mk_slct> slct)
    : MCIM(pData, settings, std::move(slct)), MCIM_D(pData, settings, nullptr), MCIM_E(pData, settings, nullptr),
      MCIM_I(pData, settings, nullptr), MCIM_DIE_A(pData, settings, nullptr) {
    _pair_heterosis = true;
}

MCIM_DIE_B::~MCIM_DIE_B() = default;

const std::vector<PairTerm>& MCIM_DIE_B::FixedPairTerms() const { return PairTermList(true); }
