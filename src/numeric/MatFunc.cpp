/*
 * Multiplies, combines, sorts and shuffles dense vectors and matrices held as nested vectors or
 * flat arrays. The element-wise product is the base of the interaction columns: the list forms and
 * the float batch forms both loop over columns and hand each to a comp_product overload, which
 * also checks that column's length. Sorting by several lists runs through MergeSort, which carries
 * an index vector along with the keys so that RearrangeVec can then apply the same order
 * elsewhere. Results go to vectors or arrays of the caller, and no state is kept here between
 * calls.
 */
#include "numeric/MatFunc.h"

#include "base/Error.h"
#include "numeric/ShuffleDraws.h"

#include <cfloat>
#include <cmath>
#include <cstddef>
#include <utility>

// The comparison is strict, and NaN on either side gives false. Distinct doubles of 1 or more lie
// at least DBL_EPSILON apart, so there the test amounts to exact equality; the tolerance matters
// only for smaller values.
bool is_equal(double a, double b) { return std::fabs(a - b) < DBL_EPSILON; }

// Keys {2,1,1} with partners {5,9,3} become {1,1,2} and {9,3,5} after the first pass; the second
// orders the tie, giving {3,9,5}. Entries of partner beyond the length of key are left untouched.
void bubble_sort_pair(ivec& key, ivec& partner) {
    const std::size_t n = key.size();
    if (partner.size() < n) throw kels::Error("The size of the two vector mismatch! bubble_sort_pair");
    for (std::size_t i = 1; i < n; ++i) {
        // Pass i has already left the i - 1 largest pairs at the end, so the bound shrinks by one
        // each time.
        for (std::size_t j = 0; j + i < n; ++j) {
            if (key[j] > key[j + 1]) {
                std::swap(key[j], key[j + 1]);
                std::swap(partner[j], partner[j + 1]);
            } else if (key[j] == key[j + 1] && partner[j] > partner[j + 1]) {
                // The keys are equal here, so moving the partners alone is the same as swapping
                // the whole pairs.
                std::swap(partner[j], partner[j + 1]);
            }
        }
    }
}

