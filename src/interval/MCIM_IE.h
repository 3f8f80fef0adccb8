#pragma once
// The pair engine for two-founder populations without dominance (DH, RIL, backcrosses,
// BxFy) measured in two or more environments. Every QTL has its general additive effect
// a (fixed) and one ae effect per environment (one random factor), every pair its
// general aa effect (fixed) and one aae effect per environment (one random factor).
//
// It joins the pair engine (search, pair estimation, pair sections of the report) and
// the environment engine (scan columns, the terms' environment factors, heritability
// columns, superior lines, individuals and residuals per environment) over one MCIM
// part; it adds nothing of its own. The pair's columns of the scans and the selection are
// the aa product times each environment column of the trait (MCIM_I::PairCoeff with the
// environment factors), so a cell of the pair scan is tested on E columns; the estimation, the "_2D_effect" head (AA, then AAE1 .. AAEe),
// "_2D_heritability" (h^2(aa), h^2(aae) and one h^2(aae<k>) per environment) and the
// variance block (h^2(AE), h^2(IE), h^2(AE+AAE)) follow from the declared terms.
//
// A trait observed in only some environments has environment columns there only, as in
// MCIM_E: the other environments' aae slots hold effect 0 with P-value 1.

#include <memory>

#include "interval/MCIM_E.h"
#include "interval/MCIM_I.h"

class MCIM_IE : public MCIM_I, public MCIM_E {
public:
    MCIM_IE(const data& pData, const RunSettings& settings, std::unique_ptr<mk_slct> slct);
    ~MCIM_IE() override;
};
