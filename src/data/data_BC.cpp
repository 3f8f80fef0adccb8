/*
 * Builds the backcross transition matrix and the genotype priors, both steered by one test of the
 * population code: any code other than 3 or 8 counts as a backcross to P1.
 */
#include "data/data_BC.h"

#include "data/TwoLocus.h"

bool data_BC::to_p1() const { return _pop_code != 3 && _pop_code != 8; }

double data_BC::Homo_freq() const { return 0.5; }

void data_BC::backcross_mat(dmat& out, double s, char sym) const {
    const bool p1 = to_p1();
    TwoLocus::restrict_to(out, TwoLocus::backcross(s, p1),
                          TwoLocus::allowed(p1 ? TwoLocus::kBackcrossP1 : TwoLocus::kBackcrossP2, _mk_sym, sym));
}

void data_BC::Trans_mat(dmat& out, double r, char sym) const { backcross_mat(out, r, sym); }

void data_BC::AddCoeff() {
    if (to_p1())
        _prior = {0.5, 0.5, 0.0};
    else
        _prior = {0.0, 0.5, 0.5};
}
