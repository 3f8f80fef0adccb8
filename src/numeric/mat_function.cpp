#include "numeric/mat_function.h"

namespace mat_function {
void multi_multiply(const std::vector<dmat>&, dmat&) { throw "Not implemented yet!"; }
double inverse_svdcmp(dmat&, double) { throw "Not implemented yet!"; }
double inverse_svdcmp(double*, int, int, double) { throw "Not implemented yet!"; }
}  // namespace mat_function
