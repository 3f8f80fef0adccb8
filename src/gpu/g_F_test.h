#pragma once
// The GPU F-test pipeline on packed design codes: for a window of tests, the F value of
// every test against the trait as observed and against every permuted trait, computed
// on the calling thread's current device (through the process's device back end), in
// single precision. It is the device twin of Hend3_Permu::FValBatchRange and gives the
// same numbers up to single-precision rounding, with each test's own degrees of freedom.
//
// The trait rows stay on the device for a trait's whole scan (TraitRows); a pipeline
// call allocates every other buffer it uses and frees it before it returns. Any failed
// device call or launch ends the process through check_cuda.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/IndexTable.h"
#include "gpu/DeviceBuffer.h"

namespace gpu {

// The N + 1 trait rows of a permutation test, row 0 the residual trait e as observed and
// row r e reordered by permutation r (place i of row r holds e[idx[r * n + i]]), each row
// RowPitch(n) floats long; the padding place of an odd n holds 0.
std::size_t RowPitch(std::size_t n);
std::vector<float> PermutedRows(const double* e, const kels::IndexTable& idx, std::size_t n, int N);

// Rows left out of a test: an observation untyped at a SNP of the test, or at a QTL of
// the background, is left out of that test's fit. Its codes are 0 at those rows D, and
// the device fits it on the other rows as the host's tests on kept rows do: leaving
// rows D out is fitting the background with one more column per row of D (1 at the row,
// 0 elsewhere). With S = I - X_D (X'X)^- X_D' (X_D the background's rows D) and
// E = B X_D' (q x |D|), the test's C grows by E S^- E', its W'z_r - B X'z_r by E S^- u_r
// and the error sum of squares of row r loses u_r' S^- u_r, where u_r holds the trait
// row's residual on X at the rows of D; the error degrees of freedom lose the rank of S
// (the rows D less what X loses with them). Host blocks of one window, M slots a test,
// element-major (slot d of test t at d * T + t, element (i, d) of S^- at (i * M + d) * T + t,
// element (j, d) of E at (j * M + d) * T + t).
struct DroppedRows {
    int M = 0;                    // slots a test (0: no test of the window leaves a row out)
    const int* rows = nullptr;    // the rows left out, first slots first; -1 in an unused slot
    const float* Sinv = nullptr;  // S^-, M x M, 0 beyond the test's rows
    const float* E = nullptr;     // q x M, 0 beyond the test's rows
    const float* rank = nullptr;  // the rank of S, one a test
};

// Taking a background design X (p columns) out of the test columns: the device forms
// W'W - C and W'z_r - B X'z_r from the raw codes, so that its F is that of the columns
// W - X(X'X)^- X'W, with the error of the fit of X and W together. Host blocks hold one
// window, element-major (element j of test t at j * T + t): C = W'X (X'X)^- X'W (q x q),
// B = W'X (X'X)^- (q x p). On the device, once per trait (BackgroundRows): X'z_r for
// every trait row (p x (N + 1)), z_r'z_r less the background's fit to z_r (N + 1) and,
// where tests leave rows out, every trait row's residual on X (d_Z, rows as d_Y).
// error_rank, the rank of X, comes off df2.
struct Background {
    const float* C = nullptr;
    const float* B = nullptr;
    int p = 0;
    const float* d_XtE = nullptr;
    const float* d_YtY = nullptr;
    const float* d_Z = nullptr;
    float error_rank = 0.0f;
    DroppedRows dropped;
};

// What a background explains of every trait row, on the host.
struct BackgroundRows {
    int p = 0;
    float rank = 0.0f;
    std::vector<float> XtE;        // p x (N + 1)
    std::vector<float> YtY;        // N + 1
    std::vector<float> residuals;  // (N + 1) x RowPitch(n) when asked for, else empty
};

// Tests a .. b - 1 with a batch of T tests (b - a <= T): the host block U_epi_bit holds T
// tests of Rsize packed columns of CSize observations (test t at t * Rsize * PackedBytes(CSize)),
// d_Y the trait rows of N permutations. F_Val receives T x (N + 1) values (test t's from
// t * (N + 1), value 0 the observed trait's), df1 and df2 T values; tests beyond b - a get
// zeros. rank_X, R_X and YtY describe the background of the object's tests (0, 0 and e'e
// after InitPermu). batch_name names the batch length in the call texts.
struct BitBatch {
    const float* d_Y = nullptr;
    int N = 0;
    std::size_t a = 0, b = 0, T = 0;
    const unsigned char* U_epi_bit = nullptr;
    int Rsize = 0;
    int CSize = 0;
    float rank_X = 0.0f, R_X = 0.0f, YtY = 0.0f;
    const Background* background = nullptr;
    const char* batch_name = "THREAD_NUM";
};
void F_test_gpu_bit(const BitBatch& batch, float* F_Val, float* df1, float* df2);

// The same pipeline over the window a .. b - 1 as one batch (T = b - a).
void F_test_gpu_bit_all(BitBatch batch, float* F_Val, float* df1, float* df2);

// Device bytes one call needs for T tests, at its peak (M: dropped-row slots a test).
std::size_t BitBatchBytes(std::size_t T, int Rsize, int CSize, int N, int p, int M = 0);
// The F values a device's window holds on the host at most (256 MB).
constexpr std::size_t kMaxWindowFloats = std::size_t{1} << 26;
// The most tests (at least 1) whose call fits in free_bytes, a multiple of
// THREADS_PER_BLOCK when there is room for more than one block of them, and never more
// than the host's F values of max_floats floats allow.
std::size_t BitWindowTests(std::size_t free_bytes, int Rsize, int CSize, int N, int p, int M = 0,
                           std::size_t max_floats = kMaxWindowFloats);

// The trait rows of one trait on the calling thread's current device, with what a
// background explains of them when one is taken out of the test columns; released when
// the object dies.
class TraitRows {
public:
    // rows: (N + 1) x RowPitch(n) floats; background: null or its rows. The sites name
    // the trait rows' calls in the error report.
    TraitRows(const std::vector<float>& rows, const BackgroundRows* background, const CallSite& alloc,
              const CallSite& copy, const CallSite& release);
    const float* d_Y() const { return _Y.get(); }
    // The device part of a background's terms (C, B and the dropped rows' blocks come
    // with each window).
    Background DeviceBackground(const BackgroundRows& rows) const;

private:
    DeviceBuffer<float> _Y, _XtE, _YtY, _Z;
};

}  // namespace gpu
