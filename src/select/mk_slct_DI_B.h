#pragma once
// The cofactor selector of the engines with dominance and high-order epistasis: as
// mk_slct_DI_A, with a pair of intervals tested on eight columns, the products aa, ad,
// da and dd of the two left flanking markers' additive and dominance columns, then the
// same of the two right ones.

#include "select/mk_slct_DI_A.h"

class mk_slct_DI_B : public mk_slct_DI_A {
public:
    explicit mk_slct_DI_B(const data& pData) : mk_slct(pData), mk_slct_DI_A(pData) {}
    ~mk_slct_DI_B() override;

    void pair_columns(int trait, int a, int b, dmat& out) const override;
};
