#include "gpu/g_F_test.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "ftest/FtestData.h"
#include "ftest/Hend3_Permu.h"
#include "gpu/BackgroundTerms.h"
#include "gpu/EmulatedDevice.h"
#include "gpu/FtestKernels.h"
#include "gpu/PackedCodes.h"
#include "support/ErrorText.h"
#include "base/BuildFamily.h"

using ftest_test::Lcg;
using ftest_test::Ones;
using ftest_test::Sequences;
using gpu_test::EmulatedDevice;

namespace {

// One trait with its background, N permutations and a list of tests of q columns.
struct Problem {
    ftest_test::Held<Hend3_Permu> f;
    dmat X;  // the background columns
    std::vector<dmat> tests;
};

// Values a test column may take.
enum class Values { Markers, Quarters };

double Draw(Lcg& g, Values v) {
    if (v == Values::Markers) return static_cast<double>(static_cast<int>(g.Uniform() * 3.0) - 1);
    return static_cast<double>(static_cast<int>(g.Uniform() * 16.0) - 4) * 0.25;
}

// A trait of n observations in env environments (each shifting the mean), residualised
// on an intercept and the environments, with tests of q columns.
Problem MakeProblem(std::size_t n, int N, int q, std::size_t count, int env, Values values, std::uint64_t seed) {
    Lcg g(seed);
    dmat X{Ones(n)};
    for (int k = 1; k < env; ++k) {
        dvec d(n, 0.0);
        for (std::size_t i = 0; i < n; ++i) d[i] = static_cast<int>(i % static_cast<std::size_t>(env)) == k ? 1.0 : 0.0;
        X.push_back(d);
    }
    dvec y(n);
    for (std::size_t i = 0; i < n; ++i) y[i] = 10.0 + 3.0 * static_cast<double>(i % static_cast<std::size_t>(env)) + g.Normal();
    Problem p{ftest_test::Make<Hend3_Permu>(y, {X}, N), X, {}};
    p.f->InitPermu(Sequences(n, N, seed + 1));
    for (std::size_t t = 0; t < count; ++t) {
        dmat W(static_cast<std::size_t>(q), dvec(n));
        for (auto& col : W)
            for (auto& v : col) v = Draw(g, values);
        // A planted effect on the trait makes some observed F values large.
        if (t % 5 == 0)
            for (std::size_t i = 0; i < n; ++i) W[0][i] = p.f->Y()[i] > 0 ? 1.0 : -1.0;
        p.tests.push_back(std::move(W));
    }
    return p;
}

// Tests a .. a + T - 1 (those below b) packed as a batch of T.
std::vector<unsigned char> Pack(const std::vector<dmat>& tests, std::size_t a, std::size_t b, std::size_t T, int q,
                                std::size_t n) {
    const std::size_t bytes = gpu::PackedBytes(n);
    std::vector<unsigned char> out(T * static_cast<std::size_t>(q) * bytes, 0);
    for (std::size_t t = 0; t < T && a + t < b; ++t)
        for (int k = 0; k < q; ++k)
            gpu::PackColumn(tests[a + t][static_cast<std::size_t>(k)].data(), n,
                            out.data() + (t * static_cast<std::size_t>(q) + static_cast<std::size_t>(k)) * bytes);
    return out;
}

// The device's F values and degrees of freedom of every test.
struct DeviceResult {
    std::vector<std::vector<float>> F;
    std::vector<float> df1, df2;
};

gpu::TraitRows Upload(const Hend3_Permu& f, const gpu::BackgroundRows* background = nullptr) {
    const std::vector<float> rows = gpu::PermutedRows(f.Y().data(), f.PermuIdx(),
                                                      static_cast<std::size_t>(f.n()), f.PermuTimes());
    return gpu::TraitRows(rows, background, {"test", 1, "cudaMalloc(d_Y)"}, {"test", 2, "cudaMemcpy(d_Y)"},
                          {"test", 3, "cudaFree(d_Y)"});
}

// Runs every test through the device pipeline in windows of the given lengths (the last
// repeated); batch > 0 makes each call a batch of that length (F_test_gpu_bit), else one
// batch of the window (F_test_gpu_bit_all). drops, with a background, holds the rows
// each test leaves out (its columns 0 there).
DeviceResult RunDevice(const Problem& p, const std::vector<std::size_t>& windows, std::size_t batch,
                       const gpu::BackgroundTerms* bg = nullptr, const std::vector<ivec>* drops = nullptr) {
    const Hend3_Permu& f = *p.f;
    const std::size_t n = static_cast<std::size_t>(f.n()), S = p.tests.size();
    const int q = static_cast<int>(p.tests[0].size()), N = f.PermuTimes();
    const std::size_t rows = static_cast<std::size_t>(N) + 1;
    std::size_t most = 0;
    if (drops)
        for (const ivec& d : *drops) most = std::max(most, d.size());
    std::optional<gpu::BackgroundRows> bg_rows;
    if (bg) bg_rows = bg->Rows(f.Y().data(), f.PermuIdx(), n, N, most > 0);
    const gpu::TraitRows trait = Upload(f, bg_rows ? &*bg_rows : nullptr);
    DeviceResult out{std::vector<std::vector<float>>(S), std::vector<float>(S), std::vector<float>(S)};
    std::size_t a = 0;
    for (std::size_t w = 0; a < S; ++w) {
        const std::size_t len = std::min(windows[std::min(w, windows.size() - 1)], S - a);
        const std::size_t T = batch > 0 ? batch : len;
        const std::vector<unsigned char> codes = Pack(p.tests, a, a + len, T, q, n);
        std::vector<float> C, B;
        std::vector<double> scratch;
        gpu::DropBlocks blocks;
        gpu::Background background;
        if (bg) {
            C.assign(T * static_cast<std::size_t>(q * q), 0.0f);
            B.assign(T * static_cast<std::size_t>(q * bg->p()), 0.0f);
            blocks.Reset(T, q, static_cast<int>(most));
            for (std::size_t t = 0; t < len; ++t) {
                if (most > 0)
                    bg->Terms(p.tests[a + t], (*drops)[a + t], t, T, C.data(), B.data(), blocks, scratch);
                else
                    bg->Terms(p.tests[a + t], t, T, C.data(), B.data(), scratch);
            }
            background = trait.DeviceBackground(*bg_rows);
            background.C = C.data();
            background.B = B.data();
            background.dropped = blocks.View();
        }
        gpu::BitBatch in;
        in.d_Y = trait.d_Y();
        in.N = N;
        in.a = a;
        in.b = a + len;
        in.T = T;
        in.U_epi_bit = codes.data();
        in.Rsize = q;
        in.CSize = static_cast<int>(n);
        in.YtY = static_cast<float>(f.YtY());
        in.background = bg ? &background : nullptr;
        std::vector<float> F(T * rows, -1.0f), df1(T, -1.0f), df2(T, -1.0f);
        if (batch > 0)
            gpu::F_test_gpu_bit(in, F.data(), df1.data(), df2.data());
        else
            gpu::F_test_gpu_bit_all(in, F.data(), df1.data(), df2.data());
        for (std::size_t t = 0; t < T; ++t) {
            if (t < len) {
                out.F[a + t].assign(F.begin() + static_cast<std::ptrdiff_t>(t * rows),
                                    F.begin() + static_cast<std::ptrdiff_t>((t + 1) * rows));
                out.df1[a + t] = df1[t];
                out.df2[a + t] = df2[t];
            } else {
                // Places of the batch beyond the window are zero.
                for (std::size_t r = 0; r < rows; ++r) EXPECT_EQ(F[t * rows + r], 0.0f);
                EXPECT_EQ(df1[t], 0.0f);
                EXPECT_EQ(df2[t], 0.0f);
            }
        }
        a += len;
    }
    return out;
}

struct CpuResult {
    dmat F;
    std::vector<TestDF> dfs;
};

// The CPU batch path over the same tests, window by window.
CpuResult RunCpu(Hend3_Permu& f, const std::vector<dmat>& tests) {
    CpuResult out;
    const int S = static_cast<int>(tests.size()), window = Hend3_Permu::Window();
    for (int a = 0; a < S; a += window) {
        const std::vector<dmat> part(tests.begin() + a, tests.begin() + std::min(S, a + window));
        dmat results;
        std::vector<TestDF> dfs;
        f.FValBatchRange(a, S, part, results, &dfs);
        out.F.insert(out.F.end(), results.begin(), results.begin() + static_cast<std::ptrdiff_t>(part.size()));
        out.dfs.insert(out.dfs.end(), dfs.begin(), dfs.end());
    }
    return out;
}

// The host's tests on kept rows (the drops' rows left out), window by window.
CpuResult RunCpuKept(Hend3_Permu& f, const std::vector<dmat>& tests, const std::vector<ivec>& drops) {
    CpuResult out;
    const int S = static_cast<int>(tests.size()), window = Hend3_Permu::Window();
    for (int a = 0; a < S; a += window) {
        const int end = std::min(S, a + window);
        const std::vector<dmat> part(tests.begin() + a, tests.begin() + end);
        const std::vector<ivec> left_out(drops.begin() + a, drops.begin() + end);
        dmat results;
        std::vector<TestDF> dfs;
        f.FValBatchKept(0, end - a, part, left_out, results, &dfs);
        out.F.insert(out.F.end(), results.begin(), results.begin() + static_cast<std::ptrdiff_t>(part.size()));
        out.dfs.insert(out.dfs.end(), dfs.begin(), dfs.end());
    }
    return out;
}

// The device computes in single precision: |dF| <= 1e-5 (1 + F) for every test and row,
// with the same degrees of freedom per test.
void ExpectAgree(const DeviceResult& dev, const CpuResult& cpu) {
    ASSERT_EQ(dev.F.size(), cpu.F.size());
    for (std::size_t t = 0; t < cpu.F.size(); ++t) {
        SCOPED_TRACE("test " + std::to_string(t));
        ASSERT_EQ(dev.df1[t], cpu.dfs[t].df1);
        ASSERT_EQ(dev.df2[t], cpu.dfs[t].df2);
        ASSERT_EQ(dev.F[t].size(), cpu.F[t].size());
        for (std::size_t r = 0; r < cpu.F[t].size(); ++r)
            ASSERT_NEAR(dev.F[t][r], cpu.F[t][r], 1e-5 * (1.0 + cpu.F[t][r])) << "row " << r;
    }
}

struct PipelineCase {
    const char* name;
    std::size_t n;
    int N;
    int q;
    std::size_t tests;
    int env;
    Values values;
    std::vector<std::size_t> windows;  // window lengths, the last repeated
    std::size_t batch;                 // 0: each window one batch
};

class DevicePipeline : public ::testing::TestWithParam<PipelineCase> {};

TEST_P(DevicePipeline, AgreesWithTheCpuBatchPath) {
    const auto& c = GetParam();
    EmulatedDevice dev;
    Problem p = MakeProblem(c.n, c.N, c.q, c.tests, c.env, c.values, 11);
    const CpuResult cpu = RunCpu(*p.f, p.tests);
    const DeviceResult got = RunDevice(p, c.windows, c.batch);
    ExpectAgree(got, cpu);
    double largest = 0;
    for (const auto& F : cpu.F) largest = std::max(largest, F[0]);
    EXPECT_GT(largest, 10.0);  // the planted effects are found
    // Every buffer of the pipeline is released; only the trait rows were left, and they
    // went with the trait.
    EXPECT_EQ(dev->BytesInUse(0), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DevicePipeline,
    ::testing::Values(
        // A window much shorter than THREAD_NUM in a batch of THREAD_NUM: odd n.
        PipelineCase{"OddCountShortWindow", 101, 30, 1, 37, 1, Values::Markers, {37}, 10240},
        PipelineCase{"EvenCountTwoColumns", 60, 25, 2, 70, 1, Values::Markers, {70}, 0},
        // Codes over the whole packable range, and a background of three environments.
        PipelineCase{"QuartersWithEnvironments", 75, 20, 2, 40, 3, Values::Quarters, {40}, 0},
        // Many windows of uneven length, one batch each, and batches longer than windows.
        PipelineCase{"ManyWindows", 48, 12, 1, 600, 2, Values::Markers, {7, 256, 100}, 0},
        PipelineCase{"WindowsInLongerBatches", 33, 9, 3, 90, 1, Values::Quarters, {20, 31}, 64}),
    [](const auto& info) { return std::string(info.param.name); });

// Tests of different ranks in one batch: each keeps its own degrees of freedom, and a
// rank-0 test has every F 0.
TEST(DevicePipeline, MixedRanksKeepTheirOwnDegreesOfFreedom) {
    EmulatedDevice dev;
    Problem p = MakeProblem(40, 15, 2, 8, 1, Values::Markers, 5);
    dvec half(40);
    for (std::size_t i = 0; i < 40; ++i) half[i] = p.tests[1][0][i] * 0.5;
    p.tests[2][1] = p.tests[2][0];                                    // two equal columns
    p.tests[3][1] = half;                                             // a column and half of another
    p.tests[3][0] = p.tests[1][0];
    p.tests[4] = {dvec(40, 0.0), dvec(40, 0.0)};                      // nothing to test
    p.tests[7] = {dvec(40, 0.0), p.tests[6][0]};                      // rank 1, last of the batch
    const CpuResult cpu = RunCpu(*p.f, p.tests);
    const DeviceResult got = RunDevice(p, {8}, 0);
    ExpectAgree(got, cpu);
    const float df1[] = {2, 2, 1, 1, 0, 2, 2, 1};
    for (std::size_t t = 0; t < 8; ++t) EXPECT_EQ(got.df1[t], df1[t]) << t;
    EXPECT_EQ(got.F[4], std::vector<float>(16, 0.0f));
}

// With the background taken out of the raw codes on the device (the host supplies what
// the background explains), row r of a test is the F of the columns added to the
// background in a least-squares fit of the trait row z_r (the residual trait reordered
// by permutation r): here against that fit by the CPU F test, row by row.
TEST(DevicePipeline, BackgroundTakenOutOfTheColumns) {
    EmulatedDevice dev;
    const int env = 3;
    const std::size_t n = 75;
    Problem p = MakeProblem(n, 20, 2, 50, env, Values::Quarters, 9);
    // Tie some columns to the environments, so that the background explains part of them.
    for (std::size_t t = 0; t < p.tests.size(); t += 3)
        for (std::size_t i = 0; i < n; ++i) p.tests[t][1][i] = (i % env == 1 ? 1.0 : -0.5) + (i % 7 == 0 ? 0.25 : 0.0);
    const gpu::BackgroundTerms bg(p.X);
    ASSERT_EQ(bg.rank(), env);
    const std::size_t rows = 21;
    dmat want(p.tests.size(), dvec(rows));
    std::vector<TestDF> dfs(p.tests.size());
    for (std::size_t r = 0; r < rows; ++r) {
        dvec z(n);
        for (std::size_t i = 0; i < n; ++i) z[i] = p.f->Y()[p.f->PermuIdx()[r * n + i]];
        auto fit = ftest_test::Make<Hend3_ST>(z, {p.X});
        fit->SetX();
        for (std::size_t t = 0; t < p.tests.size(); ++t) {
            fit->FTest(p.tests[t], &want[t][r], false);
            dfs[t] = TestDF{fit->DF_A(), fit->DF_E()};
        }
    }
    for (const auto& windows : {std::vector<std::size_t>{17, 33}, std::vector<std::size_t>{50}}) {
        const DeviceResult got = RunDevice(p, windows, windows.size() == 1 ? 256 : 0, &bg);
        for (std::size_t t = 0; t < p.tests.size(); ++t) {
            SCOPED_TRACE("test " + std::to_string(t));
            ASSERT_EQ(got.df1[t], dfs[t].df1);
            ASSERT_EQ(got.df2[t], dfs[t].df2);
            for (std::size_t r = 0; r < rows; ++r) ASSERT_NEAR(got.F[t][r], want[t][r], 1e-5 * (1.0 + want[t][r])) << "row " << r;
        }
    }
}

// Tests that leave rows out (observations untyped at a tested SNP or at a QTL of the
// background) against the host's tests on the kept rows: no row, one, a few scattered, a
// run, and every row of the third environment, so that the background loses a column
// on the kept rows (its rank, and with it df2, falls by one). The device is given each
// test's rows and fits it on the others; its peak memory is what the window size counts.
TEST(DevicePipeline, RowsLeftOutAsTheHostLeavesThemOut) {
    EmulatedDevice dev;
    const int env = 3;
    const std::size_t n = 75;
    Problem p = MakeProblem(n, 20, 2, 48, env, Values::Quarters, 17);
    ivec run, third_env;
    for (int i = 10; i < 22; ++i) run.push_back(i);
    for (int i = 2; i < static_cast<int>(n); i += env) third_env.push_back(i);
    const std::vector<ivec> kinds = {{}, {0}, {4, 9, 40, 74}, run, third_env};
    std::vector<ivec> drops(p.tests.size());
    for (std::size_t t = 0; t < p.tests.size(); ++t) {
        drops[t] = kinds[t % kinds.size()];
        for (dvec& c : p.tests[t])
            for (int i : drops[t]) c[static_cast<std::size_t>(i)] = 0.0;
    }
    const gpu::BackgroundTerms bg(p.X);
    const CpuResult cpu = RunCpuKept(*p.f, p.tests, drops);
    ASSERT_EQ(cpu.dfs[4].df1, 2.0);
    EXPECT_EQ(cpu.dfs[4].df2, 75.0 - 25.0 - 2.0 - 2.0);
    EXPECT_EQ(cpu.dfs[0].df2, 75.0 - 3.0 - 2.0);
    bool first = true;
    for (const auto& windows : {std::vector<std::size_t>{48}, std::vector<std::size_t>{13, 20}}) {
        const DeviceResult got = RunDevice(p, windows, windows.size() == 1 ? 0 : 64, &bg, &drops);
        ExpectAgree(got, cpu);
        if (!first) continue;
        first = false;
        // The trait rows and their residuals, X'z_r of the three background columns and the
        // rows' error sums, then one window of 48 tests with 25 slots each.
        const std::size_t rows_bytes = 2 * 21 * gpu::RowPitch(n) * sizeof(float) + 4 * 21 * sizeof(float);
        EXPECT_EQ(dev->PeakBytes(0), rows_bytes + gpu::BitBatchBytes(48, 2, 75, 20, 3, 25));
    }
    EXPECT_EQ(dev->BytesInUse(0), 0u);
}

// Every launch of the pipeline split by a device of small grid limits (one block along x,
// three along y): the same F values and degrees of freedom to the bit, from launches of
// at most that many blocks. The codes' transposition takes 19 tiles of tests along x and
// 5 tiles of codes (2 columns of 38 bytes) along y; the F values' 19 tiles of tests along
// x and 2 of the 21 trait rows along y; the one-dimensional kernels two blocks.
TEST(DevicePipeline, SmallGridLimitsChangeNoBit) {
    Problem p = MakeProblem(75, 20, 2, 300, 3, Values::Quarters, 21);
    const gpu::BackgroundTerms bg(p.X);
    auto run = [&](const gpu::Dim3* limits, std::vector<std::string>& launches) {
        EmulatedDevice dev;
        if (limits) {
            gpu::DeviceLimits l;
            l.grid = *limits;
            dev->SetLimits(l);
        }
        DeviceResult r = RunDevice(p, {300}, 0, &bg);
        launches = dev->Launches();
        return r;
    };
    std::vector<std::string> whole_launches, part_launches;
    const DeviceResult whole = run(nullptr, whole_launches);
    const gpu::Dim3 small{1, 3, 1};
    const DeviceResult parts = run(&small, part_launches);
    EXPECT_EQ(parts.F, whole.F);
    EXPECT_EQ(parts.df1, whole.df1);
    EXPECT_EQ(parts.df2, whole.df2);
    const auto count = [](const std::vector<std::string>& l, const char* kernel) {
        return std::count(l.begin(), l.end(), kernel);
    };
    EXPECT_EQ(whole_launches.size(), 6u);
    EXPECT_EQ(count(part_launches, "ker_transpose_bit"), 19 * 2);
    EXPECT_EQ(count(part_launches, "ker_transpose"), 19);
    for (const char* kernel : {"d_MatMul_bit", "ker_SVDCMP", "ker_psudoInversion_", "Fval_kernel_bit"})
        EXPECT_EQ(count(part_launches, kernel), 2) << kernel;
}

// A window whose codes take more tiles than a device's grid has blocks along y (65 535
// tiles of 16 bytes: two test columns of 1 048 560 lines and more): the codes are
// transposed in two launches, the second with the last 28 lines' codes of the second
// column, and every F is the CPU path's; at the limit (1 048 558 lines) it is one
// launch. The trait is -1 and 1 on as many lines each, so that the device's sums are
// exact in single precision; test 0 has codes on every line, test 1 in its second
// column on the last 64 lines only, test 2 in its first column on the first 64 only.
TEST(DevicePipeline, CodesBeyondTheGridLimitAreTransposedInParts) {
    struct Case {
        std::size_t n;
        std::ptrdiff_t launches;
    };
    for (const Case c : {Case{1048558, 1}, Case{1048574, 2}}) {
        SCOPED_TRACE(std::to_string(c.n) + " lines");
        const std::size_t n = c.n;
        const int N = 2;
        dvec y(n);
        for (std::size_t i = 0; i < n; ++i) y[i] = i % 2 ? 1.0 : -1.0;
        Problem p{ftest_test::Make<Hend3_Permu>(y, {dmat{Ones(n)}}, N), dmat{Ones(n)}, {}};
        p.f->InitPermu(Sequences(n, N, 5));
        Lcg g(c.n);
        p.tests.assign(3, dmat(2, dvec(n, 0.0)));
        for (dvec& column : p.tests[0])
            for (double& v : column) v = Draw(g, Values::Markers);
        for (std::size_t i = 0; i < 64; ++i) {
            p.tests[1][1][n - 1 - i] = Draw(g, Values::Markers);
            p.tests[2][0][i] = Draw(g, Values::Markers);
        }
        const CpuResult cpu = RunCpu(*p.f, p.tests);
        EmulatedDevice dev;
        const DeviceResult got = RunDevice(p, {3}, 0);
        ExpectAgree(got, cpu);
        EXPECT_EQ(std::count(dev->Launches().begin(), dev->Launches().end(), "ker_transpose_bit"), c.launches);
        EXPECT_EQ(cpu.dfs[1].df1, 1.0);
        EXPECT_GT(cpu.F[1][0], 0.0);
    }
}

// A window of more tests than a grid dimension of 65 535 holds in tiles of 16 runs: the
// test index is on the grid's x dimension in every launch. 1 100 000 single-column tests
// of 6 observations, each one of the 729 columns of -1, 0, 1, against the CPU batch
// path on those 729.
TEST(DevicePipeline, WindowOfMoreThanAMillionTests) {
    EmulatedDevice dev;
    const std::size_t n = 6, T = 1100000, kinds = 729;
    const int N = 2;
    Problem p = MakeProblem(n, N, 1, 0, 1, Values::Markers, 13);
    std::vector<dmat> columns(kinds, dmat(1, dvec(n)));
    for (std::size_t c = 0; c < kinds; ++c)
        for (std::size_t i = 0, x = c; i < n; ++i, x /= 3) columns[c][0][i] = static_cast<double>(x % 3) - 1.0;
    const CpuResult cpu = RunCpu(*p.f, columns);
    const std::size_t bytes = gpu::PackedBytes(n);
    std::vector<unsigned char> codes(T * bytes);
    for (std::size_t t = 0; t < T; ++t) gpu::PackColumn(columns[t % kinds][0].data(), n, codes.data() + t * bytes);
    const gpu::TraitRows trait = Upload(*p.f);
    gpu::BitBatch in;
    in.d_Y = trait.d_Y();
    in.N = N;
    in.b = T;
    in.U_epi_bit = codes.data();
    in.Rsize = 1;
    in.CSize = static_cast<int>(n);
    in.YtY = static_cast<float>(p.f->YtY());
    std::vector<float> F(T * (N + 1)), df1(T), df2(T);
    gpu::F_test_gpu_bit_all(in, F.data(), df1.data(), df2.data());
    for (std::size_t t = 0; t < T; ++t) {
        const std::size_t c = t % kinds;
        ASSERT_EQ(df1[t], cpu.dfs[c].df1) << t;
        ASSERT_EQ(df2[t], cpu.dfs[c].df2) << t;
        for (int r = 0; r <= N; ++r)
            ASSERT_NEAR(F[t * (N + 1) + r], cpu.F[c][r], 1e-5 * (1.0 + cpu.F[c][r])) << t << " row " << r;
    }
}

TEST(DevicePipeline, NothingToTestWritesNothing) {
    EmulatedDevice dev;
    gpu::BitBatch in;
    in.a = 5;
    in.b = 5;
    in.T = 16;
    std::vector<float> F(4, -1.0f), df(2, -1.0f);
    gpu::F_test_gpu_bit(in, F.data(), df.data(), df.data());
    gpu::F_test_gpu_bit_all(in, F.data(), df.data(), df.data());
    EXPECT_EQ(F, std::vector<float>(4, -1.0f));
    EXPECT_EQ(dev->Calls(gpu::EmulatedBackend::Call::Malloc), 0);
    in.b = 6;
    in.Rsize = gpu::kMaxTestColumns + 1;
    EXPECT_EQ(error_text([&] { gpu::F_test_gpu_bit(in, F.data(), df.data(), df.data()); }),
              "A test of 33 columns is wider than the GPU F test takes (at most 32)!");
    in.Rsize = 1;
    gpu::Background rows_without_background;
    rows_without_background.dropped.M = 1;
    in.background = &rows_without_background;
    EXPECT_EQ(error_text([&] { gpu::F_test_gpu_bit(in, F.data(), df.data(), df.data()); }),
              "Rows left out of a GPU F test need a background, its residual trait rows and at most 32 slots a test! "
              "gpu::F_test_gpu_bit");
}

TEST(DevicePipeline, PeakMemoryIsWhatTheWindowSizeCounts) {
    EmulatedDevice dev;
    Problem p = MakeProblem(31, 10, 2, 300, 2, Values::Markers, 3);
    const gpu::BackgroundTerms bg(p.X);
    RunDevice(p, {300}, 0, &bg);
    // The trait rows, X'z_r of the two background columns and the rows' error sums.
    const std::size_t rows_bytes = 11 * gpu::RowPitch(31) * sizeof(float) + 3 * 11 * sizeof(float);
    EXPECT_EQ(dev->PeakBytes(0), rows_bytes + gpu::BitBatchBytes(300, 2, 31, 10, 2));
    // The window that fits in a given free memory fits there, in multiples of 256.
    for (std::size_t free_bytes : {std::size_t{1000}, std::size_t{200000}, std::size_t{5000000}}) {
        const std::size_t T = gpu::BitWindowTests(free_bytes, 2, 31, 10, 2);
        EXPECT_GE(T, 1u);
        if (T > 1) {
            EXPECT_LE(gpu::BitBatchBytes(T, 2, 31, 10, 2), free_bytes);
        }
        if (T > 256) {
            EXPECT_EQ(T % 256, 0u);
        }
    }
    EXPECT_EQ(gpu::BitWindowTests(std::size_t{1} << 40, 1, 1000, 1000, 0), (std::size_t{1} << 26) / 1001 / 256 * 256);
    // Sizes beyond 32 bits: 1 100 000 tests of two columns, 1000 lines, 1000 permutations,
    // two background columns: 1.1e9 bytes of codes, then 2029 floats a test (W'W, U, V:
    // 12; w, v: 4; scale, df1, df2: 3; two F blocks: 2002; C, B: 8).
    EXPECT_EQ(gpu::BitBatchBytes(1100000, 2, 1000, 1000, 2), std::size_t{1100000000} + std::size_t{1100000} * 2029 * 4);
}

TEST(DevicePipeline, TraitRowsOfOddAndEvenCounts) {
    const auto table = [](const std::vector<int>& entries, std::size_t n) {
        kels::IndexTable idx(entries.size(), n);
        idx.Visit([&](auto* p) { std::copy(entries.begin(), entries.end(), p); });
        return idx;
    };
    const dvec e = {0.5, -1.5, 2.0};
    EXPECT_EQ(gpu::PermutedRows(e.data(), table({0, 1, 2, 2, 0, 1}, 3), 3, 1),
              (std::vector<float>{0.5f, -1.5f, 2.0f, 0.0f, 2.0f, 0.5f, -1.5f, 0.0f}));
    EXPECT_EQ(gpu::PermutedRows(e.data(), table({0, 1, 1, 0}, 2), 2, 1), (std::vector<float>{0.5f, -1.5f, -1.5f, 0.5f}));
}

#ifndef KELS_CPU_ONLY
// The operations of the permutation F-test object run the same pipeline and keep the
// last test's degrees of freedom.
TEST(DevicePipeline, PermutationObjectOperations) {
    EmulatedDevice dev;
    Problem p = MakeProblem(21, 6, 1, 12, 1, Values::Markers, 4);
    p.tests[11] = {dvec(21, 0.0)};
    const std::vector<float> rows = p.f->GetPermuY();
    EXPECT_EQ(rows, gpu::PermutedRows(p.f->Y().data(), p.f->PermuIdx(), 21, 6));
    const gpu::TraitRows trait = Upload(*p.f);
    const DeviceResult all = RunDevice(p, {12}, 0);
    const std::vector<unsigned char> codes = Pack(p.tests, 0, 12, 12, 1, 21);
    std::vector<float> F(12 * 7);
    std::vector<TestDF> dfs;
    p.f->FValGPU_bit_all(trait.d_Y(), 0, 12, codes.data(), 1, 21, F.data(), &dfs);
    ASSERT_EQ(dfs.size(), 12u);
    for (std::size_t t = 0; t < 12; ++t) {
        EXPECT_EQ(std::vector<float>(F.begin() + static_cast<std::ptrdiff_t>(t * 7), F.begin() + static_cast<std::ptrdiff_t>(t * 7 + 7)), all.F[t]);
        EXPECT_EQ(dfs[t].df1, all.df1[t]);
    }
    EXPECT_EQ(p.f->DF_A(), 0.0);
    EXPECT_EQ(p.f->DF_E(), 21.0);
    // A batch of THREAD_NUM from test 4 on.
    const std::vector<unsigned char> tail = Pack(p.tests, 4, 12, 10240, 1, 21);
    std::vector<float> G(10240 * 7);
    p.f->FValGPU_bit(trait.d_Y(), 4, 12, tail.data(), 1, 21, G.data(), &dfs);
    ASSERT_EQ(dfs.size(), 8u);
    for (std::size_t t = 0; t < 8; ++t)
        EXPECT_EQ(std::vector<float>(G.begin() + static_cast<std::ptrdiff_t>(t * 7), G.begin() + static_cast<std::ptrdiff_t>(t * 7 + 7)), all.F[4 + t]);
}
#endif

// Device failures end the process: one line on the error stream, exit status 1.
class DeviceFailure : public ::testing::Test {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }

    static void RunSmallPipeline() {
        Problem p = MakeProblem(11, 3, 1, 4, 1, Values::Markers, 2);
        RunDevice(p, {4}, 10240);
    }
};

TEST_F(DeviceFailure, FailedCallReportsTheCallAndEnds) {
    EXPECT_EXIT(
        {
            EmulatedDevice dev;
            dev->FailCall(gpu::EmulatedBackend::Call::Malloc, 4, gpu::kErrorMemoryAllocation);
            RunSmallPipeline();
        },
        ::testing::ExitedWithCode(1),
        "^CUDA error at src.g_F_test:[0-9]+ code=2\\(cudaErrorMemoryAllocation\\) "
        "\"cudaMalloc\\(\\(void\\*\\*\\) &d_Xt_X, THREAD_NUM \\* Rsize\\*Rsize\\*sizeof\\(float\\) \\)\" \n$");
}

TEST_F(DeviceFailure, FailedLaunchNamesTheKernel) {
    for (const char* kernel : {"d_MatMul_bit", "ker_SVDCMP", "Fval_kernel_bit", "ker_transpose_bit"}) {
        EXPECT_EXIT(
            {
                EmulatedDevice dev;
                dev->FailLaunch(kernel, gpu::kErrorLaunchFailure);
                RunSmallPipeline();
            },
            ::testing::ExitedWithCode(1),
            "^CUDA error at src.g_F_test:[0-9]+ code=719\\(cudaErrorLaunchFailure\\) \"" + std::string(kernel) + "\" \n$");
    }
}

TEST_F(DeviceFailure, TooLittleDeviceMemory) {
    EXPECT_EXIT(
        {
            EmulatedDevice dev(1, 3000);
            RunSmallPipeline();
        },
        ::testing::ExitedWithCode(1), "^CUDA error at [^\n]* code=2\\(cudaErrorMemoryAllocation\\) \"cudaMalloc[^\n]*\" \n$");
}

TEST_F(DeviceFailure, CheckCudaOnAnyStatus) {
    gpu::check_cuda(gpu::kSuccess, "src\\MCIM_S", 349, "cudaMalloc(d_Y)");
    EXPECT_EXIT(
        {
            EmulatedDevice dev;
            gpu::check_cuda(12345, "src\\MCIM_S", 408, "cudaFree(d_Y)");
        },
        ::testing::ExitedWithCode(1), "^CUDA error at src.MCIM_S:408 code=12345\\(unrecognized error code\\) \"cudaFree\\(d_Y\\)\" \n$");
}

}  // namespace
