/*
 * Holds the candidates' columns and the trait on the device for a whole selection and turns one
 * step's model and remaining list into P-values. SelectionSet is filled once; SetY then replaces
 * the trait before the steps that test it. Each call of model_slct_gpu forms cross products for
 * one slice per candidate, decomposes every slice and derives the P-values from the factors,
 * through three kernel launches that must keep this order because each reads what the one before
 * left on the device.
 */
#include "gpu/g_model_slct.h"

#include <algorithm>

#include "gpu/KernelLaunch.h"
#include "gpu/SelectKernels.h"

namespace gpu {

namespace {

// The step's calls are reported as those of the GPU pipelines.
constexpr const char* kSource = "src\\g_F_test";

// The callers pass __LINE__ themselves: the macro expands where it is written, so using it in here
// would give every call the same line in the error report.
constexpr CallSite Site(int line, const char* text) { return CallSite{kSource, line, text}; }

}  // namespace

// Only the pointer to source is kept, so the text must outlive the set.
SelectionSet::SelectionSet(const std::vector<dmat>& candidates, int Csize, const char* source)
    : _source(source), _ttl_rmain(candidates.size()), _Csize(Csize) {
    for (const dmat& c : candidates) _TestSize = std::max(_TestSize, static_cast<int>(c.size()));
    const std::size_t n = static_cast<std::size_t>(Csize), k = _ttl_rmain;
    // The candidate index runs fastest, then the observation, then the column. With k = 3 and n =
    // 100, observation 5 of column 2 of candidate 1 lies at 1 + 3 * (5 + 100 * 2) = 616. Places no
    // candidate column fills keep the 0 set here.
    std::vector<float> X_Slct_ptr(k * static_cast<std::size_t>(_TestSize) * n, 0.0f);
    for (std::size_t c = 0; c < k; ++c)
        for (std::size_t t = 0; t < candidates[c].size(); ++t)
            for (std::size_t l = 0; l < n; ++l) X_Slct_ptr[c + k * (l + n * t)] = static_cast<float>(candidates[c][t][l]);
    _X_Slct = DeviceBuffer<float>(X_Slct_ptr.size(),
                                  CallSite{_source, __LINE__, "cudaMalloc((void**) &d_X_Slct, ttl_rmain * TestSize*Csize*sizeof(float))"},
                                  CallSite{_source, __LINE__, "cudaFree(d_X_Slct)"});
    _X_Slct.Zero(CallSite{_source, __LINE__, "cudaMemset(d_X_Slct,0,ttl_rmain * TestSize*Csize*sizeof(float))"});
    _X_Slct.Upload(X_Slct_ptr.data(),
                   CallSite{_source, __LINE__,
                            "cudaMemcpy(d_X_Slct, X_Slct_ptr, ttl_rmain * TestSize*Csize*sizeof(float), cudaMemcpyHostToDevice)"});
    _Y = DeviceBuffer<float>(n, CallSite{_source, __LINE__, "cudaMalloc((void**) &d_Y_, Csize* sizeof (float))"},
                             CallSite{_source, __LINE__, "cudaFree( d_Y_)"});
    _Y.Zero(CallSite{_source, __LINE__, "cudaMemset(d_Y_,0.0,Csize*sizeof(float))"});
    // SetY takes its value count from this size.
    _h_Y.resize(n);
}

// Reads the first Csize values of y, so y must not be shorter.
void SelectionSet::SetY(const std::vector<double>& y) {
    std::transform(y.begin(), y.begin() + static_cast<std::ptrdiff_t>(_h_Y.size()), _h_Y.begin(),
                   [](double v) { return static_cast<float>(v); });
    _Y.Upload(_h_Y.data(), CallSite{_source, __LINE__, "cudaMemcpy(d_Y_, h_Y, Csize*sizeof(float), cudaMemcpyHostToDevice)"});
}

// SetY must have run first, since the device trait starts as zeros; YtY and R_X must belong to
// that same trait and to X_F.
void model_slct_gpu(std::vector<double>& pval, const SelectionSet& set, const std::vector<float>& X_F, int FactSize,
                    const std::vector<int>& remain, float YtY, float R_X) {
    const std::size_t left_num = remain.size();
    pval.assign(left_num, 1.0);
    // With nothing left to test, no device call is made.
    if (left_num == 0) return;
    const int TestSize = set.TestSize(), Csize = set.Csize(), Rsize = FactSize + TestSize;
    const std::size_t R = static_cast<std::size_t>(Rsize);
    // One slice per remaining candidate and one more for X alone (its rank).
    const std::size_t count = left_num + 1;
    const SelectKernelEntries& dev = DeviceSelectKernels();

    // The -1 stands for no candidate and goes last, so slice i still belongs to remain[i].
    std::vector<int> rmain(remain);
    rmain.push_back(-1);
    DeviceBuffer<float> d_X_F(X_F.size(), Site(__LINE__, "cudaMalloc((void**) &d_X_F, FactSize*Csize*sizeof(float))"),
                              Site(__LINE__, "cudaFree(d_X_F)"));
    DeviceBuffer<int> d_remain(count, Site(__LINE__, "cudaMalloc((void**) &d_remain, left_num*sizeof(int) )"),
                               Site(__LINE__, "cudaFree(d_remain)"));
    // For 4 model columns, 2 test columns and 10 candidates, Rsize is 6 and count 11: 11 * 36 =
    // 396 floats here and 66 in d_Yt_X.
    DeviceBuffer<float> d_Xt_X(count * R * R, Site(__LINE__, "cudaMalloc((void**) &d_Xt_X, left_num * Rsize*Rsize*sizeof(float) )"),
                               Site(__LINE__, "cudaFree(d_Xt_X)"));
    DeviceBuffer<float> d_Yt_X(count * R, Site(__LINE__, "cudaMalloc((void**) &d_Yt_X, left_num * Rsize* sizeof (float))"),
                               Site(__LINE__, "cudaFree( d_Yt_X)"));
    d_remain.Zero(Site(__LINE__, "cudaMemset(d_remain,0,left_num*sizeof(int))"));
    d_X_F.Zero(Site(__LINE__, "cudaMemset(d_X_F,0,FactSize*Csize*sizeof(float))"));
    d_Xt_X.Zero(Site(__LINE__, "cudaMemset(d_Xt_X,0, left_num*Rsize*Rsize*sizeof(float))"));
    d_Yt_X.Zero(Site(__LINE__, "cudaMemset(d_Yt_X,0.0,left_num * Rsize*sizeof(float))"));
    d_X_F.Upload(X_F.data(), Site(__LINE__, "cudaMemcpy(d_X_F, _X_F, FactSize*Csize*sizeof(float), cudaMemcpyHostToDevice)"));
    d_remain.Upload(rmain.data(), Site(__LINE__, "cudaMemcpy(d_remain, rmain, left_num*sizeof(int), cudaMemcpyHostToDevice)"));

    const std::size_t blocks = (count + kThreadsPerBlock - 1) / kThreadsPerBlock;
    Launch1D("d_MatMul_slct", dev.matmul, blocks,
             MatMulSlct{set.d_Y(), set.d_X_Slct(), d_X_F.get(), d_remain.get(), d_Xt_X.get(), d_Yt_X.get(), count,
                        TestSize, Csize, FactSize, Rsize, set.ttl_rmain()},
             kSource, __LINE__);
    // The later launches work from the cross products alone, so freeing these inputs now lowers
    // the peak of device memory.
    d_X_F.Release();
    d_remain.Release();

    DeviceBuffer<float> d_v(count * R * R, Site(__LINE__, "cudaMalloc((void**) &d_v, left_num * Rsize*Rsize*sizeof(float) )"),
                            Site(__LINE__, "cudaFree( d_v)"));
    DeviceBuffer<float> d_w(count * R, Site(__LINE__, "cudaMalloc((void**) &d_w, left_num * Rsize*sizeof(float) )"),
                            Site(__LINE__, "cudaFree( d_w)"));
    DeviceBuffer<float> d_rv(count * R, Site(__LINE__, "cudaMalloc((void**) &d_rv, left_num*Rsize*sizeof(float) )"),
                             Site(__LINE__, "cudaFree(d_rv)"));
    d_v.Zero(Site(__LINE__, "cudaMemset(d_v,0.0,left_num * Rsize*Rsize*sizeof(float))"));
    d_w.Zero(Site(__LINE__, "cudaMemset(d_w,0.0,left_num * Rsize*sizeof(float))"));
    d_rv.Zero(Site(__LINE__, "cudaMemset(d_rv,0.0,left_num * Rsize*sizeof(float))"));
    Launch1D("ker_SVDCMP_slct", dev.svdcmp, count / kThreadsPerBlock + 1,
             SvdcmpSlct{count, d_Xt_X.get(), d_w.get(), d_v.get(), d_rv.get(), Rsize, kSelectRankTolerance}, kSource,
             __LINE__);

    // The decomposition was handed d_rv too; it is cleared because the next launch returns the
    // P-values in it.
    d_rv.Zero(Site(__LINE__, "cudaMemset(d_rv,0.0,left_num * Rsize*sizeof(float))"));
    // Takes left_num, not count: it is the number of candidates and also the index of the slice
    // for X alone.
    Launch1D("ker_psudoInversion_slct", dev.pseudo_inverse, blocks,
             PseudoInverseSlct{d_rv.get(), d_Yt_X.get(), left_num, Rsize, d_Xt_X.get(), d_v.get(), d_w.get(), Csize, YtY, R_X},
             kSource, __LINE__);

    // The device holds floats and pval doubles, so the values pass through a float buffer. Only
    // the first left_num are read, which leaves out the slice for X alone.
    std::vector<float> h_pval(left_num);
    check_cuda(backend().Memcpy(h_pval.data(), d_rv.get(), left_num * sizeof(float), CopyKind::DeviceToHost),
               Site(__LINE__, "cudaMemcpy( pval, d_rv, left_num*sizeof(float), cudaMemcpyDeviceToHost)"));
    std::copy(h_pval.begin(), h_pval.end(), pval.begin());

    d_Yt_X.Release();
    d_v.Release();
    d_w.Release();
    d_Xt_X.Release();
    d_rv.Release();
}

}  // namespace gpu
