// The two-dimensional scan's device path (GPU builds) on 1 to 4 emulated devices:
// every pair's observed F against R's lm/anova and the CPU path, the permutation maxima
// and critical values against the CPU path (within single-precision rounding), pairs
// that leave observations out (untyped at a SNP of the pair or at the QTL) on the
// devices, those that leave out more than a device test takes on the host, batch
// sizing from the smallest free memory over the devices (THREAD_NUM only ever
// lowered), the CPU when no batch fits, and a failed kernel launch ending the run. Wide
// pairs (dominance epistasis with high-order terms by environment: four columns per
// environment) on the devices as long as the device decomposition takes them, on the
// CPU with a console line beyond.
#include "base/BuildFamily.h"
#ifndef KELS_CPU_ONLY

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "cfg/Options.h"
#include "cfg/RunSettings.h"
#include "ftest/Hend3_Permu.h"
#include "ftest/ThreadNum.h"
#include "gpu/CudaDevices.h"
#include "gpu/EmulatedDevice.h"
#include "gpu/FtestKernels.h"
#include "gpu/g_F_test.h"
#include "snp/MCIM_S_DIE.h"
#include "snp/PairTestEngine.h"
#include "snp/SnpModelTestEngine.h"
#include "support/Lcg.h"
#include "support/KeepGlobals.h"

namespace {

constexpr int kPermutations = 60;
// The most lines a pair of pair_F.tsv leaves out with the QTL at SNP 0: SNP 2's three
// and SNP 4's two.
constexpr int kMostLeftOut = 5;
// What a device holds for the trait's scan: 61 trait rows of 30 floats, what the
// intercept and the QTL explain of them, and their residuals (pairs leave lines out).
constexpr std::size_t kTraitRowBytes = 61 * 30 * 4 + 2 * 61 * 4 + 61 * 4 + 61 * 30 * 4;

// The pairs the device path of trait 0 leaves to the host, on the current back end: the
// device path run as the permutation scan runs it.
ivec HostPairs(PairEngine& e, const data& d) {
    auto f = e.NewPairFTest(0, kPermutations);
    auto& permu = static_cast<Hend3_Permu&>(*f);
    imat sequences;
    d.GenertPermuSeq(0, sequences, kPermutations);
    permu.InitPermu(sequences);
    e._F_2D = {std::vector<float>(e._pair_list[0].size())};
    e._permu_max_2D = {dvec(kPermutations, 0.0)};
    e._df1_2D = {0.0};
    e._df2_2D = {0.0};
    ivec host;
    EXPECT_TRUE(e.Scan2DDevices(0, e.PairCodes(0), permu, host));
    return host;
}

struct DevicePairScan : ::testing::Test {
    support::KeepGlobals<int, int> keep{g_CudaDeviceCount, THREAD_NUM};
    PairFixture fx = PairFixture::Read(std::string(KELS_FIXTURES) + "/snp_epistasis/pair_F.tsv");
    std::unique_ptr<SnpTestData> d;
    int launches = 0;
    void SetUp() override {
        ASSERT_EQ(fx.pairs.size(), 15u);
        d = std::make_unique<SnpTestData>(std::vector<int>{4, 2}, static_cast<int>(fx.y.size()));
        d->AddTrait("y", fx.y);
        GTEST_FLAG_SET(death_test_style, "threadsafe");
    }
    // The scan with devices emulated devices of the given memory each (0 devices: the
    // CPU path); memory1, when given, is the second device's. The trait's QTL is at SNP
    // qtl, with its critical values.
    std::unique_ptr<PairEngine> Scan(int devices, std::size_t memory = std::size_t{1} << 30,
                                     std::size_t memory1 = 0, int qtl = 0) {
        gpu_test::EmulatedDevice dev(std::max(devices, 1), memory);
        if (memory1 > 0) dev->SetMemory(1, memory1);
        g_CudaDeviceCount = devices;
        auto e = Engine(qtl);
        e->Scan2D();
        e->CriticalValue2D();
        launches = static_cast<int>(std::count(dev->Launches().begin(), dev->Launches().end(), "Fval_kernel_bit"));
        return e;
    }
    std::unique_ptr<PairEngine> Engine(int qtl) {
        auto e = std::make_unique<PairEngine>(d.get(), fx.codes);
        e->InitTraits(kPermutations);
        e->_snp_num = 6;
        e->SetQtl(0, {qtl}, {qtl}, {qtl});
        e->PairList(e->_pair_list);
        return e;
    }
    // The pairs the device path leaves to the host, with the QTL at SNP qtl, on two
    // emulated devices.
    ivec HostPairs(int qtl) {
        gpu_test::EmulatedDevice dev(2);
        g_CudaDeviceCount = 2;
        return ::HostPairs(*Engine(qtl), *d);
    }
};

void ExpectNear(const std::vector<float>& got, const std::vector<float>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t k = 0; k < want.size(); ++k) EXPECT_NEAR(got[k], want[k], 1e-5 * (1.0 + want[k])) << k;
}

}  // namespace

