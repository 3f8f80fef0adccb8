#pragma once
// The cofactor selector of the engines with dominance and QTL-by-environment terms:
// the columns A(left), A(right), D(left), D(right) of an interval, each crossed with
// the trait's environment columns (4e columns, grouped by marker column). Both parents
// share the one mk_slct part.

#include "select/mk_slct_D.h"
#include "select/mk_slct_E.h"

class mk_slct_DE : public mk_slct_D, public mk_slct_E {
public:
    explicit mk_slct_DE(const data& pData) : mk_slct(pData), mk_slct_D(pData), mk_slct_E(pData) {}
    ~mk_slct_DE() override;

    void interval_markers(int trait, int interval, dmat& out) const override;
};
