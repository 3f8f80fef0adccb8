#include "numeric/function.h"

namespace function {
void vec_plus_vec(const dvec&, const dvec&, dvec&) { throw "Not implemented yet!"; }
void mat_minus_mat(const dmat&, const dmat&, dmat&) { throw "Not implemented yet!"; }
}  // namespace function
