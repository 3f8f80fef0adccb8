#pragma once
// Dense vector and matrix helpers shared by the population data, the mixed models,
// the F tests and the engines.
//
// Shapes: a design matrix of n rows and k columns is a list of k columns of n doubles;
// a square matrix is a list of rows (M[i][j] is row i, column j). Every helper checks
// its operands and throws its message as a kels::Error; outputs are replaced.
// The helpers keep no state, so worker threads may call them on their own operands.

#include <cstddef>
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

#include "base/Error.h"

using dvec = std::vector<double>;   // vector of doubles
using ivec = std::vector<int>;      // index vector
using dmat = std::vector<dvec>;     // column list (design) or row list (square matrix)
using imat = std::vector<ivec>;     // list of index vectors (permutation sequences)

// Two doubles are equal when they differ by less than the machine epsilon
// (an absolute tolerance, not a relative one).
bool is_equal(double a, double b);

// Sorts the pairs (key[i], partner[i]) ascending by key, then by partner (a bubble sort,
// so equal pairs stay put). The partner vector needs at least as many entries as key.
void bubble_sort_pair(ivec& key, ivec& partner);

namespace MatFunc {

// Dot product: sum of a[i] * b[i] in index order.
double vec_multiply(const dvec& a, const dvec& b);

// Element-wise product: out[i] = a[i] * b[i].
void comp_product(std::span<const double> a, std::span<const double> b, dvec& out);
void comp_product(const dvec& a, const dvec& b, dvec& out);

// Row vector times matrix: out[j] = sum over k of v[k] * M[k][j]; M is a list of rows,
// one per entry of v.
void vec_multiply_mat(const dvec& v, const dmat& M, dvec& out);

// A'A of a column list A (k columns of n): a k x k matrix, exactly symmetric.
void At_A(const dmat& A, dmat& out);

// A'BA for a column list A (a columns of n) and a square n x n matrix B given as rows:
// an a x a matrix whose lower triangle is computed and mirrored (exactly symmetric).
void At_B_A(const dmat& A, const dmat& B, dmat& out);

// a'Ba for a vector a of n and a square n x n matrix B given as rows.
double At_B_A(const dvec& a, const dmat& B);

// v'Mv for the k-th vector v (length b, at p + k*b) and the k-th b x b matrix M
// (row order, at q + k*b*b) of two flat batches; used by the batch F tests.
double At_B_A(const double* p, const double* q, int k, int b);

// Indicator columns of a factor: one column per distinct label, in the order of first
// appearance, 1.0 where the label matches, else 0.0 (labels compared byte for byte).
void coeff_X(const std::vector<std::string>& labels, dmat& out);

// out[i] = v * M[i] element by element for every column of M.
void coeff_interaction(std::span<const double> v, const dmat& M, dmat& out);
void coeff_interaction(const dvec& v, const dmat& M, dmat& out);

// Interaction columns of two column lists: out[k*nA + i] = B[k] * A[i], k over B
// (outer), i over A (inner): nB * nA columns.
void interact_coeff(const dmat& A, const dmat& B, dmat& out);

// Float batch forms that fill host arrays for the GPU F tests. The batch holds, for
// each test e, cols columns of len floats; column i of test e starts at len*(e*cols + i).
// Products are formed in double and rounded to float when stored.

// Column i of test e = x * y element by element.
void comp_product(const dvec& x, const dvec& y, float* p, int e, int cols, int i, int len);

// Column i of test e = v * M[i] for every column of M (cols = count of M, len = length of v).
void coeff_interaction(const dvec& v, const dmat& M, float* p, int e, int cols, int len);

// Column k*nA + i of test e = B[k] * A[i] (cols = nB * nA, len = column length).
void interact_coeff(const dmat& A, const dmat& B, float* p, int e, int cols, int len);

// Gathers v through a copy: v[i] becomes the old v[order[i]]. Every entry of order
// must lie inside v.
template <class T>
void RearrangeVec(std::vector<T>& v, const ivec& order) {
    if (v.size() != order.size()) throw kels::Error("Can not rearrange this vector! MatFunc::RearrangeVec");
    for (int o : order)
        if (o < 0 || static_cast<std::size_t>(o) >= v.size())
            throw kels::Error("Can not rearrange this vector! MatFunc::RearrangeVec");
    const std::vector<T> old(v);
    for (std::size_t i = 0; i < v.size(); ++i) v[i] = old[order[i]];
}

// Stable ascending sort of keys (bottom-up merge sort); idx receives the same moves.
// Fill idx with 0..n-1 first to obtain the sorting permutation for RearrangeVec.
void MergeSort(dvec& keys, ivec& idx);

// Puts every list (each as long as key) in the order that sorts key ascending, stably;
// key is read before any list moves, so it may be one of them.
void SortTogether(const ivec& key, std::initializer_list<ivec*> lists);

// The fixed seed every shuffle restarts from, so a run repeats its permutations.
inline constexpr int kShuffleSeed = -5251949;

// out receives count shuffled copies of v (each entry swapped with a partner drawn over
// all positions). Every call restarts the uniform generator from kShuffleSeed.
void ShuffleVec(const ivec& v, int count, imat& out);

// blocks[0] is the full index vector, blocks[1..] groups of positions in it; out receives
// count copies of blocks[0], each shuffled within every group only.
void ShuffleVec(const imat& blocks, int count, imat& out);

}  // namespace MatFunc
