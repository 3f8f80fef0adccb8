#pragma once
// The kernels of the GPU F tests, each an argument block with a body that runs for one
// thread of the launch. The same bodies run on a CUDA device (FtestKernels.cu wraps
// each in a __global__ function) and on the emulated device. One thread works on one
// test; the values of a test lie element-major (element j of test t at j * T + t, T the
// batch length), so that neighbouring threads read neighbouring addresses. Tests a + t
// with t >= T or a + t >= b are not in the batch and their threads do nothing.
//
// Every device value is a float. The bodies avoid anything the two compilers could
// evaluate differently (no contraction into fused multiply-adds, no fast math), so the
// device and the emulated device give the same bits.
//
// This header is compiled by the host compiler and by nvcc; it keeps to C++17.

#include <math.h>

#include <cstddef>

#include "gpu/Launch.h"
#include "gpu/PackedCodes.h"

namespace gpu {

// THREADS_PER_BLOCK: the threads of every one-dimensional launch.
inline constexpr unsigned kThreadsPerBlock = 256;
// Transpositions work on tiles of kTile x kTile elements.
inline constexpr unsigned kTile = 16;
// The widest test the device decomposition takes (columns of one test).
inline constexpr int kMaxTestColumns = 32;
// The most rows one test on the device leaves out (a thread keeps the trait row's
// values at them at hand); a test that leaves out more is tested on the host.
inline constexpr int kMaxDroppedRows = 32;
// Singular values at or below this share of the largest diagonal element of a test's
// W'W (before the background is taken out) count as zero: single precision cannot tell
// a smaller one from rounding.
inline constexpr float kRelativeRankTolerance = 4e-6f;

// The window of tests of one batch.
struct Batch {
    std::size_t a = 0, b = 0, T = 0;
    KELS_HD bool Has(std::size_t t) const { return t < T && a + t < b; }
};

// out = the transpose of in (rows x cols, row after row): out[c * rows + r] = in[r * cols + c].
// Blocks of kTile x kTile threads; the grid's x dimension walks the rows when rows_on_x,
// else the columns, so the long dimension (the tests) can always take x.
template <class E>
struct Transpose {
    E* out;
    const E* in;
    std::size_t rows, cols;
    bool rows_on_x;
    static constexpr std::size_t kSharedBytes = sizeof(E) * kTile * kTile;

    KELS_HD void Origin(const ThreadCtx& c, std::size_t* r0, std::size_t* c0) const {
        const std::size_t bx = static_cast<std::size_t>(c.block.x) * kTile;
        const std::size_t by = static_cast<std::size_t>(c.block.y) * kTile;
        *r0 = rows_on_x ? bx : by;
        *c0 = rows_on_x ? by : bx;
    }
    // Phase 1: the block's tile of in into shared memory.
    KELS_HD void Load(const ThreadCtx& c, unsigned char* shared) const {
        E* tile = reinterpret_cast<E*>(shared);
        std::size_t r0, c0;
        Origin(c, &r0, &c0);
        const std::size_t r = r0 + c.thread.y, col = c0 + c.thread.x;
        if (r < rows && col < cols) tile[c.thread.y * kTile + c.thread.x] = in[r * cols + col];
    }
    // Phase 2, after every thread of the block has loaded: the tile, transposed, into out.
    KELS_HD void Store(const ThreadCtx& c, unsigned char* shared) const {
        const E* tile = reinterpret_cast<const E*>(shared);
        std::size_t r0, c0;
        Origin(c, &r0, &c0);
        const std::size_t col = c0 + c.thread.y, r = r0 + c.thread.x;
        if (r < rows && col < cols) out[col * rows + r] = tile[c.thread.x * kTile + c.thread.y];
    }
};

// d_MatMul_bit: A = W'W of every test from its packed codes (q columns of bitCSize bytes),
// less C (the part of W'W that the background explains) when C is given; scale receives
// the largest diagonal element of W'W itself. Products of codes are multiples of 1/16,
// so the sums are exact in single precision for any realistic sample.
struct MatMulBit {
    Batch batch;
    int q;
    std::size_t bitCSize;
    const unsigned char* codes;
    float* XtX;
    float* scale;
    const float* C;  // q x q per test, or null

