#include "ftest/Hend3_Permu_MV.h"

#include <algorithm>
#include <array>
#include <type_traits>
#include <utility>

#include "base/Error.h"
#include "ftest/Hend3_Permu.h"
#include "numeric/StatFunc.h"
#include "numeric/function.h"
#include "numeric/mat_function.h"

namespace {

constexpr double kSvdTolerance = 1e-8;
// Multiply-adds of one test's gathers from which its permutation rows run in parallel.
constexpr double kParallelWork = 5e7;

// V = W'E_r for R consecutive rows of the index table (entry c*T + k of block r: test
// column c, trait k), from the residual group observation after observation (Y, n x T)
// and the test columns observation after observation (Wt, n x Q). The sums stay in
// registers and run over the observations in ascending order, so a row's result does
// not depend on the rows it is gathered with.
template <std::size_t T, std::size_t Q, std::size_t R, class Index>
void Gather(const double* Y, const Index* idx, std::size_t n, const double* Wt, double* V) {
    double a[R][Q * T] = {};
    for (std::size_t i = 0; i < n; ++i) {
        const double* w = Wt + i * Q;
#pragma GCC unroll 2
        for (std::size_t r = 0; r < R; ++r) {
            const double* y = Y + static_cast<std::size_t>(idx[r * n + i]) * T;
#pragma GCC unroll 4
            for (std::size_t c = 0; c < Q; ++c)
#pragma GCC unroll 4
                for (std::size_t k = 0; k < T; ++k) a[r][c * T + k] += w[c] * y[k];
        }
    }
    for (std::size_t r = 0; r < R; ++r) std::copy(a[r], a[r] + Q * T, V + r * Q * T);
}

// One row, any number of traits and columns.
template <class Index>
void GatherAny(std::size_t T, std::size_t Q, const double* Y, const Index* idx, std::size_t n,
               const double* Wt, double* V) {
    std::fill(V, V + Q * T, 0.0);
    for (std::size_t i = 0; i < n; ++i) {
        const double* y = Y + static_cast<std::size_t>(idx[i]) * T;
        const double* w = Wt + i * Q;
        for (std::size_t c = 0; c < Q; ++c)
            for (std::size_t k = 0; k < T; ++k) V[c * T + k] += w[c] * y[k];
    }
}

template <class Index>
using GatherFn = void (*)(const double*, const Index*, std::size_t, const double*, double*);
constexpr std::size_t kMaxFixed = 4;  // traits and columns up to this have kernels of their own

template <std::size_t R, class Index, std::size_t... I>
constexpr std::array<GatherFn<Index>, sizeof...(I)> Kernels(std::index_sequence<I...>) {
    return {&Gather<I / kMaxFixed + 1, I % kMaxFixed + 1, R, Index>...};
}
// The kernels of R rows at once for index entries of type Index.
template <std::size_t R, class Index>
constexpr auto kGather = Kernels<R, Index>(std::make_index_sequence<kMaxFixed * kMaxFixed>{});

}  // namespace

Hend3_Permu_MV::Hend3_Permu_MV(int permu_times) : _PermuTimes(permu_times) {
    if (permu_times < 0) throw kels::Error("Illegal permutation times! Hend3_Permu_MV::Hend3_Permu_MV");
}

Hend3_Permu_MV::~Hend3_Permu_MV() = default;

void Hend3_Permu_MV::InitPermu(const imat& sequences) {
    RequireGroup("CalcuYtY must run before InitPermu! Hend3_Permu_MV::InitPermu");
    const std::size_t n = static_cast<std::size_t>(_n);
    const std::size_t t = static_cast<std::size_t>(_trait_num);
    ftest_detail::BuildPermuIdx(sequences, n, static_cast<std::size_t>(_PermuTimes), _PermuIdx,
                                "Too few permutation sequences! Hend3_Permu_MV::InitPermu",
                                "Illegal permutation sequence! Hend3_Permu_MV::InitPermu");
    BuildX();
    _bg = Projector(_X, n);
    _R_bg.clear();
    dvec e(t * n);
    Residual(_Y, e);
    _Y = e;
    ClearX();
    _R_X_mat.assign(t, dvec(t, 0.0));
    _rank_X = 0.0;
    // E0'E0 takes the place of Y'Y; the raw traits' sums of squares stay the scale of
    // the exact-fit test, since the residuals of a trait the background fits are noise.
    const dvec raw_ss = _trait_ss;
    CalcuYtY();
    _trait_ss = raw_ss;
    _Yobs.resize(n * t);
    for (std::size_t k = 0; k < t; ++k)
        for (std::size_t i = 0; i < n; ++i) _Yobs[i * t + k] = _Y[k * n + i];
}

void Hend3_Permu_MV::RequirePermu(const char* where) const {
    if (_PermuIdx.empty()) throw kels::Error(where);
}

