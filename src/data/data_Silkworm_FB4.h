#pragma once
// Silkworm FB4 cross (population code 5), with the F2 classes and its own two-locus
// matrix.

#include "data/data_F2.h"

class data_Silkworm_FB4 : public data_F2 {
public:
    using data_F2::data_F2;
    void Trans_mat(dmat& out, double r, char sym) const override;
};
