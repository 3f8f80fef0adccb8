// The one-dimensional scan's device path (GPU builds): the SNPs of a trait typed in
// every observation are tested on all CUDA devices, window by window, the rest on the
// host. Each device holds the trait rows (and what the background explains of them)
// for the trait's whole scan; a round gives every device one window of consecutive
// SNPs, sized by that device's free memory, whose design codes the host packs with
// OpenMP threads, together with what the background explains of each SNP's columns
// (a SNP with a code that cannot be packed is tested on the host).
// The devices then run their windows at once, one host thread each, and the host keeps
// every SNP's observed F and each permutation's largest F.
//
// The device computes the F of the SNP's columns with the background taken out, over
// the error of the fit of background and SNP together, as the host's tests on kept
// rows do without a row left out; in single precision.

#include <algorithm>
#include <optional>
#include <vector>

#include "ftest/Hend3_Permu.h"
#include "gpu/Backend.h"
#include "gpu/CudaCheck.h"
#include "gpu/CudaDevices.h"
#include "gpu/FtestKernels.h"
#include "gpu/PackedCodes.h"
#include "gpu/BackgroundTerms.h"
#include "gpu/g_F_test.h"
#include "snp/MCIM_S.h"
#include "numeric/ParallelFor.h"

namespace {

constexpr const char* kSource = "src\\MCIM_S";

// One device's window of a round: positions first .. first + count - 1 of the scan
// list, and the host blocks of its batch.
struct DeviceWindow {
    std::size_t first = 0, count = 0;
    std::vector<unsigned char> codes;
    std::vector<float> C, B, F, df1, df2;
    std::vector<char> on_host;  // SNPs with a missing genotype or a code the device cannot
                                // take, tested on the host
};

// Runs body(d) for every device d on a thread of its own, with d its current device.
template <class Body>
void OnDevices(int devices, Body body) {
    ParallelFor(
        devices, [] { return 0; },
        [&](int&, int d) {
            gpu::check_cuda(gpu::backend().SetDevice(d), kSource, __LINE__, "cudaSetDevice(gpu_id)");
            body(d);
        },
        devices);
}

}  // namespace

