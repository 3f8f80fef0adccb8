// The device step of forward selection (taken in the full GPU flavour only): the choice of the device and one
// step whose P-values come from the device.
#include <cstdio>
#include <vector>

#include "ftest/Hend3_ST.h"
#include "gpu/Backend.h"
#include "gpu/CudaCheck.h"
#include "gpu/CudaDevices.h"
#include "gpu/g_model_slct.h"

namespace {
constexpr const char* kSource = "src\\Hend3_ST";
}  // namespace

int Hend3_ST::SelectDevice() {
    // Through the runtime only: each device in turn is made current and asked for its
    // free memory, so no driver library is needed to start the program.
    gpu::Backend& b = gpu::backend();
    std::size_t best = 0;
    int id_slct = 0;
    for (int i = 0; i < g_CudaDeviceCount; ++i) {
        gpu::check_cuda(b.SetDevice(i), kSource, __LINE__, "cudaSetDevice(i)");
        std::size_t free_bytes = 0, total_bytes = 0;
        const gpu::Status s = b.MemGetInfo(&free_bytes, &total_bytes);
        if (s != gpu::kSuccess) {
            b.GetLastError();
            std::printf("cudaMemGetInfo failed!(status=%x)", static_cast<unsigned>(s));
            continue;
        }
        if (free_bytes > best) {
            best = free_bytes;
            id_slct = i;
        }
    }
    gpu::check_cuda(b.SetDevice(id_slct), kSource, __LINE__, "cudaSetDevice(id_slct)");
    std::printf("Device %d is selected. Its free memory space is %8.2f MB.\n", id_slct,
                static_cast<double>(best) / 1024.0 / 1024.0);
    std::fflush(stdout);
    return id_slct;
}

bool Hend3_ST::ForwardStepGPU(const std::vector<dmat>& candidates, std::vector<int>& selected,
                              std::vector<int>& remaining, double level, gpu::SelectionSet& set) {
    if (remaining.empty()) return false;
    const int pushed = PushCandidates(candidates, selected, selected.size());
    SetX();
    // The device tests against the trait's residual on the current model: the same F
    // (the residual's reduction by X is 0 and by [X W] the candidate's sum of squares),
    // but sums of squares of the size of the effects, which single precision resolves,
    // not of the size of the trait's mean.
    const std::size_t n = static_cast<std::size_t>(_n);
    std::vector<double> e(_Y);
    if (_FactSize > 0) Hend3_ST::Residual(_Y, e);
    double ete = 0.0;
    for (std::size_t i = 0; i < n; ++i) ete += e[i] * e[i];
    const std::vector<float> X_F(_X.begin(), _X.begin() + static_cast<std::ptrdiff_t>(n * _FactSize));
    set.SetY(e);
    std::vector<double> P;
    gpu::model_slct_gpu(P, set, X_F, _FactSize, remaining, static_cast<float>(ete), 0.0f);
    PopBackX(pushed);
    return EnterBest(P, selected, remaining, level);
}