// Pairs of SNPs 2 and 4 leave out the lines untyped there; with the QTL at SNP 2 every
// pair leaves out its three untyped lines. Either way every pair runs on the devices
// (none is left to the host) and gets R's F on the lines typed at its SNPs and the QTL,
// the CPU path's permutation maxima, degrees of freedom and critical values.
TEST_F(DevicePairScan, SameFAsRAndMaximaAsTheCpuOnOneToFourDevices) {
    for (const int qtl : {0, 2}) {
        SCOPED_TRACE("QTL at SNP " + std::to_string(qtl));
        const std::vector<RPair>& want = qtl == 0 ? fx.pairs : fx.pairs_qtl2;
        ASSERT_EQ(want.size(), 15u);
        EXPECT_EQ(HostPairs(qtl), ivec{});
        const auto cpu = Scan(0, std::size_t{1} << 30, 0, qtl);
        EXPECT_EQ(launches, 0);
        for (int devices = 1; devices <= 4; ++devices) {
            SCOPED_TRACE(std::to_string(devices) + " devices");
            THREAD_NUM = 4;  // four batches of pairs, spread over the devices
            const auto dev = Scan(devices, std::size_t{1} << 30, 0, qtl);
            EXPECT_EQ(launches, 4);
            ExpectNear(dev->_F_2D[0], cpu->_F_2D[0]);
            for (const RPair& r : want) {
                const auto k = static_cast<std::size_t>(dev->_pair_list[0].Find(r.s1, r.s2));
                EXPECT_NEAR(dev->_F_2D[0][k], r.F, 1e-5 * (1.0 + r.F)) << r.s1 << "," << r.s2;
            }
            ASSERT_EQ(dev->_permu_max_2D[0].size(), static_cast<std::size_t>(kPermutations));
            for (int j = 0; j < kPermutations; ++j)
                EXPECT_NEAR(dev->_permu_max_2D[0][j], cpu->_permu_max_2D[0][j], 1e-5 * (1.0 + cpu->_permu_max_2D[0][j]));
            EXPECT_EQ(dev->_df1_2D[0], cpu->_df1_2D[0]);
            EXPECT_EQ(dev->_df2_2D[0], cpu->_df2_2D[0]);
            EXPECT_NEAR(dev->_crit_F_2D[0], cpu->_crit_F_2D[0], 1e-5 * (1.0 + cpu->_crit_F_2D[0]));
            EXPECT_NEAR(dev->_crit_2D[0], cpu->_crit_2D[0], 1e-5 * cpu->_crit_2D[0]);
        }
        // the trait's degrees of freedom: those of a pair on the lines typed at the QTL
        EXPECT_EQ(cpu->_df2_2D[0], qtl == 0 ? 27.0 : 24.0);
    }
}