    KELS_HD void operator()(const ThreadCtx& c) const {
        const std::size_t t = c.global_x(), T = batch.T;
        if (!batch.Has(t)) return;
        float top = 0.0f;
        for (int k = 0; k < q; ++k)
            for (int l = k; l < q; ++l) {
                const unsigned char* ck = codes + static_cast<std::size_t>(k) * bitCSize * T + t;
                const unsigned char* cl = codes + static_cast<std::size_t>(l) * bitCSize * T + t;
                float s = 0.0f;
                for (std::size_t i = 0; i < bitCSize; ++i) {
                    const unsigned bk = ck[i * T], bl = cl[i * T];
                    s += UnpackCode(bk >> 4) * UnpackCode(bl >> 4);
                    s += UnpackCode(bk & 15u) * UnpackCode(bl & 15u);
                }
                if (k == l && s > top) top = s;
                const std::size_t kl = static_cast<std::size_t>(k * q + l) * T + t;
                const std::size_t lk = static_cast<std::size_t>(l * q + k) * T + t;
                if (C) s -= C[kl];
                XtX[kl] = s;
                XtX[lk] = s;
            }
        scale[t] = top;
    }
};

// A = U diag(w) V' of thread t's symmetric q x q matrix in u (element (i, j) at
// (i * q + j) * T + t), U written over it: the cyclic Jacobi method gives A = V diag(l) V';
// then w = |l| and U = V with the sign of l. No singular value is set to zero here.
KELS_HD inline void SymmetricSvd(float* u, float* w, float* v, int q, std::size_t T, std::size_t t) {
    auto at = [&](float* m, int i, int j) -> float& { return m[static_cast<std::size_t>(i * q + j) * T + t]; };
    for (int i = 0; i < q; ++i)
        for (int j = 0; j < q; ++j) at(v, i, j) = i == j ? 1.0f : 0.0f;
    const float eps = 5.9604645e-08f;  // half the float epsilon
    for (int sweep = 0; sweep < 60; ++sweep) {
        bool rotated = false;
        for (int p = 0; p + 1 < q; ++p)
            for (int r = p + 1; r < q; ++r) {
                const float apr = at(u, p, r);
                if (apr == 0.0f) continue;
                const float app = at(u, p, p), arr = at(u, r, r);
                if (fabsf(apr) <= eps * sqrtf(fabsf(app)) * sqrtf(fabsf(arr))) {
                    at(u, p, r) = 0.0f;
                    at(u, r, p) = 0.0f;
                    continue;
                }
                const float theta = (arr - app) / (2.0f * apr);
                const float ta = fabsf(theta);
                float tn = ta > 1e15f ? 0.5f / ta : 1.0f / (ta + sqrtf(1.0f + theta * theta));
                if (theta < 0.0f) tn = -tn;
                const float cs = 1.0f / sqrtf(1.0f + tn * tn), sn = tn * cs;
                for (int k = 0; k < q; ++k) {
                    const float akp = at(u, k, p), akr = at(u, k, r);
                    at(u, k, p) = cs * akp - sn * akr;
                    at(u, k, r) = sn * akp + cs * akr;
                }
                for (int k = 0; k < q; ++k) {
                    const float apk = at(u, p, k), ark = at(u, r, k);
                    at(u, p, k) = cs * apk - sn * ark;
                    at(u, r, k) = sn * apk + cs * ark;
                }
                at(u, p, r) = 0.0f;
                at(u, r, p) = 0.0f;
                for (int k = 0; k < q; ++k) {
                    const float vkp = at(v, k, p), vkr = at(v, k, r);
                    at(v, k, p) = cs * vkp - sn * vkr;
                    at(v, k, r) = sn * vkp + cs * vkr;
                }
                rotated = true;
            }
        if (!rotated) break;
    }
    for (int j = 0; j < q; ++j) {
        const float l = at(u, j, j);
        w[static_cast<std::size_t>(j) * T + t] = fabsf(l);
        for (int i = 0; i < q; ++i) at(u, i, j) = l < 0.0f ? -at(v, i, j) : at(v, i, j);
    }
}

// ker_SVDCMP: the decomposition of every test's q x q matrix in u (SymmetricSvd).
// Singular values at or below the tolerance, or below kRelativeRankTolerance of the
// test's scale, count as zero.
struct Svdcmp {
    Batch batch;
    int q;
    float* u;
    float* w;
    float* v;
    float tolerance;
    const float* scale;

