#pragma once
// The cofactor selector of the engines with dominance effects (populations with
// heterozygotes): an interval is tested on the additive and the dominance columns of
// its two flanking markers, A(left), A(right), D(left), D(right). The rest of the
// selection is that of mk_slct, on these columns.

#include "select/mk_slct.h"

class mk_slct_D : public virtual mk_slct {
public:
    explicit mk_slct_D(const data& pData) : mk_slct(pData) {}
    ~mk_slct_D() override;

    void interval_markers(int trait, int interval, dmat& out) const override;
};