void Hend3_Permu_MV::ReductionPermuMV(double* R, double* rank) {
    RequirePermu("InitPermu must run before the permutation tests! Hend3_Permu_MV::ReductionPermuMV");
    const std::size_t n = static_cast<std::size_t>(_n);
    const std::size_t t = static_cast<std::size_t>(_trait_num);
    const std::size_t q = static_cast<std::size_t>(_TestSize);
    if (q == 0) throw kels::Error("Can not inverse this matrix! mat_function::inverse_svdcmp");

    // G = (W'W)^-, the same for every row; W observation after observation for the gathers.
    dmat G(q, dvec(q, 0.0));
    dvec Wt(n * q);
    for (std::size_t a = 0; a < q; ++a) {
        const double* wa = &_TestMat[a * n];
        for (std::size_t i = 0; i < n; ++i) Wt[i * q + a] = wa[i];
        for (std::size_t b = a; b < q; ++b) {
            const double* wb = &_TestMat[b * n];
            double s = 0.0;
            for (std::size_t i = 0; i < n; ++i) s += wa[i] * wb[i];
            G[a][b] = G[b][a] = s;
        }
    }
    *rank = mat_function::inverse_svdcmp(G, kSvdTolerance);

    const std::size_t rows = static_cast<std::size_t>(_PermuTimes) + 1;
    const double* Y = _Yobs.data();
    const bool fixed = t <= kMaxFixed && q <= kMaxFixed;
    const std::size_t kernel = fixed ? (t - 1) * kMaxFixed + (q - 1) : 0;
    const std::size_t pairs = (rows + 1) / 2;
    // One test is a few milliseconds of work: threads pay off only for large ones, and
    // on a busy machine their barrier would cost more than the test itself.
    const bool threads = static_cast<double>(rows) * static_cast<double>(n * q * t) >= kParallelWork;
#pragma omp parallel if (threads)
    {
        dvec V(2 * q * t), GV(q * t);  // V = W'E_r of two rows, GV = G V of one
#pragma omp for schedule(static)
        for (std::size_t pr = 0; pr < pairs; ++pr) {
            const std::size_t r0 = 2 * pr;
            const std::size_t count = std::min<std::size_t>(2, rows - r0);
            _PermuIdx.Visit([&](const auto* idx) {
                using Index = std::remove_cvref_t<decltype(*idx)>;
                if (!fixed) {
                    for (std::size_t k = 0; k < count; ++k)
                        GatherAny(t, q, Y, idx + (r0 + k) * n, n, Wt.data(), &V[k * q * t]);
                } else if (count == 2) {
                    kGather<2, Index>[kernel](Y, idx + r0 * n, n, Wt.data(), V.data());
                } else {
                    kGather<1, Index>[kernel](Y, idx + r0 * n, n, Wt.data(), V.data());
                }
            });
            for (std::size_t b = 0; b < count; ++b) {
                const double* Vb = &V[b * q * t];
                for (std::size_t c = 0; c < q; ++c)
                    for (std::size_t k = 0; k < t; ++k) {
                        double s = 0.0;
                        for (std::size_t d = 0; d < q; ++d) s += G[c][d] * Vb[d * t + k];
                        GV[c * t + k] = s;
                    }
                double* Rr = R + (r0 + b) * t * t;
                for (std::size_t k = 0; k < t; ++k)
                    for (std::size_t l = 0; l <= k; ++l) {
                        double s = 0.0;
                        for (std::size_t c = 0; c < q; ++c) s += Vb[c * t + k] * GV[c * t + l];
                        Rr[k * t + l] = Rr[l * t + k] = s;
                    }
            }
        }
    }
}

void Hend3_Permu_MV::RowsF(const dmat& W, double background_rank, const double* R_bg, double* F, TestDF* df) {
    const std::size_t t = static_cast<std::size_t>(_trait_num);
    const std::size_t rows = static_cast<std::size_t>(_PermuTimes) + 1;
    SetTestMat(W);
    _R.resize(rows * t * t);
    double rank = 0.0;
    ReductionPermuMV(_R.data(), &rank);  // an empty W throws before anything changes
    _TestMat.clear();
    _TestSize = 0;

    const RaoDf rao = RaoDegrees(_trait_num, _n - background_rank - rank, std::fabs(rank - _rank_X));
    _DF_A = rao.df1_int;
    _DF_E = rao.df2_int;
    if (df) *df = TestDF{rao.df1_int, rao.df2_int};
    std::fill(F, F + rows, 0.0);
    if (!rao.ok) return;
    dmat E(t, dvec(t)), EH(t, dvec(t));
    ivec pivots(t);
    double D0 = 0.0;
    for (std::size_t r = 0; r < rows; ++r) {
        // E + H: what the background leaves of the row (the same for every row unless
        // the background is fitted to each reordered row).
        if (R_bg || r == 0) {
            for (std::size_t k = 0; k < t; ++k)
                for (std::size_t l = 0; l < t; ++l)
                    EH[k][l] = _YtY_mat[k][l] - (R_bg ? R_bg[r * t * t + k * t + l] : _R_X_mat[k][l]);
            // A trait that the background fits exactly leaves no error to test against.
            D0 = FittedExactly(EH) ? 0.0 : AbsDet(EH, pivots);
        }
        if (!(D0 > 0.0)) continue;
        const double* Rr = &_R[r * t * t];
        for (std::size_t k = 0; k < t; ++k)
            for (std::size_t l = 0; l < t; ++l)
                E[k][l] = _YtY_mat[k][l] - Rr[k * t + l] - (R_bg ? R_bg[r * t * t + k * t + l] : 0.0);
        if (!FittedExactly(E)) F[r] = RaoF(AbsDet(E, pivots) / D0, rao);
    }
}

