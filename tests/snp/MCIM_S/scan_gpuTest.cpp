// The one-dimensional scan's device path (GPU builds) on the emulated device against
// its host path: the same observed F of every SNP and the same maxima of every
// permutation within single-precision rounding, the same degrees of freedom, the same
// QTL and the same report, whatever the number of devices and however many windows the
// devices' memory allows, for SNPs of one, two (additive and dominance) and
// environment-specific columns; SNPs with a missing genotype or a code the device
// cannot take are tested on the host. A device failure on any device's thread ends the
// run with one line on the error stream and exit status 1.
#include "base/BuildFamily.h"
#ifndef KELS_CPU_ONLY

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <sstream>
#include <string>

#include "cfg/Options.h"
#include "gpu/CudaDevices.h"
#include "gpu/EmulatedDevice.h"
#include "snp/MCIM_S.h"
#include "snp/MCIM_S_D.h"
#include "snp/MCIM_S_E.h"
#include "snp/SnpModelTestEngine.h"
#include "support/KeepGlobals.h"
#include "support/Lcg.h"

namespace {

constexpr int kLines = 90, kSnps = 100, kPermutations = 120;

enum class Model { Additive, Dominance, AdditiveByEnvironment };

struct ModelCase {
    const char* name;
    Model model;
};

// Two chromosomes of 60 and 40 SNPs along a Markov chain of -1, 0, 1; QTL at SNPs 20
// and 75; two SNPs miss genotypes, one has a code that cannot be packed. The dominance
// model's F2 lines have dominance columns on the first chromosome only (the second
// behaves as a sex chromosome: its SNPs are tested on one column, with their own
// degrees of freedom); the environment model's lines are in two environments.
struct DeviceScanBase : ::testing::Test {
    support::KeepGlobals<int> saved{g_CudaDeviceCount};
    std::unique_ptr<ModelTestData> d;
    std::vector<std::vector<double>> add, dom;
    Model model = Model::Additive;

    void Build(Model m) {
        model = m;
        d = std::make_unique<ModelTestData>(std::vector<int>{60, 40}, kLines, m == Model::Dominance ? 5 : 10);
        support::Lcg g(77);
        add.assign(kSnps, std::vector<double>(kLines));
        for (int i = 0; i < kLines; ++i) add[0][i] = static_cast<int>(g.Uniform() * 3) - 1;
        for (int s = 1; s < kSnps; ++s)
            for (int i = 0; i < kLines; ++i)
                add[s][i] = g.Uniform() < 0.15 ? static_cast<int>(g.Uniform() * 3) - 1 : add[s - 1][i];
        dom.assign(kSnps, std::vector<double>(kLines, 0.0));
        for (int s = 0; s < 60; ++s)
            for (int i = 0; i < kLines; ++i) dom[s][i] = add[s][i] == 0 ? 1 : 0;
        for (int i : {3, 17, 40}) add[5][i] = std::nan("");
        for (int i = 0; i < 30; ++i) add[33][i] = std::nan("");
        add[47][8] = 0.3;
        const bool envs = m == Model::AdditiveByEnvironment;
        std::vector<double> y(kLines);
        std::vector<std::string> env(kLines);
        for (int i = 0; i < kLines; ++i) {
            env[i] = i % 2 ? "E2" : "E1";
            y[i] = 10 + (envs ? (i % 2) * 2.0 : 0.0) + 1.2 * add[20][i] + 0.8 * add[75][i] + 0.9 * dom[20][i] + g.Normal();
        }
        if (envs) d->SetEnvironments(env);
        d->AddTrait("y", y);
    }

    std::unique_ptr<MCIM_S> Engine() const {
        const RunSettings settings{.gibbs_size = 0};
        switch (model) {
            case Model::Dominance: return std::make_unique<CodedModel<MCIM_S_D>>(d.get(), add, dom, settings);
            case Model::AdditiveByEnvironment:
                return std::make_unique<CodedModel<MCIM_S_E>>(d.get(), add, dom, settings);
            default: return std::make_unique<TableEngine>(d.get(), add, settings);
        }
    }

    // The scan, its detection steps and the effects with that many emulated devices (0:
    // the host path); prepare may inject failures into the device first.
    std::unique_ptr<MCIM_S> Scan(int devices, std::size_t memory = std::size_t{1} << 30,
                                 const std::function<void(gpu::EmulatedBackend&)>& prepare = {}) {
        gpu_test::EmulatedDevice dev(std::max(devices, 1), memory);
        if (prepare) prepare(*dev);
        g_CudaDeviceCount = devices;
        auto e = Engine();
        e->InitTraits(kPermutations);
        e->Search();
        e->EstimateEffects(4);
        launches = static_cast<int>(std::count(dev->Launches().begin(), dev->Launches().end(), "Fval_kernel_bit"));
        return e;
    }
    static std::string Report(MCIM_S& e) {
        std::ostringstream os;
        e.OutResult(os, 4, 15, false, false);
        return os.str();
    }
    int launches = 0;
};

struct DeviceScan : DeviceScanBase, ::testing::WithParamInterface<ModelCase> {
    void SetUp() override { Build(GetParam().model); }
};

void ExpectNear(const dvec& got, const dvec& want) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t k = 0; k < want.size(); ++k) EXPECT_NEAR(got[k], want[k], 1e-5 * (1.0 + want[k])) << k;
}

