/*
 * Adds only a founder matrix to its base, the rest of the behaviour being inherited.
 */
#pragma once
// Four-way doubled haploids (population code 0).

#include "data/data_MT_IS.h"

class data_FwayDH : public data_MT_IS {
public:
    // data is a virtual base, so this most derived class has to construct it.
    data_FwayDH(int src_form, std::vector<int> gen) : data(src_form, 0, std::move(gen)) {}
    void Trans_mat_founder(dmat& out, double r, int c, int m) const override;
};
