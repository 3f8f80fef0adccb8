/*
 * Runs a batch of F tests on the device, each against N + 1 trait rows. The packed designs are
 * uploaded and transposed, their cross products formed, decomposed and inverted, the degrees of
 * freedom derived, and the F values computed and transposed back for the host. Each launch reads
 * what the one before it left in device memory, so their order is fixed. PermutedRows and
 * TraitRows prepare the trait side, which is uploaded apart from the batches. BitWindowTests
 * chooses a batch length from BitBatchBytes, whose sum has to match the buffers F_test_gpu_bit
 * allocates.
 */
#include "gpu/g_F_test.h"

#include <algorithm>
#include <deque>
#include <string>

#include "base/Error.h"
#include "gpu/FtestKernels.h"
#include "gpu/KernelLaunch.h"
#include "gpu/PackedCodes.h"

namespace gpu {

namespace {

constexpr const char* kSource = "src\\g_F_test";
constexpr float kSvdTolerance = 1e-8f;

// A call site of this file; the text may name the batch length as {T}.
class Sites {
public:
    explicit Sites(const char* batch_name) : _name(batch_name) {}
    CallSite operator()(int line, const char* text) {
        std::string s = text;
        // The search restarts at the front after each replacement, so it ends only if the batch
        // name does not itself contain {T}. With _ttl_mk_num, "{T}*sizeof(float)" becomes
        // "_ttl_mk_num*sizeof(float)".
        for (std::size_t at; (at = s.find("{T}")) != std::string::npos;) s.replace(at, 3, _name);
        _texts.push_back(std::move(s));
        return CallSite{kSource, line, _texts.back()};
    }

private:
    std::string _name;
    // Kept until the call ends (a call site only points at its text); a deque keeps
    // them in place while it grows.
    std::deque<std::string> _texts;
};

// For texts without a batch length. A literal lasts as long as the program, so a buffer that
// outlives the function creating it, as the members of TraitRows do, can still name its release.
constexpr CallSite Fixed(int line, const char* text) { return CallSite{kSource, line, text}; }

// Gives the kernel's first phase the untyped signature LaunchSpec takes; args must point at a K.
// Load and Store work on the same shared memory, Load first.
template <class K>
void HostLoad(const void* args, const ThreadCtx& c, unsigned char* shared) {
    static_cast<const K*>(args)->Load(c, shared);
}
template <class K>
void HostStore(const void* args, const ThreadCtx& c, unsigned char* shared) {
    static_cast<const K*>(args)->Store(c, shared);
}

template <class K>
void Launch1D(const char* name, DeviceEntry entry, std::size_t blocks, const K& k, int line) {
    gpu::Launch1D(name, entry, blocks, k, kSource, line);
}

// Tiles of kTile x kTile; the grid's x dimension walks the rows when rows_on_x. The
// other dimension walks the long side of a test's codes (q columns of n / 2 bytes) or
// the trait rows, and passes the device's 65 535 blocks from about 2.1 million codes or
// a million permutations on: the grid is then run in parts.
template <class E>
void LaunchTranspose(const char* name, DeviceEntry entry, const Transpose<E>& k, int line) {
    // Rounds down and adds one, so there is at least one tile each way, but a size that is a
    // multiple of kTile gets a tile with nothing in it. The kernel has to pass over indices beyond
    // the matrix.
    const std::size_t along_rows = k.rows / kTile + 1, along_cols = k.cols / kTile + 1;
    LaunchSpec s;
    s.name = name;
    s.block = {kTile, kTile, 1};
    s.static_shared_bytes = Transpose<E>::kSharedBytes;
    // Only borrowed: k is a temporary at the call sites and lives until the launch call returns.
    s.args = &k;
    s.phases[0] = &HostLoad<Transpose<E>>;
    s.phases[1] = &HostStore<Transpose<E>>;
    s.device = entry;
    LaunchGrid(s, k.rows_on_x ? GridBlocks{along_rows, along_cols, 1} : GridBlocks{along_cols, along_rows, 1}, kSource,
               line);
}

// Called before any device memory is allocated, so a refused width leaves nothing to undo.
void CheckWidth(int q) {
    if (q <= 0) throw kels::Error("Can not inverse this matrix! mat_function::inverse_svdcmp");
    if (q > kMaxTestColumns)
        throw kels::Error("A test of " + std::to_string(q) + " columns is wider than the GPU F test takes (at most " +
                          std::to_string(kMaxTestColumns) + ")!");
}

}  // namespace

// Floats in one trait row: n rounded up to even, so that each half byte of a packed column has a
// trait value beside it. For n = 5 a column takes 3 bytes and a row 6 floats.
std::size_t RowPitch(std::size_t n) { return 2 * PackedBytes(n); }

// Row r holds e reordered by entries r * n to r * n + n - 1 of idx, which therefore needs (N + 1)
// * n entries, each a valid index into e. The slot that pads an odd n keeps its initial 0 and adds
// nothing to a sum of products.
std::vector<float> PermutedRows(const double* e, const kels::IndexTable& idx, std::size_t n, int N) {
    const std::size_t pitch = RowPitch(n), rows = static_cast<std::size_t>(N) + 1;
    std::vector<float> out(rows * pitch, 0.0f);
    for (std::size_t r = 0; r < rows; ++r)
        for (std::size_t i = 0; i < n; ++i) out[r * pitch + i] = static_cast<float>(e[idx[r * n + i]]);
    return out;
}

// Peak device bytes of one F_test_gpu_bit call, without the trait rows. A buffer added there must
// be counted here, or the chosen batches may no longer fit. For T = 1, Rsize = 2, CSize = 4 and N,
// p and M all 0, the codes take 4 bytes and the floats 12 + 4 + 3 + 2 = 21, or 84 bytes, so the
// result is 4 + 84 = 88.
std::size_t BitBatchBytes(std::size_t T, int Rsize, int CSize, int N, int p, int M) {
    const std::size_t q = static_cast<std::size_t>(Rsize);
    const std::size_t codes = T * q * PackedBytes(static_cast<std::size_t>(CSize));
    const std::size_t rows = static_cast<std::size_t>(N) + 1;
    // W'W, U, V, w, v, the scale, both degrees of freedom, both F blocks, and the
    // background's C and B.
    std::size_t floats = T * (3 * q * q + 2 * q + 3 + 2 * rows);
    if (p > 0) floats += T * (q * q + q * static_cast<std::size_t>(p));
    // The dropped rows' slots (ints, as wide as floats), S^-, E and rank.
    const std::size_t m = static_cast<std::size_t>(std::max(M, 0));
    if (m > 0) floats += T * (m + m * m + q * m + 1);
    // The codes are copied and transposed before anything else is allocated.
    return codes + std::max(codes, floats * sizeof(float));
}

// The batch length is bounded by memory and by max_floats, the most F values one batch may return.
// With 1000 bytes free, 900 are usable; at 88 bytes a test that allows 10 tests, and with N = 0
// and max_floats = 8 only 8.
std::size_t BitWindowTests(std::size_t free_bytes, int Rsize, int CSize, int N, int p, int M, std::size_t max_floats) {
    // A tenth of the free memory stays free for the allocator's own rounding.
    const std::size_t usable = free_bytes / 10 * 9;
    const std::size_t per_test = BitBatchBytes(1, Rsize, CSize, N, p, M);
    std::size_t tests = per_test > 0 ? usable / per_test : 1;
    tests = std::min(tests, max_floats / (static_cast<std::size_t>(N) + 1));
    // Beyond one block the length is cut to whole blocks, so that no block runs partly idle.
    if (tests > kThreadsPerBlock) tests -= tests % kThreadsPerBlock;
    // The result is 1 even where a single test does not fit; the allocation then reports the
    // failure.
    return std::max<std::size_t>(tests, 1);
}

TraitRows::TraitRows(const std::vector<float>& rows, const BackgroundRows* background, const CallSite& alloc,
                     const CallSite& copy, const CallSite& release)
    : _Y(rows.size(), alloc, release) {
    _Y.Upload(rows.data(), copy);
    // Without a background only _Y is uploaded.
    if (!background || background->p <= 0) return;
    _XtE = DeviceBuffer<float>(background->XtE.size(),
                               Fixed(__LINE__, "cudaMalloc((void**) &d_XtE, p*(g_PermuTimes+1)*sizeof(float) )"),
                               Fixed(__LINE__, "cudaFree(d_XtE)"));
    _XtE.Upload(background->XtE.data(),
                Fixed(__LINE__, "cudaMemcpy(d_XtE, XtE, p*(g_PermuTimes+1)*sizeof(float), cudaMemcpyHostToDevice)"));
    _YtY = DeviceBuffer<float>(background->YtY.size(),
                               Fixed(__LINE__, "cudaMalloc((void**) &d_YtY, (g_PermuTimes+1)*sizeof(float) )"),
                               Fixed(__LINE__, "cudaFree(d_YtY)"));
    _YtY.Upload(background->YtY.data(),
                Fixed(__LINE__, "cudaMemcpy(d_YtY, YtY, (g_PermuTimes+1)*sizeof(float), cudaMemcpyHostToDevice)"));
    // _Z then stays unallocated, and F_test_gpu_bit refuses dropped rows when it finds no d_Z.
    if (background->residuals.empty()) return;
    _Z = DeviceBuffer<float>(background->residuals.size(),
                             Fixed(__LINE__, "cudaMalloc((void**) &d_Z, (g_PermuTimes+1) *_n_Pitch*sizeof(float) )"),
                             Fixed(__LINE__, "cudaFree(d_Z)"));
    _Z.Upload(background->residuals.data(),
              Fixed(__LINE__, "cudaMemcpy(d_Z, h_Z, (g_PermuTimes+1) *_n_Pitch*sizeof(float), cudaMemcpyHostToDevice)"));
}

// The pointers are borrowed, so the result must not outlive this object, and rows must be the
// background the constructor uploaded. C, B and the dropped rows are not filled in here: they
// belong to a batch, and the caller adds them.
Background TraitRows::DeviceBackground(const BackgroundRows& rows) const {
    Background b;
    b.p = rows.p;
    b.d_XtE = _XtE.get();
    b.d_YtY = _YtY.get();
    b.d_Z = _Z.get();
    b.error_rank = rows.rank;
    return b;
}

// F_Val receives T * (N + 1) floats, test after test, and df1 and df2 T floats each. T sizes the
// buffers and the downloads, while a and b go to the kernels to bound the work. An empty batch
// returns at once and leaves the outputs untouched.
void F_test_gpu_bit(const BitBatch& in, float* F_Val, float* df1, float* df2) {
    const std::size_t T = in.T;
    if (T == 0 || in.a >= in.b) return;
    CheckWidth(in.Rsize);
    const int q = in.Rsize;
    const std::size_t bitCSize = PackedBytes(static_cast<std::size_t>(in.CSize));
    const std::size_t L = static_cast<std::size_t>(q) * bitCSize;
    const std::size_t rows = static_cast<std::size_t>(in.N) + 1;
    const std::size_t qq = static_cast<std::size_t>(q) * static_cast<std::size_t>(q);
    // A background with p of zero or below counts as none from here on.
    const Background* bg = in.background && in.background->p > 0 ? in.background : nullptr;
    // Read from in.background rather than bg, so that dropped rows given with p = 0 reach the
    // check below and are refused, not silently ignored.
    const int M = in.background ? in.background->dropped.M : 0;
    if (M > 0 && (!bg || !bg->d_Z || M > kMaxDroppedRows))
        throw kels::Error("Rows left out of a GPU F test need a background, its residual trait rows and at most " +
                          std::to_string(kMaxDroppedRows) + " slots a test! gpu::F_test_gpu_bit");
    const KernelEntries& dev = DeviceKernels();
    const Batch batch{in.a, in.b, T};
    // Declared before the buffers and so destroyed after them: the texts their call sites point at
    // outlast them, also when an exception unwinds the function.
    Sites site(in.batch_name);

    // The designs, test after test, then element after element.
    DeviceBuffer<unsigned char> d_U_epi_bit_r(
        T * L, site(__LINE__, "cudaMalloc((void**) &d_U_epi_bit_r, {T} * Rsize*bitCSize*sizeof(unsigned char) )"),
        Fixed(__LINE__, "cudaFree( d_U_epi_bit_r)"));
    DeviceBuffer<unsigned char> d_U_epi_bit(
        T * L, site(__LINE__, "cudaMalloc((void**) &d_U_epi_bit, {T} * Rsize*bitCSize*sizeof(unsigned char) )"),
        Fixed(__LINE__, "cudaFree( d_U_epi_bit)"));
    d_U_epi_bit_r.Upload(in.U_epi_bit, site(__LINE__, "cudaMemcpy(d_U_epi_bit_r, U_epi_bit, {T} * Rsize*bitCSize*sizeof(unsigned char), cudaMemcpyHostToDevice)"));
    // Byte j of test s moves from s * L + j to j * T + s, which puts the same byte of neighbouring
    // tests side by side. With T = 3 and L = 2, byte 1 of test 0 moves from 1 to 3.
    LaunchTranspose("ker_transpose_bit", dev.transpose_bit,
                    Transpose<unsigned char>{d_U_epi_bit.get(), d_U_epi_bit_r.get(), T, L, true}, __LINE__);
    // Freed before the float buffers are allocated; BitBatchBytes relies on this when it takes the
    // larger of the two stages instead of their sum.
    d_U_epi_bit_r.Release();

    DeviceBuffer<float> d_Xt_X(T * qq, site(__LINE__, "cudaMalloc((void**) &d_Xt_X, {T} * Rsize*Rsize*sizeof(float) )"),
                               Fixed(__LINE__, "cudaFree( d_Xt_X)"));
    DeviceBuffer<float> d_u(T * qq, site(__LINE__, "cudaMalloc((void**) &d_u, {T} * Rsize*Rsize*sizeof(float) )"),
                            Fixed(__LINE__, "cudaFree( d_u)"));
    DeviceBuffer<float> d_v(T * qq, site(__LINE__, "cudaMalloc((void**) &d_v, {T} * Rsize*Rsize*sizeof(float) )"),
                            Fixed(__LINE__, "cudaFree( d_v)"));
    DeviceBuffer<float> d_w(T * static_cast<std::size_t>(q), site(__LINE__, "cudaMalloc((void**) &d_w, {T} * Rsize*sizeof(float) )"),
                            Fixed(__LINE__, "cudaFree( d_w)"));
    // One pair of degrees of freedom per test.
    DeviceBuffer<float> d_trace(T, site(__LINE__, "cudaMalloc((void**) &d_trace, {T}*sizeof(float) )"),
                                Fixed(__LINE__, "cudaFree( d_trace)"));
    DeviceBuffer<float> d_SSE_DF(T, site(__LINE__, "cudaMalloc((void**) &d_SSE_DF, {T}*sizeof(float) )"),
                                 Fixed(__LINE__, "cudaFree( d_SSE_DF)"));
    DeviceBuffer<float> d_F_Val(T * rows, site(__LINE__, "cudaMalloc((void**) &d_F_Val, {T}*(g_PermuTimes+1)*sizeof(float) )"),
                                Fixed(__LINE__, "cudaFree( d_F_Val)"));
    DeviceBuffer<float> d_Yt_X(T * static_cast<std::size_t>(q), site(__LINE__, "cudaMalloc((void**) &d_Yt_X, {T} * Rsize* sizeof (float))"),
                               Fixed(__LINE__, "cudaFree(d_Yt_X)"));
    DeviceBuffer<float> d_F_Val_r(T * rows, site(__LINE__, "cudaMalloc((void**) &d_F_Val_r, {T}*(g_PermuTimes+1)*sizeof(float) )"),
                                  Fixed(__LINE__, "cudaFree(d_F_Val_r)"));
    DeviceBuffer<float> d_scale(T, site(__LINE__, "cudaMalloc((void**) &d_scale, {T}*sizeof(float) )"),
                                Fixed(__LINE__, "cudaFree(d_scale)"));
    // The downloads below copy all T slots, so a result slot that no kernel writes comes back as 0
    // and not as leftover memory.
    d_Xt_X.Zero(site(__LINE__, "cudaMemset(d_Xt_X,0,{T} * Rsize*Rsize*sizeof(float))"));
    d_u.Zero(site(__LINE__, "cudaMemset((void *)d_u,0.0,{T} * Rsize*Rsize*sizeof(float))"));
    d_v.Zero(site(__LINE__, "cudaMemset((void *)d_v,0.0,{T} * Rsize*Rsize*sizeof(float))"));
    d_w.Zero(site(__LINE__, "cudaMemset((void *)d_w,0.0,{T} * Rsize*sizeof(float))"));
    d_trace.Zero(site(__LINE__, "cudaMemset((void *)d_trace,0,{T}*sizeof(float))"));
    d_SSE_DF.Zero(site(__LINE__, "cudaMemset((void *)d_SSE_DF,0,{T}*sizeof(float))"));
    d_F_Val.Zero(site(__LINE__, "cudaMemset((void*)d_F_Val,0,{T} *(g_PermuTimes+1)*sizeof(float))"));

    // These stay unallocated without a background, and FvalBit is then told p = 0.
    DeviceBuffer<float> d_C, d_B;
    if (bg) {
        const std::size_t qp = static_cast<std::size_t>(q) * static_cast<std::size_t>(bg->p);
        d_C = DeviceBuffer<float>(T * qq, site(__LINE__, "cudaMalloc((void**) &d_C, {T} * Rsize*Rsize*sizeof(float) )"),
                                  Fixed(__LINE__, "cudaFree(d_C)"));
        d_B = DeviceBuffer<float>(T * qp, site(__LINE__, "cudaMalloc((void**) &d_B, {T} * Rsize*p*sizeof(float) )"),
                                  Fixed(__LINE__, "cudaFree(d_B)"));
        // Unlike the codes, C and B are not transposed after the upload, so the host must supply
        // them in the layout the kernels read.
        d_C.Upload(bg->C, site(__LINE__, "cudaMemcpy(d_C, C, {T} * Rsize*Rsize*sizeof(float), cudaMemcpyHostToDevice)"));
        d_B.Upload(bg->B, site(__LINE__, "cudaMemcpy(d_B, B, {T} * Rsize*p*sizeof(float), cudaMemcpyHostToDevice)"));
    }
    DeviceBuffer<int> d_drop_rows;
    DeviceBuffer<float> d_Sinv, d_E, d_drop_rank;
    // The check above guarantees that bg is set here. Each test has M slots, and these arrays too
    // are used as they arrive.
    if (M > 0) {
        const std::size_t m = static_cast<std::size_t>(M);
        const DroppedRows& dr = bg->dropped;
        d_drop_rows = DeviceBuffer<int>(T * m, site(__LINE__, "cudaMalloc((void**) &d_drop_rows, {T} * M*sizeof(int) )"),
                                        Fixed(__LINE__, "cudaFree(d_drop_rows)"));
        d_Sinv = DeviceBuffer<float>(T * m * m, site(__LINE__, "cudaMalloc((void**) &d_Sinv, {T} * M*M*sizeof(float) )"),
                                     Fixed(__LINE__, "cudaFree(d_Sinv)"));
        d_E = DeviceBuffer<float>(T * static_cast<std::size_t>(q) * m,
                                  site(__LINE__, "cudaMalloc((void**) &d_E, {T} * Rsize*M*sizeof(float) )"),
                                  Fixed(__LINE__, "cudaFree(d_E)"));
        d_drop_rank = DeviceBuffer<float>(T, site(__LINE__, "cudaMalloc((void**) &d_drop_rank, {T}*sizeof(float) )"),
                                          Fixed(__LINE__, "cudaFree(d_drop_rank)"));
        d_drop_rows.Upload(dr.rows, site(__LINE__, "cudaMemcpy(d_drop_rows, drop_rows, {T} * M*sizeof(int), cudaMemcpyHostToDevice)"));
        d_Sinv.Upload(dr.Sinv, site(__LINE__, "cudaMemcpy(d_Sinv, Sinv, {T} * M*M*sizeof(float), cudaMemcpyHostToDevice)"));
        d_E.Upload(dr.E, site(__LINE__, "cudaMemcpy(d_E, E, {T} * Rsize*M*sizeof(float), cudaMemcpyHostToDevice)"));
        d_drop_rank.Upload(dr.rank, site(__LINE__, "cudaMemcpy(d_drop_rank, drop_rank, {T}*sizeof(float), cudaMemcpyHostToDevice)"));
    }

    // Rounds up: one test more than a full block takes two blocks.
    const std::size_t blocks = (T + kThreadsPerBlock - 1) / kThreadsPerBlock;
    Launch1D("d_MatMul_bit", dev.matmul_bit, blocks,
             MatMulBit{batch, q, bitCSize, d_U_epi_bit.get(), d_Xt_X.get(), d_scale.get(), d_C.get()}, __LINE__);
    // The decomposition works in place on d_u, so the cross products are copied there first.
    d_u.CopyFrom(d_Xt_X, site(__LINE__, "cudaMemcpy(d_u, d_Xt_X, {T} * Rsize*Rsize*sizeof(float), cudaMemcpyDeviceToDevice)"));
    // This count has an idle block when T is a multiple of kThreadsPerBlock; threads past the
    // batch must do nothing.
    Launch1D("ker_SVDCMP", dev.svdcmp, T / kThreadsPerBlock + 1,
             Svdcmp{batch, q, d_u.get(), d_w.get(), d_v.get(), kSvdTolerance, d_scale.get()}, __LINE__);
    // Takes the decomposition and sets both degrees of freedom. FvalBit is given neither d_u, d_v
    // nor d_w, so the inverse reaches it through d_Xt_X.
    Launch1D("ker_psudoInversion_", dev.pseudo_inverse, blocks,
             PseudoInverse{batch, q, d_Xt_X.get(), d_u.get(), d_v.get(), d_w.get(), d_trace.get(), d_SSE_DF.get(),
                           in.rank_X, static_cast<float>(in.CSize), bg ? bg->error_rank : 0.0f, d_drop_rank.get()},
             __LINE__);
    // Despite its name, d_trace holds the numerator degrees of freedom. FvalBit still reads it and
    // d_SSE_DF on the device, so neither can be released yet.
    d_trace.Download(df1, site(__LINE__, "cudaMemcpy(_SSA_DF, d_trace, {T}*sizeof(float), cudaMemcpyDeviceToHost)"));
    d_SSE_DF.Download(df2, site(__LINE__, "cudaMemcpy(_SSE_DF, d_SSE_DF, {T}*sizeof(float), cudaMemcpyDeviceToHost)"));
    // The rows at d_Y must be spaced by RowPitch(CSize), as PermutedRows lays them out. Without a
    // background the single in.YtY serves; with one, d_YtY has a value for each trait row.
    Launch1D("Fval_kernel_bit", dev.fval_bit, blocks,
             FvalBit{batch, in.d_Y, in.N, q, bitCSize, d_U_epi_bit.get(), d_Yt_X.get(), d_Xt_X.get(), d_trace.get(),
                     d_SSE_DF.get(), in.R_X, in.YtY, d_F_Val.get(), d_B.get(), bg ? bg->d_XtE : nullptr,
                     bg ? bg->p : 0, bg ? bg->d_YtY : nullptr, M > 0 ? bg->d_Z : nullptr, M, d_drop_rows.get(),
                     d_Sinv.get(), d_E.get()},
             __LINE__);
    // Brings the F values of one test together. With N = 2 and T = 4, the value of test 1 for
    // trait row 2 moves from 2 * 4 + 1 = 9 to 1 * 3 + 2 = 5.
    LaunchTranspose("ker_transpose", dev.transpose_float, Transpose<float>{d_F_Val_r.get(), d_F_Val.get(), rows, T, false},
                    __LINE__);
    d_F_Val_r.Download(F_Val, site(__LINE__, "cudaMemcpy(F_Val, d_F_Val_r, {T} * (g_PermuTimes+1)*sizeof(float), cudaMemcpyDeviceToHost)"));

    // Reached only when nothing above threw; otherwise the destructors clean up. Buffers left
    // unallocated for want of a background or dropped rows are released here too, so Release has
    // to accept an empty one.
    d_Xt_X.Release();
    d_U_epi_bit.Release();
    d_u.Release();
    d_v.Release();
    d_w.Release();
    d_trace.Release();
    d_SSE_DF.Release();
    d_F_Val.Release();
    d_Yt_X.Release();
    d_F_Val_r.Release();
    d_scale.Release();
    d_C.Release();
    d_B.Release();
    d_drop_rows.Release();
    d_Sinv.Release();
    d_E.Release();
    d_drop_rank.Release();
}

// Makes the batch exactly as long as its range: a = 100 and b = 164 give T = 64. The comparison
// keeps b below a from wrapping to a huge unsigned length; T is then 0 and the call does nothing.
// The batch is taken by value, so the caller's copy keeps its own T and name.
void F_test_gpu_bit_all(BitBatch batch, float* F_Val, float* df1, float* df2) {
    batch.T = batch.b > batch.a ? batch.b - batch.a : 0;
    batch.batch_name = "_ttl_mk_num";
    F_test_gpu_bit(batch, F_Val, df1, df2);
}

}  // namespace gpu
