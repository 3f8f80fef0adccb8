#pragma once
// The cofactor selector of the engines with dominance, additive-by-additive pairs and
// environments: an interval is tested on the additive and dominance columns of its
// flanking markers crossed with the trait's environment columns (4e columns, as
// mk_slct_DE), a pair of intervals on the two aa products crossed with them (2e, as
// mk_slct_IE).

#include "select/mk_slct_DI_A.h"

class mk_slct_DIE_A : public mk_slct_DI_A {
public:
    explicit mk_slct_DIE_A(const data& pData) : mk_slct(pData), mk_slct_DI_A(pData) {}
    ~mk_slct_DIE_A() override;

    void interval_markers(int trait, int interval, dmat& out) const override;
    void pair_columns(int trait, int a, int b, dmat& out) const override;
};

// The selector of the high-order pair engine with environments: a pair on its eight
// flanking products (aa, ad, da, dd of the left markers, then of the right ones), each
// crossed with the environment columns (8e).
class mk_slct_DIE_B : public mk_slct_DIE_A {
public:
    explicit mk_slct_DIE_B(const data& pData) : mk_slct(pData), mk_slct_DIE_A(pData) {}
    ~mk_slct_DIE_B() override;

    void pair_columns(int trait, int a, int b, dmat& out) const override;
};
