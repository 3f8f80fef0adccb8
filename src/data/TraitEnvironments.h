#pragma once
// The environments of one trait, for every engine that fits environment terms.
//
// A trait's environments are those of the data set in which it has at least one
// observation. Each gets one indicator column over the trait's observations, in the
// data set's environment order; an environment without observation gets no column,
// so no effect and no heritability, and the engines' tables, which keep one slot per
// environment of the data set, mark its slot absent (Spread). The report says so in
// one line (UnobservedLine).

#include <string>
#include <vector>

#include "numeric/MatFunc.h"

class data;

struct TraitEnvironments {
    ivec observed;    // data-set environment (0-based) of each of the trait's environments
    ivec unobserved;  // data-set environments without an observation of the trait
    dmat columns;     // per observed environment, its indicator column over the trait's observations
    int slots = 0;    // environments of the data set (0 or 1 without environments)

    // The environments of trait t of d; empty with fewer than two environments in d.
    static TraitEnvironments Of(const data& d, int t);
    int Count() const { return static_cast<int>(observed.size()); }
    // Values per observed environment spread to one slot per data-set environment,
    // absent where the trait has no observation.
    dvec Spread(const dvec& values, double absent) const;
    // "No observation of this trait in environment 2 (E2): no effect or heritability
    // there." for the unobserved environments; empty when there are none.
    std::string UnobservedLine(const std::vector<std::string>& names) const;
};
