#pragma once
// The cofactor selector of the engines with dominance and additive-by-additive pairs
// (populations with heterozygotes, one environment): an interval is tested on the
// additive and dominance columns of its flanking markers (mk_slct_D), a pair of
// intervals on the two products of their additive columns (mk_slct_I).

#include "select/mk_slct_D.h"
#include "select/mk_slct_I.h"

class mk_slct_DI_A : public mk_slct_D, public mk_slct_I {
public:
    explicit mk_slct_DI_A(const data& pData) : mk_slct(pData), mk_slct_D(pData), mk_slct_I(pData) {}
    ~mk_slct_DI_A() override;
};
