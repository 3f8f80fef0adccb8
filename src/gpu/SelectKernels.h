#pragma once
// The kernels of the device step of forward selection, each an argument block with a
// body for one thread, as in FtestKernels.h. One thread works on one remaining
// candidate c: it forms the cross products of the candidate model [X W] (X the current
// model's columns, W the candidate's), decomposes them and turns the reduction into the
// P-value of the candidate's F test. One more thread, after the candidates, works on X
// alone, so that the rank of X comes from the same single-precision decomposition and
// rank rule as the candidates' ranks.
//
// Slice s of a per-thread block (s < count) holds element j at j * count + s, so that
// neighbouring threads read neighbouring addresses. The candidates' columns lie in
// X_Slct with the candidate index fastest: value l of column k of candidate c at
// c + ttl_rmain * (l + Csize * k).
//
// This header is compiled by the host compiler and by nvcc; it keeps to C++17.

#include <math.h>

#include <cstddef>

#include "gpu/FtestKernels.h"
#include "gpu/Launch.h"

namespace gpu {

// A singular value below this share of the largest one of its matrix counts as zero:
// a relative rule, suited to single precision and to cross products of any scale.
inline constexpr float kSelectRankTolerance = 1e-6f;

// log Gamma(x) for x > 0 (Lanczos' series), in single precision on both back ends.
KELS_HD inline float LogGammaFloat(float x) {
    const float cof[6] = {76.18009172947146f, -86.50532032941677f, 24.01409824083091f,
                          -1.231739572450155f, 0.1208650973866179e-2f, -0.5395239384953e-5f};
    float y = x, tmp = x + 5.5f;
    tmp -= (x + 0.5f) * logf(tmp);
    float ser = 1.000000000190015f;
    for (int j = 0; j < 6; ++j) ser += cof[j] / (y += 1.0f);
    return -tmp + logf(2.5066282746310005f * ser / x);
}

// The continued fraction of the incomplete beta function (modified Lentz).
KELS_HD inline float BetaFractionFloat(float a, float b, float x) {
    const float tiny = 1e-30f, eps = 3e-7f;
    const float qab = a + b, qap = a + 1.0f, qam = a - 1.0f;
    float c = 1.0f, d = 1.0f - qab * x / qap;
    if (fabsf(d) < tiny) d = tiny;
    d = 1.0f / d;
    float h = d;
    for (int m = 1; m <= 300; ++m) {
        const float fm = static_cast<float>(m), m2 = 2.0f * fm;
        float aa = fm * (b - fm) * x / ((qam + m2) * (a + m2));
        d = 1.0f + aa * d;
        if (fabsf(d) < tiny) d = tiny;
        c = 1.0f + aa / c;
        if (fabsf(c) < tiny) c = tiny;
        d = 1.0f / d;
        h *= d * c;
        aa = -(a + fm) * (qab + fm) * x / ((a + m2) * (qap + m2));
        d = 1.0f + aa * d;
        if (fabsf(d) < tiny) d = tiny;
        c = 1.0f + aa / c;
        if (fabsf(c) < tiny) c = tiny;
        d = 1.0f / d;
        const float del = d * c;
        h *= del;
        if (fabsf(del - 1.0f) < eps) break;
    }
    return h;
}

// The upper tail of F(df1, df2) at F: I_x(df2 / 2, df1 / 2) with x = df2 / (df2 + df1 F);
// 1 for degrees of freedom of zero or below.
KELS_HD inline float FUpperTailFloat(float df1, float df2, float F) {
    if (!(df1 > 0.0f) || !(df2 > 0.0f)) return 1.0f;
    const float a = 0.5f * df2, b = 0.5f * df1;
    const float x = df2 / (df2 + df1 * F);
    if (!(x > 0.0f)) return 0.0f;
    if (!(x < 1.0f)) return 1.0f;
    const float front =
        expf(LogGammaFloat(a + b) - LogGammaFloat(a) - LogGammaFloat(b) + a * logf(x) + b * logf(1.0f - x));
    if (x < (a + 1.0f) / (a + b + 2.0f)) return front * BetaFractionFloat(a, b, x) / a;
    return 1.0f - front * BetaFractionFloat(b, a, 1.0f - x) / b;
}

// d_MatMul_slct: for thread s < count with c = remain[s] (c < 0: no candidate, X
// alone), the Rsize x Rsize matrix [X W]'[X W] into slice s of XtX and [X W]'y into
// slice s of YtX, X first. Sums over the observations add chunks of kChunk values, so
// that their rounding grows with the chunk and the number of chunks, not with n.
struct MatMulSlct {
    const float* Y;
    const float* X_Slct;
    const float* X_F;  // FactSize columns of Csize values
    const int* remain;
    float* XtX;
    float* YtX;
    std::size_t count;
    int TestSize, Csize, FactSize, Rsize;
    std::size_t ttl_rmain;
    static constexpr int kChunk = 16;

