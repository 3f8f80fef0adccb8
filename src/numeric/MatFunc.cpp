#include "numeric/MatFunc.h"

#include <cfloat>
#include <cmath>

bool is_equal(double a, double b) { return std::fabs(a - b) < DBL_EPSILON; }

namespace { [[noreturn]] void todo() { throw "Not implemented yet!"; } }

void bubble_sort_pair(ivec&, ivec&) { todo(); }

namespace MatFunc {
double vec_multiply(const dvec&, const dvec&) { todo(); }
void comp_product(const dvec&, const dvec&, dvec&) { todo(); }
void vec_multiply_mat(const dvec&, const dmat&, dvec&) { todo(); }
void At_A(const dmat&, dmat&) { todo(); }
void At_B_A(const dmat&, const dmat&, dmat&) { todo(); }
double At_B_A(const dvec&, const dmat&) { todo(); }
double At_B_A(const double*, const double*, int, int) { todo(); }
void coeff_X(const std::vector<std::string>&, dmat&) { todo(); }
void coeff_interaction(const dvec&, const dmat&, dmat&) { todo(); }
void interact_coeff(const dmat&, const dmat&, dmat&) { todo(); }
#ifndef KELS_CPU_ONLY
void comp_product(const dvec&, const dvec&, float*, int, int, int, int) { todo(); }
void coeff_interaction(const dvec&, const dmat&, float*, int, int, int) { todo(); }
void interact_coeff(const dmat&, const dmat&, float*, int, int, int) { todo(); }
#endif
void MergeSort(dvec&, ivec&) { todo(); }
void ShuffleVec(const ivec&, int, imat&) { todo(); }
void ShuffleVec(const imat&, int, imat&) { todo(); }
}  // namespace MatFunc
