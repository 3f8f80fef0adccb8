// The additive pair engine with environments: the parts it joins and its pair columns.
#include "interval/MCIM_IE.h"

#include "numeric/MatFunc.h"
#include "select/mk_slct.h"

// MCIM is a virtual base: this constructor builds it, and the parts' constructors pass
// no selector of their own.
MCIM_IE::MCIM_IE(const data& pData, const RunSettings& settings, std::unique_ptr<mk_slct> slct)
    : MCIM(pData, settings, std::move(slct)), MCIM_I(pData, settings, nullptr), MCIM_E(pData, settings, nullptr) {}

MCIM_IE::~MCIM_IE() = default;

void MCIM_IE::PairCoeff(int t, const dvec& a1, const dvec& d1, const dvec& a2, const dvec& d2, dmat& out) const {
    dmat aa;
    MCIM_I::PairCoeff(t, a1, d1, a2, d2, aa);
    MatFunc::coeff_interaction(aa.at(0), _design.at(static_cast<std::size_t>(t)).X_env(), out);
}
