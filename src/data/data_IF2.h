#pragma once
// Immortalized F2 (population code 6): F1 crosses of recombinant inbred lines, with
// the F2 classes and the RIL fraction 2r / (1 + 2r).

#include "data/data_F2.h"

class data_IF2 : public data_F2 {
public:
    using data_F2::data_F2;
    void Trans_mat(dmat& out, double r, char sym) const override;
};
