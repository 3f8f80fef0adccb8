#pragma once
// F2 (population code 5): the three classes QQ, Qq, qq in the ratio 1:2:1.

#include "data/TwoLocus.h"
#include "data/data.h"

class data_F2 : public data {
public:
    using data::data;
    double Homo_freq() const override;
    void Trans_mat(dmat& out, double r, char sym) const override;
    void AddCoeff() override;

protected:
    // A full matrix of the F2 family restricted by the symbol.
    void f2_family(dmat& out, const TwoLocus::Mat3& full, char sym) const;
};
