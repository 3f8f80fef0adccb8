/*
 * Restricts a full two-locus matrix to the classes a marker symbol allows; f2_family takes that
 * matrix as an argument so that derived populations can bring their own.
 */
#include "data/data_F2.h"

double data_F2::Homo_freq() const { return 0.5; }

void data_F2::f2_family(dmat& out, const TwoLocus::Mat3& full, char sym) const {
    TwoLocus::restrict_to(out, full, TwoLocus::allowed(TwoLocus::kMeaning, _mk_sym, sym));
}

void data_F2::Trans_mat(dmat& out, double r, char sym) const { f2_family(out, TwoLocus::f2(r), sym); }

void data_F2::AddCoeff() { _prior = {0.25, 0.5, 0.25}; }
