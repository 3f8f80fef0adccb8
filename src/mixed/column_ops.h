#pragma once
// Dot products over dense columns and over the kept entries of sparse columns, shared
// by the parts of the mixed model.

#include "numeric/MatFunc.h"

#include <cstddef>

namespace column_ops {

// a'b over the length of a.
inline double dot(const dvec& a, const dvec& b) {
    double s = 0.0;
    for (std::size_t i = 0; i < a.size(); ++i) s += a[i] * b[i];
    return s;
}

// c'v for a sparse column c given by its kept values and their rows.
inline double sparse_dot(const dvec& val, const ivec& row, const dvec& v) {
    double s = 0.0;
    for (std::size_t a = 0; a < val.size(); ++a) s += v[row[a]] * val[a];
    return s;
}

}  // namespace column_ops
