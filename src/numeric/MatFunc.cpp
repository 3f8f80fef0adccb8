#include "numeric/MatFunc.h"

#include <cfloat>
#include <cmath>

bool is_equal(double a, double b) { return std::fabs(a - b) < DBL_EPSILON; }
