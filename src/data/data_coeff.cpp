// Genotype coefficients of the two-founder populations and the founder coefficients
// of the multi-way crosses. Plain data (the SNP algorithm) and the population classes
// that do not define them have none.
#include "data/data.h"

void data::Coeff_fa_mk(int, std::vector<dmat>&) const {}
void data::Coeff_fd_mk(int, std::vector<dmat>&) const {}
void data::Coeff_fa_pos(dmat&, int, int, int, double, double) const {}
void data::Coeff_fd_pos(dmat&, int, int, int, double, double) const {}

void data::Coeff_a_mk(int, dmat&) const { throw "Marker coefficients are not available yet! data::Coeff_a_mk"; }
void data::Coeff_d_mk(int, dmat&) const { throw "Marker coefficients are not available yet! data::Coeff_d_mk"; }
void data::Coeff_a_pos(dvec&, int, int, int, double, double) const {
    throw "Position coefficients are not available yet! data::Coeff_a_pos";
}
void data::Coeff_d_pos(dvec&, int, int, int, double, double) const {
    throw "Position coefficients are not available yet! data::Coeff_d_pos";
}