void Hend3_Permu_MV::FValPermu(const dmat& W, std::vector<double>& F) {
    RequirePermu("InitPermu must run before the permutation tests! Hend3_Permu_MV::FValPermu");
    F.assign(static_cast<std::size_t>(_PermuTimes) + 1, 0.0);
    RowsF(W, 0.0, nullptr, F.data(), nullptr);
}

void Hend3_Permu_MV::FValBatch(int count, const std::vector<dmat>& tests, dmat& results, std::vector<TestDF>* dfs) {
    RequirePermu("InitPermu must run before the permutation tests! Hend3_Permu_MV::FValBatch");
    Batch(count, tests, nullptr, results, dfs);
}

void Hend3_Permu_MV::Batch(int count, const std::vector<dmat>& tests, const double* R_bg, dmat& results,
                           std::vector<TestDF>* dfs) {
    const std::size_t c = static_cast<std::size_t>(std::max(count, 0));
    if (tests.size() < c) throw kels::Error("Fewer tests than the batch holds! Hend3_Permu_MV::FValBatch");
    if (results.size() < c) results.resize(c);
    if (dfs) dfs->resize(c);
    for (std::size_t i = 0; i < c; ++i) {
        results[i].assign(static_cast<std::size_t>(_PermuTimes) + 1, 0.0);
        RowsF(tests[i], _bg.rank(), R_bg, results[i].data(), dfs ? &(*dfs)[i] : nullptr);
    }
}

void Hend3_Permu_MV::FValBatchKept(int a, int b, const std::vector<dmat>& tests, const std::vector<ivec>& drops,
                                   dmat& results, std::vector<TestDF>* dfs) {
    RequirePermu("InitPermu must run before the permutation tests! Hend3_Permu_MV::FValBatchKept");
    const long long end = std::min<long long>(static_cast<long long>(a) + Hend3_Permu::Window(), b);
    if (end <= a) return;
    const std::size_t c = static_cast<std::size_t>(end - a);
    if (tests.size() < c || drops.size() < c)
        throw kels::Error("Fewer tests than the window holds! Hend3_Permu_MV::FValBatchKept");
    const std::size_t n = static_cast<std::size_t>(_n);
    std::vector<dmat> projected(c);
    for (std::size_t i = 0; i < c; ++i) {
        // The group's lines are those on which every trait has a value: a joint test has
        // no line of its own to leave out.
        if (!drops[i].empty())
            throw kels::Error("A joint test of a trait group leaves out no observation! Hend3_Permu_MV::FValBatchKept");
        CheckColumns(tests[i], "The test columns are shorter than the trait group! Hend3_Permu_MV::FValBatchKept");
        projected[i].assign(tests[i].size(), dvec(n));
        for (std::size_t k = 0; k < tests[i].size(); ++k) _bg.Residual(tests[i][k], projected[i][k]);
    }
    // Each reordered row is fitted on the background too, as a least-squares fit of the
    // reordered residual group on the background and the columns gives it: its share
    // on the background, the same for every test, is formed at the first batch.
    if (_R_bg.empty()) {
        dmat X(_bg.p(), dvec(n));
        for (std::size_t a = 0; a < _bg.p(); ++a) std::copy(_bg.Column(a), _bg.Column(a) + n, X[a].begin());
        SetTestMat(X);
        _R_bg.resize((static_cast<std::size_t>(_PermuTimes) + 1) * static_cast<std::size_t>(_trait_num * _trait_num));
        double rank = 0.0;
        ReductionPermuMV(_R_bg.data(), &rank);
        _TestMat.clear();
        _TestSize = 0;
    }
    Batch(static_cast<int>(c), projected, _R_bg.data(), results, dfs);
}

void Hend3_Permu_MV::FTestPermu(const dmat& W, std::vector<double>& F, std::vector<double>& P) {
    FValPermu(W, F);
    const bool df_ok = DfOk(_DF_A, _DF_E);
    P.resize(F.size());
    for (std::size_t r = 0; r < F.size(); ++r) P[r] = df_ok ? StatFunc::fprob(_DF_A, _DF_E, F[r]) : 1.0;
}
