// The two-dimensional scan's device path (GPU builds): the pairs of a trait are tested
// on all CUDA devices, one host thread per device, each taking one contiguous run of
// batches. Each device holds the trait rows (and what the background explains of
// them) for the trait's whole scan. The batch is sized once per trait from the
// smallest free memory over the devices, counting every buffer a batch allocates, and
// only ever lowers THREAD_NUM; when not even one pair fits, the trait is tested on the
// CPU. A thread merges its batch's permutation maxima into the trait's once per batch.
//
// The device computes the F of the pair's column with the background taken out, over
// the error of the fit of background and column together, as the host's tests do; in
// single precision. A pair leaves out the observations untyped at either SNP or at a
// QTL, as on the host: the device is given those rows and fits the pair on the others
// (gpu::DroppedRows), so a QTL with an untyped observation keeps the scan on the
// devices. Only pairs that leave out more rows than a device test takes, or whose
// columns have a code outside the packed range, go to the host.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <iostream>
#include <optional>
#include <vector>

#include "ftest/Hend3_Permu.h"
#include "ftest/ThreadNum.h"
#include "gpu/Backend.h"
#include "gpu/BackgroundTerms.h"
#include "gpu/CudaCheck.h"
#include "gpu/CudaDevices.h"
#include "gpu/FtestKernels.h"
#include "gpu/PackedCodes.h"
#include "gpu/g_F_test.h"
#include "numeric/ParallelFor.h"
#include "snp/MCIM_S_I.h"
#include "scan/PairScan.h"

namespace {

constexpr const char* kSource = "src\\MCIM_S_I";

// Runs body(d) for every device d on a thread of its own, with d its current device.
template <class Body>
void EachDevice(int devices, Body body) {
    ParallelFor(
        devices, [] { return 0; },
        [&](int&, int d) {
            gpu::check_cuda(gpu::backend().SetDevice(d), kSource, 767, "cudaSetDevice(omp_get_thread_num())");
            body(d);
        },
        devices);
}

// Whether every value of the column has a 4-bit code (a multiple of 0.25 in [-1, 2.75]).
bool Packable(const dvec& column) {
    for (double x : column) {
        const float v = static_cast<float>(x) * 4.0f;
        if (!(v >= -4.0f && v <= 11.0f) || v != std::trunc(v)) return false;
    }
    return true;
}

}  // namespace

