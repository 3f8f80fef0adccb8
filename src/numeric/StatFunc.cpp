#include "numeric/StatFunc.h"

namespace StatFunc {
double lngamma(double) { throw "Not implemented yet!"; }
double betacf(double, double, double) { throw "Not implemented yet!"; }
double fprob(double, double, double) { throw "Not implemented yet!"; }
double tprob(double, double) { throw "Not implemented yet!"; }
double finv(double, double, double) { throw "Not implemented yet!"; }
double ran_uniform(int&) { throw "Not implemented yet!"; }
double ran_gauss(int&) { throw "Not implemented yet!"; }
double ran_gamma(int&, double) { throw "Not implemented yet!"; }
double chidev(int&, double) { throw "Not implemented yet!"; }
double fdr_cutoff(dvec&, dvec&, double, double&) { throw "Not implemented yet!"; }
double pi0(const dvec&, const dvec&) { throw "Not implemented yet!"; }
void spline(const dvec&, const dvec&, double, double, dvec&) { throw "Not implemented yet!"; }
}  // namespace StatFunc

double betai(double, double, double) { throw "Not implemented yet!"; }
