#pragma once
// Silkworm backcross to P1 (population code 2): the backcross matrix with the marker
// coding of silkworm crosses.

#include "data/data_BC.h"

class data_Silkworm_BC1 : public data_BC {
public:
    using data_BC::data_BC;
    void Trans_mat(dmat& out, double r, char sym) const override;
};
