#pragma once
// The cofactor selector of the heterosis-QTL engine: an interval is tested on the
// dominance columns of its two flanking markers alone, D(left), D(right), so that the
// scan, the peaks and the forward selection of cofactors all work on dominance.

#include "select/mk_slct_D.h"

class HetMkSlct : public mk_slct_D {
public:
    explicit HetMkSlct(const data& pData) : mk_slct(pData), mk_slct_D(pData) {}
    ~HetMkSlct() override;

    void interval_markers(int trait, int interval, dmat& out) const override;
};