// A SNP untyped on one line more than a device test leaves out: its pairs go to the
// host (the CPU path's numbers to the bit), the others stay on the devices.
TEST(DevicePairScanHost, PairsLeavingOutMoreRowsThanADeviceTestTakesRunOnTheHost) {
    support::KeepGlobals<int, int> keep{g_CudaDeviceCount, THREAD_NUM};
    const int n = 90, S = 5;
    support::Lcg g(71);
    std::vector<std::vector<double>> codes(S);
    for (auto& c : codes) c = g.Signs(n);
    dvec y(n);
    for (int i = 0; i < n; ++i) y[i] = codes[0][i] + codes[1][i] * codes[4][i] + g.Normal();
    for (int i = 0; i <= gpu::kMaxDroppedRows; ++i) codes[3][static_cast<std::size_t>(2 * i)] = std::nan("");
    codes[1][5] = std::nan("");
    SnpTestData d{{3, 2}, n};
    d.AddTrait("y", y);
    auto engine = [&] {
        auto e = std::make_unique<PairEngine>(&d, codes);
        e->InitTraits(kPermutations);
        e->_snp_num = S;
        e->SetQtl(0, {0}, {0}, {0});
        e->PairList(e->_pair_list);
        return e;
    };
    g_CudaDeviceCount = 0;
    const auto cpu = engine();
    cpu->Scan2D();
    gpu_test::EmulatedDevice dev(2);
    g_CudaDeviceCount = 2;
    const PairGrid& grid = cpu->_pair_list[0];
    ivec third;
    for (int s : {0, 1, 2, 4})
        third.push_back(static_cast<int>(grid.Find(std::min(s, 3), std::max(s, 3))));
    std::sort(third.begin(), third.end());
    ivec host = HostPairs(*engine(), d);
    std::sort(host.begin(), host.end());
    EXPECT_EQ(host, third);
    THREAD_NUM = 4;
    const auto on_devices = engine();
    on_devices->Scan2D();
    ExpectNear(on_devices->_F_2D[0], cpu->_F_2D[0]);
    for (int k : third) EXPECT_EQ(on_devices->_F_2D[0][static_cast<std::size_t>(k)], cpu->_F_2D[0][static_cast<std::size_t>(k)]);
    for (int j = 0; j < kPermutations; ++j)
        EXPECT_NEAR(on_devices->_permu_max_2D[0][j], cpu->_permu_max_2D[0][j], 1e-5 * (1.0 + cpu->_permu_max_2D[0][j]));
    EXPECT_EQ(on_devices->_df2_2D[0], cpu->_df2_2D[0]);
}

TEST_F(DevicePairScan, BatchFollowsTheSmallestFreeMemoryAndIsNeverRaised) {
    THREAD_NUM = 10240;
    Scan(2);
    EXPECT_EQ(THREAD_NUM, 10240);
    // device 1 holds room for a few pairs only besides the trait rows: the batch
    // follows it, for both devices
    const std::size_t few = kTraitRowBytes + gpu::BitBatchBytes(3, 1, 30, kPermutations, 2, kMostLeftOut) * 10 / 9 + 50;
    const auto small = Scan(2, std::size_t{1} << 30, few);
    EXPECT_GE(THREAD_NUM, 1);
    EXPECT_LE(THREAD_NUM, 3);
    EXPECT_GE(launches, 5);
    const int lowered = THREAD_NUM;
    Scan(2);
    EXPECT_EQ(THREAD_NUM, lowered);
}

TEST_F(DevicePairScan, NoBatchFitsTheTraitRunsOnTheCpu) {
    const auto cpu = Scan(0);
    testing::internal::CaptureStdout();
    const auto dev = Scan(2, std::size_t{1} << 30, kTraitRowBytes + 300);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(launches, 0);
    EXPECT_NE(out.find("Too little free GPU memory for one SNP pair of trait 0: its 2D scan runs on the CPU."),
              std::string::npos)
        << out;
    EXPECT_EQ(dev->_F_2D[0], cpu->_F_2D[0]);
    EXPECT_EQ(dev->_permu_max_2D[0], cpu->_permu_max_2D[0]);
}

TEST_F(DevicePairScan, FailedKernelLaunchEndsTheRun) {
    EXPECT_EXIT(
        {
            gpu_test::EmulatedDevice dev(2);
            dev->FailLaunch("Fval_kernel_bit", gpu::kErrorLaunchFailure);
            g_CudaDeviceCount = 2;
            PairEngine e(d.get(), fx.codes);
            e.InitTraits(kPermutations);
            e._snp_num = 6;
            e.SetQtl(0, {0}, {0}, {0});
            e.PairList(e._pair_list);
            e.Scan2D();
        },
        ::testing::ExitedWithCode(1), "CUDA error at [^\n]* code=719\\(cudaErrorLaunchFailure\\) \"Fval_kernel_bit\" \n$");
}

namespace {

// F2 lines in envs environments (line i in environment i % envs), six SNPs on two
// chromosomes, a dominance-by-dominance pair (SNPs 1 and 4) whose effect changes sign
// from one environment to the next; the pair scan of MCIM_S_DIE with high-order terms
// (4 x envs columns per pair) on the given number of emulated devices (0: the CPU).
struct WidePairScan {
    support::KeepGlobals<int, int> keep{g_CudaDeviceCount, THREAD_NUM};
    int envs;
    static constexpr int kSnps = 6;
    std::unique_ptr<ModelTestData> d;
    std::vector<std::vector<double>> add, dom;
    int launches = 0;
    std::string console;

