#pragma once
// The cofactor selector of the additive pair engine in two or more environments: an
// interval is tested on its flanking markers' additive columns crossed with the trait's
// environment columns (mk_slct_E, 2e columns), a pair of intervals on the two products
// of their additive columns (left with left, right with right) crossed alike, each
// product times E1 .. Ee in turn (2e columns). Everything else is mk_slct_I's.

#include "select/mk_slct_E.h"
#include "select/mk_slct_I.h"

class mk_slct_IE : public mk_slct_I, public mk_slct_E {
public:
    explicit mk_slct_IE(const data& pData) : mk_slct(pData), mk_slct_I(pData), mk_slct_E(pData) {}
    ~mk_slct_IE() override;

    void pair_columns(int trait, int a, int b, dmat& out) const override;
};
