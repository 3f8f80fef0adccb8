#pragma once
// Recombinant inbred lines by selfing (population code 1): the doubled-haploid
// classes with the fraction of fixed recombinants 2r / (1 + 2r).

#include "data/data_DH.h"

class data_RI : public data_DH {
public:
    using data_DH::data_DH;
    void Trans_mat(dmat& out, double r, char sym) const override;
};
