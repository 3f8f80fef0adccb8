#pragma once
// The cofactor selector of the engines with QTL-by-environment terms (two or more
// environments): an interval is tested on its flanking markers' additive columns, each
// crossed with the trait's environment columns, A(left)E1 .. A(left)Ee, A(right)E1 ..
// A(right)Ee; no main-effect columns. With a single environment there is nothing to
// cross and the columns fail with "Empty matrix! MatFunc::interact_coeff".

#include "select/mk_slct.h"

class mk_slct_E : public virtual mk_slct {
public:
    explicit mk_slct_E(const data& pData) : mk_slct(pData) {}
    ~mk_slct_E() override;

    void interval_markers(int trait, int interval, dmat& out) const override;
};
