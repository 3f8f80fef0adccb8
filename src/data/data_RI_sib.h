#pragma once
// Recombinant inbred lines by sib mating (population code 1): the doubled-haploid
// classes with the fraction of fixed recombinants 4r / (1 + 6r).

#include "data/data_DH.h"

class data_RI_sib : public data_DH {
public:
    using data_DH::data_DH;
    void Trans_mat(dmat& out, double r, char sym) const override;
};
