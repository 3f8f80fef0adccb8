#pragma once
// Recombinant inbred lines backcrossed to a parent (population code 7 to P1, 8 to
// P2): the backcross classes with the RIL fraction 2r / (1 + 2r).

#include "data/data_BC.h"

class data_RIBC : public data_BC {
public:
    using data_BC::data_BC;
    void Trans_mat(dmat& out, double r, char sym) const override;
};