    KELS_HD void operator()(const ThreadCtx& c) const {
        const std::size_t t = c.global_x(), T = batch.T;
        if (!batch.Has(t)) return;
        SymmetricSvd(u, w, v, q, T, t);
        const float floor = kRelativeRankTolerance * scale[t];
        const float zero = tolerance > floor ? tolerance : floor;
        for (int j = 0; j < q; ++j) {
            float& wj = w[static_cast<std::size_t>(j) * T + t];
            if (!(wj > zero)) wj = 0.0f;
        }
    }
};

// ker_psudoInversion_: G = V diag(1/w, zero where w is 0) U' over XtX; with k the number
// of non-zero singular values, df1 = |k - rank_X| and df2 = n - k - error_rank, per test
// (error_rank: the rank of a background taken out of the columns, 0 when none is; less
// drop_rank[t] where the test leaves rows out, see DroppedRows in g_F_test.h).
struct PseudoInverse {
    Batch batch;
    int q;
    float* XtX;
    const float* u;
    const float* v;
    const float* w;
    float* df1;
    float* df2;
    float rank_X;
    float n;
    float error_rank;
    const float* drop_rank;  // one a test, or null

    KELS_HD void operator()(const ThreadCtx& c) const {
        const std::size_t t = c.global_x(), T = batch.T;
        if (!batch.Has(t)) return;
        auto at = [&](const float* m, int i, int j) { return m[static_cast<std::size_t>(i * q + j) * T + t]; };
        int k = 0;
        for (int j = 0; j < q; ++j)
            if (w[static_cast<std::size_t>(j) * T + t] > 0.0f) ++k;
        for (int i = 0; i < q; ++i)
            for (int j = 0; j < q; ++j) {
                float g = 0.0f;
                for (int m = 0; m < q; ++m) {
                    const float wm = w[static_cast<std::size_t>(m) * T + t];
                    if (wm > 0.0f) g += at(v, i, m) / wm * at(u, j, m);
                }
                XtX[static_cast<std::size_t>(i * q + j) * T + t] = g;
            }
        df1[t] = fabsf(static_cast<float>(k) - rank_X);
        df2[t] = n - static_cast<float>(k) - error_rank - (drop_rank ? drop_rank[t] : 0.0f);
    }
};

// The F rule in single precision: F = 0 when a degree of freedom or a mean square is
// zero, below the (double) machine epsilon or above 1e28.
KELS_HD inline float FRuleFloat(float R, float df1, float df2, float R_X, float YtY) {
    const float eps = 2.220446049250313e-16f, huge = 1e28f;
    if (!(df1 > eps && df1 <= huge && df2 > eps && df2 <= huge)) return 0.0f;
    const float msa = fabsf(R - R_X) / df1, mse = fabsf(YtY - R) / df2;
    if (!(msa >= eps && msa <= huge && mse >= eps && mse <= huge)) return 0.0f;
    return msa / mse;
}

// Fval_kernel_bit: for every test and trait row r = 0 .. N, v = W'y_r (less B X'y_r when
// the background is taken out of the columns), R = v'Gv and the F rule with the test's
// own degrees of freedom and the error sum of squares YtY - R (YtY_rows[r] - R when the
// background's fit differs from row to row); the F goes to F[r * T + t]. Row r of Y starts at r * 2 * bitCSize
// (an even pitch; the padding place holds 0 and its code reads as 0). A test that leaves
// rows out (M slots of them, see DroppedRows in g_F_test.h) adds E S^- u_r to v and takes
// u_r' S^- u_r off the error sum of squares, u_r the residual row Z_r at its rows.
struct FvalBit {
    Batch batch;
    const float* Y;
    int N;
    int q;
    std::size_t bitCSize;
    const unsigned char* codes;
    float* YtX;      // q per test: scratch for v
    const float* G;  // q x q per test
    const float* df1;
    const float* df2;
    float R_X, YtY;
    float* F;
    const float* B;    // q x p per test, or null
    const float* XtE;  // p x (N + 1), row k of the background against every trait row
    int p;
    const float* YtY_rows;  // N + 1, or null
    const float* Z;         // residual trait rows, as Y, where tests leave rows out
    int M;                  // dropped-row slots a test (0: none)
    const int* drop_rows;   // M a test, -1 in an unused slot
    const float* Sinv;      // M x M a test
    const float* E;         // q x M a test
    static constexpr std::size_t kChunk = 16;