namespace MatFunc {

double vec_multiply(const dvec& a, const dvec& b) {
    if (a.empty()) throw kels::Error("Empty vector! MatFunc::vec_multiply");
    if (a.size() != b.size()) throw kels::Error("Two vector mismatch! MatFunc::vec_multiply");
    double sum = 0.0;
    for (std::size_t i = 0; i < a.size(); ++i) sum += a[i] * b[i];
    return sum;
}

namespace {

void check_comp_product(std::span<const double> a, std::span<const double> b) {
    if (a.empty()) throw kels::Error("Empty vector! MatFunc::comp_product");
    if (a.size() != b.size()) throw kels::Error("Two vector mismatch! MatFunc::comp_product");
}

// Every column of a list must be as long as its first one; the message is the
// caller's own.
void check_equal_lengths(const dmat& A, const char* message) {
    for (const dvec& col : A)
        if (col.size() != A.front().size()) throw kels::Error(message);
}

}  // namespace

void comp_product(std::span<const double> a, std::span<const double> b, dvec& out) {
    check_comp_product(a, b);
    // out may be the very vector that a or b views in full: its size then stays the same, so
    // nothing is reallocated, and each entry is read before it is overwritten.
    out.resize(a.size());
    for (std::size_t i = 0; i < a.size(); ++i) out[i] = a[i] * b[i];
}

void comp_product(const dvec& a, const dvec& b, dvec& out) {
    // The explicit spans select the span overload; passing the vectors themselves would match this
    // function again and recurse without end.
    comp_product(std::span<const double>(a), std::span<const double>(b), out);
}

void vec_multiply_mat(const dvec& v, const dmat& M, dvec& out) {
    if (M.empty() || v.empty()) throw kels::Error("Empty matrix or vector! MatFunc::vec_multiply_mat");
    if (M.size() != v.size()) throw kels::Error("Matrix and vector size mismath! MatFunc::vec_multiply_mat");
    if (M.front().empty()) throw kels::Error("Illegal matrix! MatFunc::vec_multiply_mat");
    check_equal_lengths(M, "Illegal matrix! MatFunc::vec_multiply_mat");
    const std::size_t cols = M.front().size();
    // out is reset before v and M are read, so it must not be v or one of the rows of M.
    out.assign(cols, 0.0);
    for (std::size_t j = 0; j < cols; ++j) {
        double sum = 0.0;
        for (std::size_t k = 0; k < v.size(); ++k) sum += v[k] * M[k][j];
        out[j] = sum;
    }
}

void At_A(const dmat& A, dmat& out) {
    if (A.empty()) throw kels::Error("The column number of A matrix is zero! MatFunc::At_A");
    if (A.front().empty()) throw kels::Error("The row number of A matrix is zero! MatFunc::At_A");
    check_equal_lengths(A, "The row number of A matrix mismatch! MatFunc::At_A");
    const std::size_t k = A.size();
    out.assign(k, dvec(k, 0.0));
    for (std::size_t i = 0; i < k; ++i) {
        // Starting at j = i computes each pair of columns once: 6 dot products instead of 9 for
        // three columns.
        for (std::size_t j = i; j < k; ++j) {
            double sum = 0.0;
            for (std::size_t l = 0; l < A[i].size(); ++l) sum += A[i][l] * A[j][l];
            out[i][j] = sum;
            out[j][i] = sum;
        }
    }
}

namespace {

void check_square(const dmat& B) {
    for (const dvec& row : B)
        if (row.size() != B.size()) throw kels::Error("B is not square matrix! MatFunc::At_B_A");
}

}  // namespace

// The product goes through T = BA, so B is traversed once per column of A and not once per pair of
// columns. Because the lower triangle is mirrored, the result equals A'BA in full only when B is
// symmetric.
void At_B_A(const dmat& A, const dmat& B, dmat& out) {
    if (A.empty() || B.empty()) throw kels::Error("Empty matrix! MatFunc::At_B_A");
    check_square(B);
    const std::size_t n = B.size();
    check_equal_lengths(A, "The size of the two matrix mismatch! MatFunc::At_B_A");
    if (A.front().size() != n) throw kels::Error("The size of the two matrix mismatch! MatFunc::At_B_A");
    const std::size_t a = A.size();
    // T = B A: n rows of a values.
    dmat T(n, dvec(a, 0.0));
    for (std::size_t r = 0; r < n; ++r) {
        for (std::size_t j = 0; j < a; ++j) {
            double sum = 0.0;
            // A is a list of columns, so A[j][k] is row k of column j, while B[r][k] is indexed
            // row first.
            for (std::size_t k = 0; k < n; ++k) sum += B[r][k] * A[j][k];
            T[r][j] = sum;
        }
    }
    out.assign(a, dvec(a, 0.0));
    for (std::size_t i = 0; i < a; ++i) {
        for (std::size_t e = 0; e <= i; ++e) {
            double sum = 0.0;
            for (std::size_t r = 0; r < n; ++r) sum += A[i][r] * T[r][e];
            out[i][e] = sum;
            out[e][i] = sum;
        }
    }
}

// The inner sum runs down column i of B, giving entry i of a'B, which is then weighted by a[i].
// For a = {1,2} and B = {{1,2},{3,4}} the inner sums are 7 and 10, and the total is 1*7 + 2*10 =
// 27.
double At_B_A(const dvec& a, const dmat& B) {
    if (B.empty()) throw kels::Error("Empty matrix! MatFunc::At_B_A");
    check_square(B);
    if (a.size() != B.size()) throw kels::Error("The size of matrix and vector mismatch! MatFunc::At_B_A");
    double total = 0.0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        double inner = 0.0;
        for (std::size_t k = 0; k < a.size(); ++k) inner += B[k][i] * a[k];
        total += a[i] * inner;
    }
    return total;
}

// k counts from zero: with b = 3 and k = 2, the vector starts at p + 6 and the matrix at q + 18.
// The array lengths are not known here, so the caller must ensure both batches reach past entry k.
double At_B_A(const double* p, const double* q, int k, int b) {
    if (b <= 0) throw kels::Error("Empty matrix! MatFunc::At_B_A");
    if (k < 0 || p == nullptr || q == nullptr)
        throw kels::Error("The size of matrix and vector mismatch! MatFunc::At_B_A");
    const std::size_t n = static_cast<std::size_t>(b);
    // Widening k before multiplying keeps the offsets from overflowing int in a large batch.
    const double* v = p + static_cast<std::size_t>(k) * n;
    const double* M = q + static_cast<std::size_t>(k) * n * n;
    double total = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        double inner = 0.0;
        for (std::size_t j = 0; j < n; ++j) inner += M[j * n + i] * v[j];
        total += v[i] * inner;
    }
    return total;
}

