/*
 * Restricts the doubled-haploid two-locus matrix to the classes a marker symbol allows, with no
 * prior weight on the heterozygote.
 */
#include "data/data_DH.h"

#include "data/TwoLocus.h"

double data_DH::Homo_freq() const { return 1.0; }

void data_DH::Trans_mat(dmat& out, double r, char sym) const {
    TwoLocus::restrict_to(out, TwoLocus::dh(r), TwoLocus::allowed(TwoLocus::kHomozygous, _mk_sym, sym));
}

void data_DH::AddCoeff() { _prior = {0.5, 0.0, 0.5}; }
