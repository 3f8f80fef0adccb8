#pragma once
// Four-way recombinant inbred lines by sib mating (population code 1).

#include "data/data_MT_IS.h"

class data_FwayRI_sib : public data_MT_IS {
public:
    data_FwayRI_sib(int src_form, std::vector<int> gen) : data(src_form, 1, std::move(gen)) {}
    void Trans_mat_founder(dmat& out, double r, int c, int m) const override;
};