bool MCIM_S_I::Scan2DDevices(int t, const scan::GenotypeCodes& codes, Hend3_Permu& permu, ivec& host) {
    const int q = PairColumns(t);
    if (g_CudaDeviceCount <= 0 || q <= 0) return false;
    if (q > gpu::kMaxTestColumns) {
        std::cout << "The SNP pairs of trait " << t << " have " << q
                  << " test columns, more than the GPU F test takes (" << gpu::kMaxTestColumns
                  << "): their 2D scan runs on the CPU." << std::endl;
        return false;
    }
    const PairGrid& grid = _pair_list[t];
    const std::size_t P = grid.size();
    const int D = g_CudaDeviceCount;
    const std::size_t n = static_cast<std::size_t>(permu.n());
    const int N = _PermuTimes;
    const std::size_t rows = static_cast<std::size_t>(N) + 1, bytes = gpu::PackedBytes(n);
    const std::vector<float> trait_rows = permu.GetPermuY();
    // The most rows a pair leaves out: the QTL's and those of its two SNPs, at most the
    // device test's own limit (a pair beyond it goes to the host).
    const ivec& qtl_drop = QtlDrop(t);
    std::size_t most = 0, next = 0;
    for (std::size_t s = 0; s < codes.snps(); ++s) {
        const std::size_t k = codes.Missing(s).size();
        if (k > most) {
            next = most;
            most = k;
        } else {
            next = std::max(next, k);
        }
    }
    const int M = static_cast<int>(std::min<std::size_t>(qtl_drop.size() + most + next, gpu::kMaxDroppedRows));
    // The background the F-test object was made with, to take out of the pair columns.
    dmat X;
    for (const dmat* block : _design[t].Background()) X.insert(X.end(), block->begin(), block->end());
    for (const dmat& qtl : _X_qtl[t]) X.insert(X.end(), qtl.begin(), qtl.end());
    const gpu::BackgroundTerms terms(std::move(X));
    const gpu::BackgroundRows background = terms.Rows(permu.Y().data(), permu.PermuIdx(), n, N, M > 0);

    int main_device = 0;
    gpu::backend().GetDevice(&main_device);
    std::vector<std::optional<gpu::TraitRows>> traits(static_cast<std::size_t>(D));
    std::vector<std::size_t> free_bytes(static_cast<std::size_t>(D), 0);
    EachDevice(D, [&](int d) {
        traits[static_cast<std::size_t>(d)].emplace(
            trait_rows, &background,
            gpu::CallSite{kSource, 768, "cudaMalloc((void**) &d_Y, (_PermuTimes+1) *_n_Pitch*sizeof(float) )"},
            gpu::CallSite{kSource, 770,
                          "cudaMemcpy(d_Y, h_Y, (_PermuTimes+1) *_n_Pitch*sizeof(float), cudaMemcpyHostToDevice)"},
            gpu::CallSite{kSource, 982, "cudaFree(d_Y)"});
        std::size_t total = 0;
        gpu::check_cuda(gpu::backend().MemGetInfo(&free_bytes[static_cast<std::size_t>(d)], &total), kSource,
                        __LINE__, "cudaMemGetInfo(&free_mem, &total_mem)");
    });
    auto release = [&] {
        EachDevice(D, [&](int d) { traits[static_cast<std::size_t>(d)].reset(); });
        gpu::check_cuda(gpu::backend().SetDevice(main_device), kSource, __LINE__, "cudaSetDevice(gpu_id)");
    };
    const std::size_t smallest = *std::min_element(free_bytes.begin(), free_bytes.end());
    const int p = background.p;
    if (gpu::BitBatchBytes(1, q, static_cast<int>(n), N, p, M) > smallest / 10 * 9) {
        std::cout << "Too little free GPU memory for one SNP pair of trait " << t
                  << ": its 2D scan runs on the CPU." << std::endl;
        release();
        return false;
    }
    const std::size_t fits = gpu::BitWindowTests(smallest, q, static_cast<int>(n), N, p, M);
    if (fits < static_cast<std::size_t>(std::max(THREAD_NUM, 0))) THREAD_NUM = static_cast<int>(fits);
    const std::size_t T = static_cast<std::size_t>(std::max(THREAD_NUM, 1));
    std::cout << THREAD_NUM << " GPU Threads Being Created......" << "\n\n" << std::flush;

    const std::size_t batches = (P + T - 1) / T;
    const std::size_t per_device = (batches + static_cast<std::size_t>(D) - 1) / static_cast<std::size_t>(D);
    std::vector<ivec> host_of_batch(batches);
    std::vector<TestDF> device_df(static_cast<std::size_t>(D));
    std::vector<float>& F2D = _F_2D[t];
    dvec& maxima = _permu_max_2D[t];
    const auto start = std::chrono::steady_clock::now();
    EachDevice(D, [&](int d) {
        const gpu::TraitRows& trait = *traits[static_cast<std::size_t>(d)];
        gpu::Background bg = trait.DeviceBackground(background);
        std::vector<unsigned char> packed(T * static_cast<std::size_t>(q) * bytes);
        std::vector<float> C(T * static_cast<std::size_t>(q * q)), B(T * static_cast<std::size_t>(q * p)), F(T * rows),
            df1(T), df2(T);
        std::vector<char> on_host(T);
        gpu::DropBlocks dropped;
        dvec batch_max(static_cast<std::size_t>(N));
        dmat W;
        ivec drop, tmp;
        std::vector<double> wx;
        TestDF& best = device_df[static_cast<std::size_t>(d)];
        const std::size_t first = std::min(batches, static_cast<std::size_t>(d) * per_device);
        const std::size_t last = std::min(batches, first + per_device);
        for (std::size_t b = first; b < last; ++b) {
            const std::size_t m = b * T, count = std::min(T, P - m);
            if (d == 0) {
                const double minutes =
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / 60.0;
                std::cout << static_cast<long long>(100.0 * D * static_cast<double>(m) / static_cast<double>(P))
                          << "% (2D scan) has completed! Time elapsed " << minutes << "min." << std::endl;
            }
            std::fill(packed.begin(), packed.end(), static_cast<unsigned char>(4 << 4 | 4));
            std::fill(C.begin(), C.end(), 0.0f);
            std::fill(B.begin(), B.end(), 0.0f);
            dropped.Reset(count, q, M);
            for (std::size_t i = 0; i < count; ++i) {
                const auto [s1, s2] = grid.Pair(m + i);
                pair_scan::PairDrop(codes.Missing(static_cast<std::size_t>(s1)),
                                    codes.Missing(static_cast<std::size_t>(s2)), qtl_drop, tmp, drop);
                on_host[i] = drop.size() > static_cast<std::size_t>(M);
                if (!on_host[i]) {
                    ScanColumns(t, codes, s1, s2, W);
                    // The rows left out count for nothing in the test's sums.
                    for (dvec& c : W)
                        for (int row : drop) c[static_cast<std::size_t>(row)] = 0.0;
                    on_host[i] = static_cast<int>(W.size()) != q ||
                                 !std::all_of(W.begin(), W.end(), [](const dvec& c) { return Packable(c); });
                }
                if (on_host[i]) {
                    host_of_batch[b].push_back(static_cast<int>(m + i));
                    continue;
                }
                for (int j = 0; j < q; ++j)
                    gpu::PackColumn(W[static_cast<std::size_t>(j)].data(), n,
                                    packed.data() + (i * static_cast<std::size_t>(q) + static_cast<std::size_t>(j)) * bytes);
                terms.Terms(W, drop, i, count, C.data(), B.data(), dropped, wx);
            }
            bg.C = C.data();
            bg.B = B.data();
            bg.dropped = dropped.View();
            gpu::BitBatch batch = permu.Batch(trait.d_Y(), 0, count, packed.data(), q, static_cast<int>(n),
                                              "InitPermu must run before the permutation tests! MCIM_S_I::Scan2D");
            batch.background = &bg;
            gpu::F_test_gpu_bit_all(batch, F.data(), df1.data(), df2.data());
            std::fill(batch_max.begin(), batch_max.end(), 0.0);
            for (std::size_t i = 0; i < count; ++i) {
                if (on_host[i]) continue;
                F2D[m + i] = F[i * rows];
                const TestDF df{df1[i], df2[i]};
                if (df.df1 > best.df1 || (df.df1 == best.df1 && df.df2 > best.df2)) best = df;
                for (std::size_t j = 0; j < static_cast<std::size_t>(N); ++j)
                    batch_max[j] = std::max(batch_max[j], static_cast<double>(F[i * rows + 1 + j]));
            }
#pragma omp critical(kels_2d_scan_maxima)
            for (std::size_t j = 0; j < static_cast<std::size_t>(N); ++j) maxima[j] = std::max(maxima[j], batch_max[j]);
        }
    });
    release();
    for (const ivec& h : host_of_batch) host.insert(host.end(), h.begin(), h.end());
    for (const TestDF& df : device_df)
        if (df.df1 > _df1_2D[t] || (df.df1 == _df1_2D[t] && df.df2 > _df2_2D[t])) {
            _df1_2D[t] = df.df1;
            _df2_2D[t] = df.df2;
        }
    return true;
}

