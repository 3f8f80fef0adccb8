#pragma once
// A symmetric n x n matrix held in factored form,
//
//     A = d I - Z M Z',
//
// with Z a list of r columns of n values and M a symmetric r x r matrix (rows).
// The mixed model keeps V^-1 and the projection Q in this form: V^-1 is built by one
// rank-one update per random column and Q subtracts the fixed-effect projection, so
// both are the identity minus a term of rank at most p + (number of random columns).
// Nothing here ever forms an n x n array: products cost O(n r), memory is O(n r + r^2).

#include "numeric/MatFunc.h"

#include <cstddef>

class SymLowRank {
public:
    // A = d I (no factored term).
    void reset(std::size_t n, double d);

    std::size_t size() const { return _n; }
    std::size_t rank() const { return _Z.size(); }
    double scale() const { return _d; }
    const dmat& columns() const { return _Z; }
    const dmat& inner() const { return _M; }

    // A -= beta w w' (w has n values; it is moved into the factor).
    void subtract_rank_one(dvec w, double beta);

    // A -= P G P' for a column list P (k columns of n) and a symmetric k x k matrix G.
    void subtract_block(const dmat& P, const dmat& G);

    // out = A v for a dense vector v of n values.
    void apply(const dvec& v, dvec& out) const;

    // out = A c for a sparse vector c given by its values and row indices.
    void apply_sparse(const dvec& val, const ivec& row, dvec& out) const;

    // The n diagonal entries of A.
    void diagonal(dvec& out) const;

    // Sum of the squares of all n x n entries of A, that is tr(A A).
    double sum_squares() const;

    // A as n dense rows; for checks on small matrices only.
    void to_dense(dmat& out) const;

private:
    // out = d v - Z (M z) once z = Z'v is known; v enters through init (d v, dense or
    // scattered) so both apply forms share the factored part.
    void subtract_factored(const dvec& z, dvec& out) const;

    std::size_t _n = 0;
    double _d = 0.0;
    dmat _Z;
    dmat _M;
};