// Labels {"b","a","b"} give the columns {1,0,1} and {0,1,0}. Each row gets exactly one 1.0, so the
// columns add up to a column of ones. The search over known levels is linear, so the cost grows
// with rows times levels.
void coeff_X(const std::vector<std::string>& labels, dmat& out) {
    if (labels.empty()) throw kels::Error("Empty vector! MatFunc::coeff_X");
    // Pointers into labels avoid copying strings; they stay valid because labels is not changed
    // during the call.
    std::vector<const std::string*> levels;
    out.clear();
    for (std::size_t r = 0; r < labels.size(); ++r) {
        std::size_t c = 0;
        while (c < levels.size() && *levels[c] != labels[r]) ++c;
        if (c == levels.size()) {
            levels.push_back(&labels[r]);
            // A new column starts as zeros over its full length, which already covers the rows
            // before the label first appeared.
            out.emplace_back(labels.size(), 0.0);
        }
        out[c][r] = 1.0;
    }
}

void coeff_interaction(std::span<const double> v, const dmat& M, dmat& out) {
    // Only the first column is compared here. comp_product checks the others as it reaches them,
    // so an error there leaves out partly written; it also rejects an empty v.
    if (M.empty() || M.front().size() != v.size())
        throw kels::Error("The sizes of the vector and the matrix mismatch! MatFunc::coeff_interaction");
    out.resize(M.size());
    for (std::size_t i = 0; i < M.size(); ++i) comp_product(v, std::span<const double>(M[i]), out[i]);
}

void coeff_interaction(const dvec& v, const dmat& M, dmat& out) {
    coeff_interaction(std::span<const double>(v), M, out);
}

void interact_coeff(const dmat& A, const dmat& B, dmat& out) {
    if (A.empty() || B.empty()) throw kels::Error("Empty matrix! MatFunc::interact_coeff");
    if (A.front().size() != B.front().size())
        throw kels::Error("The two matrices mismatch! MatFunc::coeff_interaction");
    out.resize(B.size() * A.size());
    // With two columns in A and three in B, out[5] holds B[2] * A[1], since 2*2 + 1 = 5.
    for (std::size_t k = 0; k < B.size(); ++k)
        for (std::size_t i = 0; i < A.size(); ++i) comp_product(B[k], A[i], out[k * A.size() + i]);
}

void comp_product(const dvec& x, const dvec& y, float* p, int e, int cols, int i, int len) {
    check_comp_product(x, y);
    if (len < 0 || x.size() != static_cast<std::size_t>(len))
        throw kels::Error("matrix dimension error! MatFunc::interact_coeff");
    // Keeping i below cols stops a column from running into the next test's block. The capacity of
    // p cannot be checked here and is the caller's duty.
    if (p == nullptr || e < 0 || cols <= 0 || i < 0 || i >= cols)
        throw kels::Error("matrix dimension error! MatFunc::interact_coeff");
    const std::size_t n = static_cast<std::size_t>(len);
    // For len = 10, cols = 3, e = 2 and i = 1, the column starts at 10 * (2*3 + 1) = 70.
    float* col = p + n * (static_cast<std::size_t>(e) * static_cast<std::size_t>(cols) +
                          static_cast<std::size_t>(i));
    for (std::size_t j = 0; j < n; ++j) col[j] = static_cast<float>(x[j] * y[j]);
}

void coeff_interaction(const dvec& v, const dmat& M, float* p, int e, int cols, int len) {
    if (M.empty() || M.front().size() != v.size())
        throw kels::Error("The sizes of the vector and the matrix mismatch! MatFunc::coeff_interaction");
    // Requiring cols to equal the column count means the loop fills the whole block of test e, and
    // that the index fits an int.
    if (cols < 0 || static_cast<std::size_t>(cols) != M.size())
        throw kels::Error(" matrix dimension error! MatFunc::interact_coeff");
    for (std::size_t i = 0; i < M.size(); ++i)
        comp_product(v, M[i], p, e, cols, static_cast<int>(i), len);
}

