#pragma once
// Doubled haploids (population code 0): two homozygous classes, no heterozygote.

#include "data/data.h"

class data_DH : public data {
public:
    using data::data;
    double Homo_freq() const override;
    void Trans_mat(dmat& out, double r, char sym) const override;
    void AddCoeff() override;
};