bool MCIM_S::Scan1DDevices(int t, const scan::GenotypeCodes& codes, Hend3_Permu& permu, dvec& F, dvec& df1,
                           dvec& df2, ivec& host) {
    if (g_CudaDeviceCount <= 0 || _snp_list.empty()) return false;
    dmat first;
    TestColumns(t, codes, 0, first);
    const int m = static_cast<int>(first.size());
    if (m <= 0 || m > gpu::kMaxTestColumns) return false;
    const int D = g_CudaDeviceCount;
    const std::size_t n = static_cast<std::size_t>(permu.n()), S = _snp_list.size();
    const int N = _PermuTimes;
    const std::size_t rows = static_cast<std::size_t>(N) + 1, bytes = gpu::PackedBytes(n);
    const std::vector<float> trait_rows = permu.GetPermuY();
    // The background the F-test object was made with, to take out of the SNP columns.
    dmat X;
    for (const dmat* block : _design[t].Background()) X.insert(X.end(), block->begin(), block->end());
    const gpu::BackgroundTerms terms(std::move(X));
    const gpu::BackgroundRows background = terms.Rows(permu.Y().data(), permu.PermuIdx(), n, N);

    int main_device = 0;
    gpu::backend().GetDevice(&main_device);
    std::vector<std::optional<gpu::TraitRows>> traits(static_cast<std::size_t>(D));
    std::vector<std::size_t> window(static_cast<std::size_t>(D));
    OnDevices(D, [&](int d) {
        auto& trait = traits[static_cast<std::size_t>(d)];
        trait.emplace(trait_rows, &background,
                      gpu::CallSite{kSource, 349, "cudaMalloc((void**) &d_Y, (_PermuTimes+1) *_n_Pitch*sizeof(float) )"},
                      gpu::CallSite{kSource, 351, "cudaMemcpy(d_Y, h_Y, (_PermuTimes+1) *_n_Pitch*sizeof(float), cudaMemcpyHostToDevice)"},
                      gpu::CallSite{kSource, 408, "cudaFree(d_Y)"});
        std::size_t free_bytes = 0, total = 0;
        gpu::check_cuda(gpu::backend().MemGetInfo(&free_bytes, &total), kSource, __LINE__,
                        "cudaMemGetInfo(&free_mem, &total_mem)");
        // Every device gets a share of the SNPs, at most what its memory holds.
        const std::size_t share = (S + static_cast<std::size_t>(D) - 1) / static_cast<std::size_t>(D);
        window[static_cast<std::size_t>(d)] =
            std::min(share, gpu::BitWindowTests(free_bytes, m, static_cast<int>(n), N, background.p));
    });

    std::vector<DeviceWindow> w(static_cast<std::size_t>(D));
    dvec& maxima = _permu_max_1D[t];
    for (std::size_t next = 0; next < S;) {
        std::size_t round = 0;
        for (DeviceWindow& dw : w) {
            dw.first = next + round;
            dw.count = std::min(window[static_cast<std::size_t>(&dw - w.data())], S - dw.first);
            round += dw.count;
            const std::size_t T = dw.count;
            dw.codes.assign(T * static_cast<std::size_t>(m) * bytes, 0);
            dw.C.assign(T * static_cast<std::size_t>(m * m), 0.0f);
            dw.B.assign(T * static_cast<std::size_t>(m * background.p), 0.0f);
            dw.F.resize(T * rows);
            dw.df1.resize(T);
            dw.df2.resize(T);
            dw.on_host.assign(T, 0);
        }
        // Packing: one SNP a loop step on every OpenMP thread, each writing its SNP's bytes.
        ParallelFor(
            static_cast<int>(round),
            [] {
                struct Scratch {
                    dmat W;
                    std::vector<double> wx;
                } s;
                return s;
            },
            [&](auto& s, int i) {
                const std::size_t k = next + static_cast<std::size_t>(i);
                std::size_t d = 0;
                while (k >= w[d].first + w[d].count) ++d;
                DeviceWindow& dw = w[d];
                const std::size_t at = k - dw.first;
                TestColumns(t, codes, k, s.W);
                const bool packable = std::all_of(s.W.begin(), s.W.end(),
                                                  [&](const dvec& c) { return gpu::Packable(c.data(), c.size()); });
                if (!codes.Missing(k).empty() || static_cast<int>(s.W.size()) != m || !packable) {
                    dw.on_host[at] = 1;
                    return;
                }
                for (std::size_t j = 0; j < s.W.size(); ++j)
                    gpu::PackColumn(s.W[j].data(), n, dw.codes.data() + (at * static_cast<std::size_t>(m) + j) * bytes);
                terms.Terms(s.W, at, dw.count, dw.C.data(), dw.B.data(), s.wx);
            });
        OnDevices(D, [&](int d) {
            DeviceWindow& dw = w[static_cast<std::size_t>(d)];
            if (dw.count == 0) return;
            const gpu::TraitRows& trait = *traits[static_cast<std::size_t>(d)];
            gpu::Background bg = trait.DeviceBackground(background);
            bg.C = dw.C.data();
            bg.B = dw.B.data();
            gpu::BitBatch batch = permu.Batch(trait.d_Y(), 0, dw.count, dw.codes.data(), m, static_cast<int>(n),
                                              "InitPermu must run before the permutation tests! MCIM_S::Scan1D");
            batch.background = &bg;
            gpu::F_test_gpu_bit_all(batch, dw.F.data(), dw.df1.data(), dw.df2.data());
        });
        for (const DeviceWindow& dw : w)
            for (std::size_t i = 0; i < dw.count; ++i) {
                const std::size_t k = dw.first + i;
                if (dw.on_host[i]) {
                    host.push_back(static_cast<int>(k));
                    continue;
                }
                F[k] = dw.F[i * rows];
                df1[k] = dw.df1[i];
                df2[k] = dw.df2[i];
            }
        ParallelFor(
            N, [] { return 0; },
            [&](int&, int j) {
                for (const DeviceWindow& dw : w)
                    for (std::size_t i = 0; i < dw.count; ++i) {
                        if (dw.on_host[i]) continue;
                        const double v = dw.F[i * rows + 1 + static_cast<std::size_t>(j)];
                        if (v > maxima[static_cast<std::size_t>(j)]) maxima[static_cast<std::size_t>(j)] = v;
                    }
            });
        next += round;
    }
    OnDevices(D, [&](int d) { traits[static_cast<std::size_t>(d)].reset(); });
    gpu::check_cuda(gpu::backend().SetDevice(main_device), kSource, __LINE__, "cudaSetDevice(gpu_id)");
    return true;
}