void interact_coeff(const dmat& A, const dmat& B, float* p, int e, int cols, int len) {
    if (A.empty() || B.empty()) throw kels::Error("Empty matrix! MatFunc::interact_coeff");
    if (A.front().size() != B.front().size())
        throw kels::Error("The two matrices mismatch! MatFunc::coeff_interaction");
    if (cols < 0 || static_cast<std::size_t>(cols) != B.size() * A.size())
        throw kels::Error(" matrix dimension error! MatFunc::interact_coeff");
    for (std::size_t k = 0; k < B.size(); ++k)
        for (std::size_t i = 0; i < A.size(); ++i)
            comp_product(B[k], A[i], p, e, cols, static_cast<int>(k * A.size() + i), len);
}

namespace {

// Merges the neighbouring runs [lo, mid) and [mid, hi) of the source into the target;
// the right element is taken only when strictly smaller, which keeps the sort stable.
void merge_runs(const dvec& sk, const ivec& si, dvec& tk, ivec& ti, std::size_t lo,
                std::size_t mid, std::size_t hi) {
    // Output starts at lo because the merged run takes up the same range in the target as its two
    // halves did in the source.
    std::size_t l = lo, r = mid, o = lo;
    while (l < mid && r < hi) {
        if (sk[r] < sk[l]) {
            tk[o] = sk[r];
            ti[o++] = si[r++];
        } else {
            tk[o] = sk[l];
            ti[o++] = si[l++];
        }
    }
    // At most one of these two loops has anything to copy, as the loop above ends when one run is
    // used up.
    while (l < mid) { tk[o] = sk[l]; ti[o++] = si[l++]; }
    while (r < hi) { tk[o] = sk[r]; ti[o++] = si[r++]; }
}

// One pass over the whole vector with run width w.
void merge_pass(const dvec& sk, const ivec& si, dvec& tk, ivec& ti, std::size_t w) {
    const std::size_t n = sk.size();
    std::size_t lo = 0;
    for (; lo + 2 * w <= n; lo += 2 * w) merge_runs(sk, si, tk, ti, lo, lo + w, lo + 2 * w);
    // With n = 7 and w = 2, three entries remain at lo = 4 and merge as [4,6) and [6,7). With n =
    // 5 only one remains, and it must still be copied because the target becomes the source of the
    // next pass.
    if (n - lo > w) {
        merge_runs(sk, si, tk, ti, lo, lo + w, n);  // a short pair
    } else {
        for (; lo < n; ++lo) { tk[lo] = sk[lo]; ti[lo] = si[lo]; }  // a single run
    }
}

}  // namespace

// For n = 10 the rounds use w = 1 and w = 4, merging at widths 1, 2, 4 and 8. When 2w already
// reaches n, the second pass is a plain copy back, so the result ends in keys and idx whatever the
// length.
void MergeSort(dvec& keys, ivec& idx) {
    if (keys.size() != idx.size())
        throw kels::Error("The size of the two vector are not indentical! MatFunc::MergeSort");
    const std::size_t n = keys.size();
    if (n < 2) return;
    dvec sk(n);
    ivec si(n);
    // Each round merges into the scratch copies and back, so the caller's vectors hold
    // the runs of width 4w after it.
    for (std::size_t w = 1; w < n; w *= 4) {
        merge_pass(keys, idx, sk, si, w);
        merge_pass(sk, si, keys, idx, 2 * w);
    }
}

// Key {3,1,2} gives the order {1,2,0}, which turns a list {30,10,20} into {10,20,30}. An int
// converts to double exactly, so no order or tie is lost. A list of the wrong length throws after
// those before it have already moved.
void SortTogether(const ivec& key, std::initializer_list<ivec*> lists) {
    dvec keys(key.begin(), key.end());
    ivec order(keys.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
    MergeSort(keys, order);
    for (ivec* l : lists) RearrangeVec(*l, order);
}

void ShuffleVec(const ivec& v, int count, imat& out) {
    // The old rows are destroyed before v is read, so v must not be a row of out.
    out.clear();
    out = ShuffleDraws(v, count).All();
}

void ShuffleVec(const imat& blocks, int count, imat& out) {
    // blocks and out must be different objects, since clearing out would empty the input too.
    out.clear();
    out = ShuffleDraws(blocks, count).All();
}

}  // namespace MatFunc
