#pragma once
// Silkworm F2 (population code 5), with its own two-locus matrix.

#include "data/data_F2.h"

class data_Silkworm_F2 : public data_F2 {
public:
    using data_F2::data_F2;
    void Trans_mat(dmat& out, double r, char sym) const override;
};
