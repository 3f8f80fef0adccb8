// The one-dimensional scan's device path (GPU builds) on the emulated device against
// its host path: the same observed F of every SNP and the same maxima of every
// permutation within single-precision rounding, the same degrees of freedom and the
// same QTL, whatever the number of devices and however many windows the devices'
// memory allows; SNPs with a missing genotype are tested on the host.
#ifndef KELS_CPU_ONLY

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "cfg/Options.h"
#include "gpu/CudaDevices.h"
#include "gpu/EmulatedDevice.h"
#include "snp/MCIM_S.h"
#include "snp/SnpTestData.h"
#include "support/KeepGlobals.h"
#include "support/Lcg.h"

namespace {

constexpr int kLines = 90, kSnps = 100, kPermutations = 120;

// Two chromosomes of 60 and 40 SNPs along a Markov chain of -1, 0, 1; QTL at SNPs 20
// and 75; two SNPs miss genotypes; two environments.
struct DeviceScan : ::testing::Test {
    support::KeepGlobals<int, double, bool> saved{g_CudaDeviceCount, g_SL_mk, g_ShowAllPeaks};
    SnpTestData d{{60, 40}, kLines};
    std::vector<std::vector<double>> codes;
    void SetUp() override {
        support::Lcg g(77);
        codes.assign(kSnps, std::vector<double>(kLines));
        for (int i = 0; i < kLines; ++i) codes[0][i] = static_cast<int>(g.Uniform() * 3) - 1;
        for (int s = 1; s < kSnps; ++s)
            for (int i = 0; i < kLines; ++i)
                codes[s][i] = g.Uniform() < 0.15 ? static_cast<int>(g.Uniform() * 3) - 1 : codes[s - 1][i];
        for (int i : {3, 17, 40}) codes[5][i] = std::nan("");
        for (int i = 0; i < 30; ++i) codes[33][i] = std::nan("");
        std::vector<double> y(kLines);
        std::vector<std::string> env(kLines);
        for (int i = 0; i < kLines; ++i) {
            env[i] = i % 2 ? "E2" : "E1";
            y[i] = 10 + (i % 2) * 2.0 + 1.2 * codes[20][i] + 0.8 * codes[75][i] + g.Normal();
        }
        d.SetEnvironments(env);
        d.AddTrait("y", y);
        g_SL_mk = 0.05;
        g_ShowAllPeaks = false;
    }
    // The scan and its detection steps with devices emulated devices (0: the host path).
    std::unique_ptr<TableEngine> Scan(int devices, std::size_t memory = std::size_t{1} << 30) {
        gpu_test::EmulatedDevice dev(std::max(devices, 1), memory);
        g_CudaDeviceCount = devices;
        auto e = std::make_unique<TableEngine>(&d, codes);
        e->InitTraits(kPermutations);
        e->Search();
        launches = static_cast<int>(std::count(dev->Launches().begin(), dev->Launches().end(), "Fval_kernel_bit"));
        return e;
    }
    int launches = 0;
};

void ExpectNear(const dvec& got, const dvec& want) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t k = 0; k < want.size(); ++k) EXPECT_NEAR(got[k], want[k], 1e-5 * (1.0 + want[k])) << k;
}

TEST_F(DeviceScan, SameFMaximaAndQtlAsTheHostPath) {
    const auto host = Scan(0);
    EXPECT_EQ(launches, 0);
    ASSERT_FALSE(host->_qtl_snp[0].empty());
    EXPECT_NE(std::find(host->_qtl_snp[0].begin(), host->_qtl_snp[0].end(), 20), host->_qtl_snp[0].end());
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
        // SNPs with a missing genotype are tested on the host: the same numbers.
        EXPECT_EQ(dev->_F_1D[0][5], host->_F_1D[0][5]);
        EXPECT_EQ(dev->_F_1D[0][33], host->_F_1D[0][33]);
        EXPECT_EQ(dev->_df2_1D[0][33], kLines - 30 - 3);
        EXPECT_EQ(dev->_qtl_snp[0], host->_qtl_snp[0]);
        EXPECT_EQ(dev->_peak_pos[0], host->_peak_pos[0]);
    }
}

}  // namespace

#endif
