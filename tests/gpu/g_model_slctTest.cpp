// The device step of forward selection on the emulated device: every remaining
// candidate's P-value against the host's double-precision F test (candidates of one and
// two columns, narrower ones padded), collinear candidates refused with P = 1 (also
// against a background that is itself rank-deficient), the device's memory given back,
// and a failed kernel or allocation ending the run with the CUDA error report.
#include "gpu/g_model_slct.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ftest/FtestData.h"
#include "ftest/Hend3_ST.h"
#include "gpu/EmulatedDevice.h"
#include "gpu/SelectKernels.h"

using ftest_test::Lcg;
using gpu::EmulatedBackend;
using gpu_test::EmulatedDevice;

namespace {

constexpr std::size_t kN = 150;

// A trait on a background of intercept, a covariate and two environment columns that
// add up to the intercept (rank 3 of 4 columns), and candidates: a few with effects,
// many without, two-column ones, and the collinear ones listed in collinear.
struct Selection {
    dmat X;
    dvec y;
    std::vector<dmat> candidates;
    std::vector<int> collinear;

    Selection() {
        Lcg g(33);
        dvec one(kN, 1.0), cov(kN), e1(kN), e2(kN);
        for (std::size_t i = 0; i < kN; ++i) {
            cov[i] = g.Between(0.0, 5.0);
            e1[i] = i % 2 ? 1.0 : 0.0;
            e2[i] = 1.0 - e1[i];
        }
        X = {one, cov, e1, e2};
        for (int c = 0; c < 40; ++c) {
            dmat cand = {g.Codes(kN)};
            if (c % 5 == 1) cand.push_back(g.Codes(kN));
            candidates.push_back(cand);
        }
        // a copy of a background column, a multiple of one, a sum of two; a candidate
        // whose second column repeats its first adds one rank only
        collinear = {40, 41, 42};
        candidates.push_back({cov});
        candidates.push_back({dvec(kN)});
        for (std::size_t i = 0; i < kN; ++i) candidates.back()[0][i] = 3.0 * e1[i];
        candidates.push_back({dvec(kN)});
        for (std::size_t i = 0; i < kN; ++i) candidates.back()[0][i] = cov[i] + 2.0 * e2[i];
        candidates.push_back({candidates[7][0], candidates[7][0]});
        y.resize(kN);
        for (std::size_t i = 0; i < kN; ++i)
            y[i] = 2.0 + 0.5 * cov[i] + e1[i] + 0.9 * candidates[3][0][i] - 0.6 * candidates[11][1][i] +
                   0.25 * candidates[20][0][i] + g.Normal();
    }
};

// The host's P-values of the remaining candidates against the background plus the
// selected ones, with the trait as it is.
std::vector<double> HostP(const Selection& s, const std::vector<int>& selected, const std::vector<int>& remaining) {
    auto t = ftest_test::Make<Hend3_ST>(s.y, {s.X});
    for (int c : selected) t->PushBackX(s.candidates[static_cast<std::size_t>(c)]);
    t->SetX();
    std::vector<double> P;
    for (int c : remaining) P.push_back(ftest_test::RunFTest(*t, s.candidates[static_cast<std::size_t>(c)]).P);
    return P;
}

// The device's P-values for the same step, against the trait's residual on the model
// (as the selection hands it over).
std::vector<double> DeviceP(const Selection& s, gpu::SelectionSet& set, const std::vector<int>& selected,
                            const std::vector<int>& remaining) {
    std::vector<float> X_F;
    dmat model = s.X;
    for (int c : selected)
        for (const dvec& col : s.candidates[static_cast<std::size_t>(c)]) model.push_back(col);
    for (const dvec& col : model) X_F.insert(X_F.end(), col.begin(), col.end());
    auto t = ftest_test::MakeSet<Hend3_ST>(s.y, {model});
    dvec e(kN);
    t->Residual(s.y, e);
    double ete = 0.0;
    for (double v : e) ete += v * v;
    set.SetY(e);
    std::vector<double> P;
    gpu::model_slct_gpu(P, set, X_F, static_cast<int>(model.size()), remaining, static_cast<float>(ete), 0.0f);
    return P;
}

std::vector<int> Range(int from, int to) {
    std::vector<int> v;
    for (int i = from; i < to; ++i) v.push_back(i);
    return v;
}

TEST(DeviceSelectionStep, PValuesAgreeWithTheHostTestAndCollinearCandidatesAreRefused) {
    const Selection s;
    EmulatedDevice dev;
    gpu::SelectionSet set(s.candidates, static_cast<int>(kN), "src\\Hend3_ST");
    EXPECT_EQ(set.TestSize(), 2);
    const std::size_t held = dev->BytesInUse(0);
    const struct {
        const char* name;
        std::vector<int> selected;
    } steps[] = {{"first step", {}}, {"after two entered", {3, 11}}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        std::vector<int> remaining;
        for (int c : Range(0, static_cast<int>(s.candidates.size())))
            if (std::find(step.selected.begin(), step.selected.end(), c) == step.selected.end()) remaining.push_back(c);
        const std::vector<double> host = HostP(s, step.selected, remaining);
        const std::vector<double> device = DeviceP(s, set, step.selected, remaining);
        ASSERT_EQ(device.size(), remaining.size());
        for (std::size_t k = 0; k < remaining.size(); ++k) {
            const int c = remaining[k];
            if (std::find(s.collinear.begin(), s.collinear.end(), c) != s.collinear.end()) {
                EXPECT_EQ(host[k], 1.0) << c;
                EXPECT_EQ(device[k], 1.0) << c;
                continue;
            }
            EXPECT_NEAR(device[k], host[k], 1e-4 + 1e-3 * host[k]) << c;
        }
        EXPECT_EQ(dev->BytesInUse(0), held);
    }
    // the strongest candidate is the same on both sides
    const std::vector<int> all = Range(0, static_cast<int>(s.candidates.size()));
    const std::vector<double> host = HostP(s, {}, all), device = DeviceP(s, set, {}, all);
    EXPECT_EQ(std::min_element(device.begin(), device.end()) - device.begin(),
              std::min_element(host.begin(), host.end()) - host.begin());
    EXPECT_LT(device[3], 1e-6);
}

TEST(DeviceSelectionStep, UpperTailOfFInSinglePrecision) {
    // R: pf(F, df1, df2, lower.tail = FALSE)
    const struct {
        float df1, df2, F;
        double P;
    } cases[] = {{1, 100, 3.936f, 0.0500040821532}, {3, 47, 2.5f, 0.0709174875538},
                 {2, 148, 30.0f, 1.15526110526e-11}, {1, 10, 0.2f, 0.664251471731},
                 {4, 300, 0.5f, 0.735760235827},     {1, 200, 80.0f, 2.54034679980e-16},
                 {0, 10, 2.0f, 1.0}};
    for (const auto& c : cases) EXPECT_NEAR(gpu::FUpperTailFloat(c.df1, c.df2, c.F), c.P, 1e-4 * c.P) << c.F;
}

// One step on 20 candidates, for the failure tests.
void RunStep() {
    const Selection s;
    gpu::SelectionSet set(s.candidates, static_cast<int>(kN), "src\\Hend3_ST");
    DeviceP(s, set, {}, Range(0, 20));
}

struct FailureCase {
    const char* name;
    EmulatedBackend::Call call;  // Launch: the kernel of that name fails
    int nth;
    gpu::Status status;
    const char* report;  // expected error line after "CUDA error at "
};

class DeviceSelectionFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(DeviceSelectionFailure, EndsTheRunWithTheCudaErrorReport) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const FailureCase& c = GetParam();
    EXPECT_EXIT(
        {
            EmulatedDevice dev;
            if (c.call == EmulatedBackend::Call::Launch)
                dev->FailLaunch(c.name, c.status);
            else
                dev->FailCall(c.call, c.nth, c.status);
            RunStep();
        },
        ::testing::ExitedWithCode(1), std::string("^CUDA error at ") + c.report + " \n$");
}