    // Value l of column k of the candidate model of candidate c.
    KELS_HD float At(int c, int k, int l) const {
        if (k < FactSize) return X_F[static_cast<std::size_t>(k) * Csize + l];
        if (c < 0) return 0.0f;
        const std::size_t col = static_cast<std::size_t>(k - FactSize);
        return X_Slct[static_cast<std::size_t>(c) + ttl_rmain * (static_cast<std::size_t>(l) + Csize * col)];
    }
    KELS_HD float Dot(int c, int a, const float* y, int b) const {
        float s = 0.0f;
        for (int l0 = 0; l0 < Csize; l0 += kChunk) {
            const int l1 = l0 + kChunk < Csize ? l0 + kChunk : Csize;
            float part = 0.0f;
            for (int l = l0; l < l1; ++l) part += At(c, a, l) * (y ? y[l] : At(c, b, l));
            s += part;
        }
        return s;
    }
    KELS_HD void operator()(const ThreadCtx& ctx) const {
        const std::size_t s = ctx.global_x();
        if (s >= count) return;
        const int c = remain[s];
        for (int a = 0; a < Rsize; ++a) {
            YtX[static_cast<std::size_t>(a) * count + s] = Dot(c, a, Y, 0);
            for (int b = a; b < Rsize; ++b) {
                const float v = Dot(c, a, nullptr, b);
                XtX[static_cast<std::size_t>(a * Rsize + b) * count + s] = v;
                XtX[static_cast<std::size_t>(b * Rsize + a) * count + s] = v;
            }
        }
    }
};

// ker_SVDCMP_slct: slice s of XtX decomposed as U diag(w) V' (U over it, w into slice s
// of w, V into slice s of v); singular values below tolerance times the largest of the
// slice count as zero. rv is the slice's work space (unused by this method).
struct SvdcmpSlct {
    std::size_t count;
    float* XtX;
    float* w;
    float* v;
    float* rv;
    int Rsize;
    float tolerance;

    KELS_HD void operator()(const ThreadCtx& ctx) const {
        const std::size_t s = ctx.global_x();
        if (s >= count) return;
        SymmetricSvd(XtX, w, v, Rsize, count, s);
        float top = 0.0f;
        for (int j = 0; j < Rsize; ++j) top = fmaxf(top, w[static_cast<std::size_t>(j) * count + s]);
        for (int j = 0; j < Rsize; ++j) {
            float& wj = w[static_cast<std::size_t>(j) * count + s];
            if (!(wj >= tolerance * top) || wj == 0.0f) wj = 0.0f;
        }
    }
};

// ker_psudoInversion_slct: for thread s < left_num, with r the number of non-zero
// singular values of slice s and rank_X that of slice left_num (X alone), R(X, W) = b'Gb
// (b = slice s of YtX, G = V diag(1/w) U' over the non-zero w), df1 = r - rank_X (0 when
// W adds nothing: never negative), df2 = Csize - r, and the F rule with y'y and R(X) as
// given; the upper-tail P-value of that F goes to rv[s].
struct PseudoInverseSlct {
    float* rv;
    const float* YtX;
    std::size_t left_num;
    int Rsize;
    const float* U;
    const float* v;
    const float* w;
    int Csize;
    float YtY, R_X;

    KELS_HD int Rank(std::size_t s, std::size_t count) const {
        int r = 0;
        for (int j = 0; j < Rsize; ++j)
            if (w[static_cast<std::size_t>(j) * count + s] > 0.0f) ++r;
        return r;
    }
    KELS_HD void operator()(const ThreadCtx& ctx) const {
        const std::size_t s = ctx.global_x(), count = left_num + 1;
        if (s >= left_num) return;
        const int r = Rank(s, count), rank_X = Rank(left_num, count);
        auto at = [&](const float* m, int i, int j) { return m[static_cast<std::size_t>(i * Rsize + j) * count + s]; };
        float R = 0.0f;
        for (int m = 0; m < Rsize; ++m) {
            const float wm = w[static_cast<std::size_t>(m) * count + s];
            if (wm == 0.0f) continue;
            float vb = 0.0f, ub = 0.0f;
            for (int i = 0; i < Rsize; ++i) {
                const float b = YtX[static_cast<std::size_t>(i) * count + s];
                vb += at(v, i, m) * b;
                ub += at(U, i, m) * b;
            }
            R += vb * ub / wm;
        }
        const float df1 = r > rank_X ? static_cast<float>(r - rank_X) : 0.0f;
        const float df2 = static_cast<float>(Csize - r);
        const float F = FRuleFloat(R, df1, df2, R_X, YtY);
        rv[s] = F > 0.0f ? FUpperTailFloat(df1, df2, F) : 1.0f;
    }
};

// Where the build's device code for each selection kernel starts (null entries in the
// builds without the device step of forward selection).
struct SelectKernelEntries {
    DeviceEntry matmul = nullptr;          // d_MatMul_slct
    DeviceEntry svdcmp = nullptr;          // ker_SVDCMP_slct
    DeviceEntry pseudo_inverse = nullptr;  // ker_psudoInversion_slct
};
const SelectKernelEntries& DeviceSelectKernels();
// Whether forward selection may take its steps on a device: only the full GPU flavour,
// whose kels_gpu holds the kernels' device code, says yes.
bool ForwardOnDevice();

}  // namespace gpu