TEST_P(DeviceScan, SameFMaximaAndQtlAsTheHostPath) {
    const auto host = Scan(0);
    EXPECT_EQ(launches, 0);
    ASSERT_FALSE(host->_qtl_snp[0].empty());
    EXPECT_NE(std::find(host->_qtl_snp[0].begin(), host->_qtl_snp[0].end(), 20), host->_qtl_snp[0].end());
    const std::string report = Report(*host);
    EXPECT_NE(report.find("_1D_effect"), std::string::npos);
    if (model == Model::Dominance) {
        // Two columns on the first chromosome, one on the second.
        EXPECT_EQ(host->_df1_1D[0][10], 2);
        EXPECT_EQ(host->_df1_1D[0][70], 1);
    }
    const struct {
        const char* name;
        int devices;
        std::size_t memory;
        int least_windows;
    } cases[] = {{"one device", 1, std::size_t{1} << 30, 1},
                 {"two devices", 2, std::size_t{1} << 30, 2},
                 {"three devices", 3, std::size_t{1} << 30, 3},
                 {"windows of a few SNPs", 2, 60000, 8}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto dev = Scan(c.devices, c.memory);
        EXPECT_GE(launches, c.least_windows);
        ExpectNear(dev->_F_1D[0], host->_F_1D[0]);
        ExpectNear(dev->_permu_max_1D[0], host->_permu_max_1D[0]);
        EXPECT_EQ(dev->_df1_1D[0], host->_df1_1D[0]);
        EXPECT_EQ(dev->_df2_1D[0], host->_df2_1D[0]);
        // SNPs with a missing genotype or a code the device cannot take are tested on
        // the host: the same numbers.
        for (int k : {5, 33, 47}) EXPECT_EQ(dev->_F_1D[0][k], host->_F_1D[0][k]) << k;
        // SNP 33 leaves 30 lines out; background and columns: intercept and one column,
        // intercept and two, two environments and two.
        EXPECT_EQ(dev->_df2_1D[0][33], kLines - 30 - (model == Model::Additive ? 2 : model == Model::Dominance ? 3 : 4));
        EXPECT_EQ(dev->_qtl_snp[0], host->_qtl_snp[0]);
        EXPECT_EQ(dev->_peak_pos[0], host->_peak_pos[0]);
        EXPECT_EQ(dev->_qtl_range[0], host->_qtl_range[0]);
        EXPECT_EQ(Report(*dev), report);
    }
}

INSTANTIATE_TEST_SUITE_P(Models, DeviceScan,
                         ::testing::Values(ModelCase{"Additive", Model::Additive},
                                           ModelCase{"AdditiveAndDominance", Model::Dominance},
                                           ModelCase{"AdditiveByEnvironment", Model::AdditiveByEnvironment}),
                         [](const auto& info) { return std::string(info.param.name); });

// A device that fails ends the run from its own thread, while the other devices work.
struct DeviceScanFailure : DeviceScanBase {
    void SetUp() override {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        Build(Model::Additive);
    }
};

TEST_F(DeviceScanFailure, FailedLaunchOnOneOfThreeDevices) {
    EXPECT_EXIT(Scan(3, std::size_t{1} << 30,
                     [](gpu::EmulatedBackend& dev) { dev.FailLaunch("ker_SVDCMP", gpu::kErrorLaunchFailure); }),
                ::testing::ExitedWithCode(1),
                "^CUDA error at src.g_F_test:[0-9]+ code=719\\(cudaErrorLaunchFailure\\) \"ker_SVDCMP\" \n$");
}

// Every device fails at once (too little memory for the trait rows): still one line.
TEST_F(DeviceScanFailure, EveryDeviceFailingReportsOnce) {
    EXPECT_EXIT(Scan(3, 1000), ::testing::ExitedWithCode(1),
                "^CUDA error at src.MCIM_S:349 code=2\\(cudaErrorMemoryAllocation\\) "
                "\"cudaMalloc\\(\\(void\\*\\*\\) &d_Y, \\(_PermuTimes\\+1\\) \\*_n_Pitch\\*sizeof\\(float\\) \\)\" \n$");
}

}  // namespace

#endif