INSTANTIATE_TEST_SUITE_P(
    Kernels, DeviceSelectionFailure,
    ::testing::Values(
        FailureCase{"d_MatMul_slct", EmulatedBackend::Call::Launch, 1, gpu::kErrorLaunchFailure,
                    "src.g_F_test:[0-9]+ code=719\\(cudaErrorLaunchFailure\\) \"d_MatMul_slct\""},
        FailureCase{"ker_SVDCMP_slct", EmulatedBackend::Call::Launch, 1, gpu::kErrorLaunchFailure,
                    "src.g_F_test:[0-9]+ code=719\\(cudaErrorLaunchFailure\\) \"ker_SVDCMP_slct\""},
        FailureCase{"ker_psudoInversion_slct", EmulatedBackend::Call::Launch, 1, gpu::kErrorIllegalAddress,
                    "src.g_F_test:[0-9]+ code=700\\(cudaErrorIllegalAddress\\) \"ker_psudoInversion_slct\""},
        // set-up: d_X_Slct, d_Y_; the step: d_X_F, d_remain, d_Xt_X
        FailureCase{"selection_buffers", EmulatedBackend::Call::Malloc, 1, gpu::kErrorMemoryAllocation,
                    "src.Hend3_ST:[0-9]+ code=2\\(cudaErrorMemoryAllocation\\) "
                    "\"cudaMalloc\\(\\(void\\*\\*\\) &d_X_Slct, ttl_rmain \\* TestSize\\*Csize\\*sizeof\\(float\\)\\)\""},
        FailureCase{"step_buffers", EmulatedBackend::Call::Malloc, 5, gpu::kErrorMemoryAllocation,
                    "src.g_F_test:[0-9]+ code=2\\(cudaErrorMemoryAllocation\\) "
                    "\"cudaMalloc\\(\\(void\\*\\*\\) &d_Xt_X, left_num \\* Rsize\\*Rsize\\*sizeof\\(float\\) \\)\""},
        FailureCase{"result_copy", EmulatedBackend::Call::Memcpy, 5, gpu::kErrorInvalidValue,
                    "src.g_F_test:[0-9]+ code=1\\(cudaErrorInvalidValue\\) "
                    "\"cudaMemcpy\\( pval, d_rv, left_num\\*sizeof\\(float\\), cudaMemcpyDeviceToHost\\)\""}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
