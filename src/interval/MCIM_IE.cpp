// The additive pair engine with environments: the parts it joins.
#include "interval/MCIM_IE.h"

#include "select/mk_slct.h"

// MCIM is a virtual base: this constructor builds it, and the parts' constructors pass
// no selector of their own.
MCIM_IE::MCIM_IE(const data& pData, const RunSettings& settings, std::unique_ptr<mk_slct> slct)
    : MCIM(pData, settings, std::move(slct)), MCIM_I(pData, settings, nullptr), MCIM_E(pData, settings, nullptr) {}

MCIM_IE::~MCIM_IE() = default;
