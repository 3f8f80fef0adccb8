#include "numeric/nr_function.h"

namespace nr_function {
void svdcmp(double*, double*, double*, int, int, double) { throw "Not implemented yet!"; }
double Hypot(double, double) { throw "Not implemented yet!"; }
}  // namespace nr_function

void ludcmp(dmat&, ivec&, double&) { throw "Not implemented yet!"; }