    KELS_HD void operator()(const ThreadCtx& c) const {
        const std::size_t t = c.global_x(), T = batch.T;
        if (!batch.Has(t)) return;
        const std::size_t pitch = 2 * bitCSize, rows = static_cast<std::size_t>(N) + 1;
        for (std::size_t r = 0; r < rows; ++r) {
            const float* y = Y + r * pitch;
            for (int j = 0; j < q; ++j) {
                const unsigned char* cj = codes + static_cast<std::size_t>(j) * bitCSize * T + t;
                // Sums of kChunk bytes added up: the rounding error grows with the
                // chunk and the number of chunks, not with n.
                float s = 0.0f;
                for (std::size_t i0 = 0; i0 < bitCSize; i0 += kChunk) {
                    const std::size_t i1 = i0 + kChunk < bitCSize ? i0 + kChunk : bitCSize;
                    float part = 0.0f;
                    for (std::size_t i = i0; i < i1; ++i) {
                        const unsigned byte = cj[i * T];
                        part += y[2 * i] * UnpackCode(byte >> 4);
                        part += y[2 * i + 1] * UnpackCode(byte & 15u);
                    }
                    s += part;
                }
                if (B)
                    for (int k = 0; k < p; ++k)
                        s -= B[static_cast<std::size_t>(j * p + k) * T + t] * XtE[static_cast<std::size_t>(k) * rows + r];
                YtX[static_cast<std::size_t>(j) * T + t] = s;
            }
            float yy = YtY_rows ? YtY_rows[r] : YtY;
            if (M > 0) yy -= DroppedRowsPart(t, T, r * pitch);
            float R = 0.0f;
            for (int i = 0; i < q; ++i) {
                float gi = 0.0f;
                for (int j = 0; j < q; ++j)
                    gi += G[static_cast<std::size_t>(i * q + j) * T + t] * YtX[static_cast<std::size_t>(j) * T + t];
                R += YtX[static_cast<std::size_t>(i) * T + t] * gi;
            }
            F[r * T + t] = FRuleFloat(R, df1[t], df2[t], R_X, yy);
        }
    }
    // For the residual row starting at Z + start: adds E S^- u to v (YtX) and returns u' S^- u.
    KELS_HD float DroppedRowsPart(std::size_t t, std::size_t T, std::size_t start) const {
        float u[kMaxDroppedRows];
        int m = 0;
        for (; m < M; ++m) {
            const int i = drop_rows[static_cast<std::size_t>(m) * T + t];
            if (i < 0) break;
            u[m] = Z[start + static_cast<std::size_t>(i)];
        }
        float uSu = 0.0f;
        for (int a = 0; a < m; ++a) {
            float s = 0.0f;
            for (int d = 0; d < m; ++d) s += Sinv[static_cast<std::size_t>(a * M + d) * T + t] * u[d];
            uSu += u[a] * s;
            for (int j = 0; j < q; ++j) YtX[static_cast<std::size_t>(j) * T + t] += E[static_cast<std::size_t>(j * M + a) * T + t] * s;
        }
        return uSu;
    }
};

// Where the build's device code for each kernel starts (null entries where the build
// has none).
struct KernelEntries {
    DeviceEntry transpose_float = nullptr;  // ker_transpose
    DeviceEntry transpose_bit = nullptr;    // ker_transpose_bit
    DeviceEntry matmul_bit = nullptr;       // d_MatMul_bit
    DeviceEntry svdcmp = nullptr;           // ker_SVDCMP
    DeviceEntry pseudo_inverse = nullptr;   // ker_psudoInversion_
    DeviceEntry fval_bit = nullptr;         // Fval_kernel_bit
};
const KernelEntries& DeviceKernels();

}  // namespace gpu