    explicit WidePairScan(int e, int lines_per_env) : envs(e) {
        const int n = envs * lines_per_env;
        support::Lcg g(53);
        add.assign(kSnps, dvec(n));
        dom.assign(kSnps, dvec(n));
        for (int s = 0; s < kSnps; ++s)
            for (int i = 0; i < n; ++i) {
                const double u = g.Uniform();
                add[s][i] = u < 0.25 ? -1.0 : u < 0.75 ? 0.0 : 1.0;
                dom[s][i] = add[s][i] == 0.0 ? 1.0 : 0.0;
            }
        d = std::make_unique<ModelTestData>(std::vector<int>{3, 3}, n, 5);
        std::vector<std::string> labels;
        dvec y(n);
        for (int i = 0; i < n; ++i) {
            labels.push_back("E" + std::to_string(i % envs + 1));
            const double sign = i % envs % 2 == 0 ? 1.0 : -1.0;
            y[i] = 5.0 + 0.3 * (i % envs) + sign * 1.5 * dom[1][i] * dom[4][i] + g.Normal();
        }
        d->SetEnvironments(labels);
        d->AddTrait("y", y);
    }
    std::unique_ptr<CodedModel<MCIM_S_DIE>> Scan(int devices) {
        gpu_test::EmulatedDevice dev(std::max(devices, 1), std::size_t{1} << 30);
        g_CudaDeviceCount = devices;
        auto e = std::make_unique<CodedModel<MCIM_S_DIE>>(d.get(), add, dom, RunSettings{.high_order_epistasis = true});
        e->InitTraits(kPermutations);
        e->_snp_num = kSnps;
        e->_X_qtl = {{}};
        e->_left_out = {{}};
        e->PairList(e->_pair_list);
        testing::internal::CaptureStdout();
        e->Scan2D();
        console = testing::internal::GetCapturedStdout();
        launches = static_cast<int>(std::count(dev->Launches().begin(), dev->Launches().end(), "Fval_kernel_bit"));
        return e;
    }
};

}  // namespace

// Three environments with high-order terms: twelve columns per pair, whose device
// decomposition works on 12 x 12 matrices per test; the devices give the CPU's F of
// every pair, its permutation maxima and degrees of freedom.
TEST(DeviceWidePairScan, ThreeEnvironmentsWithHighOrderTermsRunOnTheDevices) {
    WidePairScan w(3, 40);
    const auto cpu = w.Scan(0);
    ASSERT_EQ(cpu->PairColumns(0), 12);
    EXPECT_EQ(cpu->_df1_2D[0], 12.0);
    for (int devices : {1, 2}) {
        SCOPED_TRACE(std::to_string(devices) + " devices");
        THREAD_NUM = 4;
        const auto dev = w.Scan(devices);
        EXPECT_EQ(w.launches, 4);
        ExpectNear(dev->_F_2D[0], cpu->_F_2D[0]);
        for (int j = 0; j < kPermutations; ++j)
            EXPECT_NEAR(dev->_permu_max_2D[0][j], cpu->_permu_max_2D[0][j], 1e-4 * (1.0 + cpu->_permu_max_2D[0][j]));
        EXPECT_EQ(dev->_df1_2D[0], cpu->_df1_2D[0]);
        EXPECT_EQ(dev->_df2_2D[0], cpu->_df2_2D[0]);
    }
    // The planted pair stands out.
    const auto k = static_cast<std::size_t>(cpu->_pair_list[0].Find(1, 4));
    EXPECT_EQ(std::max_element(cpu->_F_2D[0].begin(), cpu->_F_2D[0].end()) - cpu->_F_2D[0].begin(),
              static_cast<std::ptrdiff_t>(k));
}

// Nine environments with high-order terms: 36 columns per pair, wider than the device
// decomposition takes: the trait's pairs are tested on the CPU, and the console says so.
TEST(DeviceWidePairScan, PairsWiderThanTheDeviceTestRunOnTheCpuWithALine) {
    WidePairScan w(9, 10);
    const auto cpu = w.Scan(0);
    ASSERT_EQ(cpu->PairColumns(0), 36);
    const auto dev = w.Scan(2);
    EXPECT_EQ(w.launches, 0);
    EXPECT_NE(w.console.find("The SNP pairs of trait 0 have 36 test columns, more than the GPU F test takes (32): "
                             "their 2D scan runs on the CPU."),
              std::string::npos)
        << w.console;
    EXPECT_EQ(dev->_F_2D[0], cpu->_F_2D[0]);
    EXPECT_EQ(dev->_permu_max_2D[0], cpu->_permu_max_2D[0]);
}

#endif
