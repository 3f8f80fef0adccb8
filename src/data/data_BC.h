#pragma once
// Backcrosses (population code 2 to P1, 3 to P2): the homozygote of the recurrent
// parent and the heterozygote.

#include "data/data.h"

class data_BC : public data {
public:
    using data::data;
    double Homo_freq() const override;
    void Trans_mat(dmat& out, double r, char sym) const override;
    void AddCoeff() override;

protected:
    // Backcross to P1 (codes 2 and 7) or to P2 (codes 3 and 8).
    bool to_p1() const;
    // The backcross matrix for the fraction s, restricted by the symbol.
    void backcross_mat(dmat& out, double s, char sym) const;
};
