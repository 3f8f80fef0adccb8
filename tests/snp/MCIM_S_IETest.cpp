// The columns of a pair and of a triplet per model code, and the pair scan of the
// environment engines (MCIM_S_IE and the pair scan inside MCIM_S_TE), which tests a
// pair's additive-by-additive column times every environment column of the trait on
// every path: without permutations, with permutations on the CPU threads and, in the
// GPU builds, on the emulated devices. Every pair's F against R's lm/anova
// (make_pair_env_F.R) on a set of two environments and on a set of three whose trait
// has no value in the second: its pairs get two columns, and the device batches hold
// two per pair. The estimation with that environment's slots absent, and MCIM_S_TE's
// triplet scan by environment against R.
#include "base/BuildFamily.h"
#include <gtest/gtest.h>
#include <omp.h>

#include <memory>
#include <string>

#include "cfg/RunSettings.h"
#include "ftest/ThreadNum.h"
#include "gpu/CudaDevices.h"
#include "snp/EnvPairTestEngine.h"
#include "snp/MCIM_S_IE.h"
#include "snp/MCIM_S_TE.h"
#include "snp/PairTestEngine.h"
#include "support/CaseName.h"
#include "support/KeepGlobals.h"
#ifndef KELS_CPU_ONLY
#include "gpu/EmulatedDevice.h"
#endif

// ---- columns per model code ----

namespace {

struct ColumnsCase {
    const char* name;
    int code;
    bool by_environment;  // a locus's column times every environment column of the trait
    std::unique_ptr<MCIM_S_I> (*make)(const data*, std::vector<std::vector<double>>);
};

template <class Engine>
std::unique_ptr<MCIM_S_I> Make(const data* d, std::vector<std::vector<double>> codes) {
    return std::make_unique<CodedModel<Engine>>(d, std::move(codes));
}

std::unique_ptr<MCIM_S_I> MakePairEngine(const data* d, std::vector<std::vector<double>> codes) {
    return std::make_unique<PairEngine>(d, std::move(codes));
}

// Observations 0-3 in E1, 4-7 in E2 (no value of the trait), 8-11 in E3: the trait's
// environments are E1 and E3, its observations 0-3 and 4-7.
struct EpiColumns : ::testing::TestWithParam<ColumnsCase> {
    SnpTestData d{{3}, 12};
    std::vector<std::vector<double>> codes{
        {1, -1, 1, -1, 1, 1, -1, 1}, {1, 1, -1, -1, 1, -1, -1, 1}, {-1, 1, 1, -1, -1, 1, 1, 1}};
    void SetUp() override {
        d.AddTrait("y", {1, 2, 3, 4, NAN, NAN, NAN, NAN, 5, 6, 7.5, 8});
        d.SetEnvironments({"E1", "E1", "E1", "E1", "E2", "E2", "E2", "E2", "E3", "E3", "E3", "E3"});
    }
    // The product of the given SNPs' codes, or its rows of E1 and of E3.
    dmat Want(bool by_env, std::initializer_list<int> snps) const {
        dvec product(8, 1.0);
        for (int s : snps)
            for (std::size_t i = 0; i < 8; ++i) product[i] *= codes[s][i];
        if (!by_env) return {product};
        dmat out(2, dvec(8, 0.0));
        for (std::size_t i = 0; i < 8; ++i) out[i / 4][i] = product[i];
        return out;
    }
};

}  // namespace

TEST_P(EpiColumns, PairAndTripletColumnsOnEveryPath) {
    const ColumnsCase& c = GetParam();
    const auto e = c.make(&d, codes);
    e->InitTraits(0);
    EXPECT_EQ(e->_model, c.code);
    const dmat want = Want(c.by_environment, {0, 2});
    dmat got;
    e->PairCoeff(0, 0, 2, got);
    EXPECT_EQ(got, want);
    EXPECT_EQ(e->PairColumns(0), static_cast<int>(want.size()));
    // the scan's columns from the packed codes: the same
    e->SnpList(e->_snp_list);
    const scan::GenotypeCodes packed = e->PackCodes(0);
    e->ScanColumns(0, packed, 0, 2, got);
    EXPECT_EQ(got, want);
    if (auto* t = dynamic_cast<MCIM_S_T*>(e.get())) {
        t->TripletCoeff(0, 0, 1, 2, codes[0], codes[1], codes[2], got);
        EXPECT_EQ(got, Want(c.by_environment, {0, 1, 2}));
    }
}
INSTANTIATE_TEST_SUITE_P(
    Codes, EpiColumns,
    ::testing::Values(ColumnsCase{"I", 4, false, MakePairEngine}, ColumnsCase{"IE", 5, true, Make<MCIM_S_IE>},
                      ColumnsCase{"T", 8, false, Make<MCIM_S_T>}, ColumnsCase{"TE", 9, true, Make<MCIM_S_TE>}),
    support::ByName());

// ---- the pair scan on every path ----

namespace {

constexpr int kPermutations = 40;

// The three paths of the pair scan.
enum class Path { no_permutations, cpu_permutations, devices };

const char* Name(Path p) {
    switch (p) {
        case Path::no_permutations: return "without permutations";
        case Path::cpu_permutations: return "permutations on the CPU";
        default: return "permutations on 2 emulated devices";
    }
}

template <class Engine>
struct EnvPairScan : ::testing::Test {
#ifndef KELS_CPU_ONLY
    support::KeepGlobals<int, int> keep{g_CudaDeviceCount, THREAD_NUM};
#endif

    std::unique_ptr<CodedModel<Engine>> Scan(const EnvPairFixture& fx, const data* d, Path path) {
        const int permutations = path == Path::no_permutations ? 0 : kPermutations;
#ifndef KELS_CPU_ONLY
        gpu_test::EmulatedDevice dev(2, std::size_t{1} << 30);
        g_CudaDeviceCount = path == Path::devices ? 2 : 0;
        THREAD_NUM = 4;  // several batches on each device
#endif
        auto e = std::make_unique<CodedModel<Engine>>(d, fx.KeptCodes());
        e->InitTraits(permutations);
        e->_snp_num = 6;
        SetQtl(*e, 0, {0});
        e->PairList(e->_pair_list);
        e->Scan2D();
        return e;
    }

    // Every pair's F (and P without permutations) is R's on every path; the maxima of
    // the devices are the CPU's.
    void ExpectR(const std::string& file, int env_columns) {
        const EnvPairFixture fx(file);
        ASSERT_EQ(fx.pairs.size(), 15u);
        const auto d = fx.Data();
        std::vector<Path> paths{Path::no_permutations, Path::cpu_permutations};
#ifndef KELS_CPU_ONLY
        paths.push_back(Path::devices);
#endif
        dvec cpu_maxima;
        for (Path path : paths) {
            SCOPED_TRACE(Name(path));
            const auto e = Scan(fx, d.get(), path);
            EXPECT_EQ(e->PairColumns(0), env_columns);
            const double tol = path == Path::devices ? 1e-5 : 2e-7;
            for (const RPair& r : fx.pairs) {
                const auto k = static_cast<std::size_t>(e->_pair_list[0].Find(r.s1, r.s2));
                EXPECT_NEAR(e->_F_2D[0][k], r.F, tol * (1.0 + r.F)) << r.s1 << "," << r.s2;
                if (path == Path::no_permutations) {
                    EXPECT_NEAR(e->_P_2D[0][k], r.P, 1e-7 * r.P + 1e-14);
                }
            }
            // the trait's degrees of freedom: a pair typed on every line
            EXPECT_EQ(e->_df1_2D[0], 2.0);
            EXPECT_EQ(e->_df2_2D[0], 34.0);
            if (path == Path::cpu_permutations) cpu_maxima = e->_permu_max_2D[0];
            if (path == Path::devices) {
                ASSERT_EQ(e->_permu_max_2D[0].size(), cpu_maxima.size());
                for (std::size_t j = 0; j < cpu_maxima.size(); ++j)
                    EXPECT_NEAR(e->_permu_max_2D[0][j], cpu_maxima[j], 1e-5 * (1.0 + cpu_maxima[j])) << j;
            }
        }
    }
};

using EnvEngines = ::testing::Types<MCIM_S_IE, MCIM_S_TE>;
TYPED_TEST_SUITE(EnvPairScan, EnvEngines);

}  // namespace

TYPED_TEST(EnvPairScan, EveryPathTestsThePairByEnvironmentColumns) { this->ExpectR("pair_env_F.tsv", 2); }

TYPED_TEST(EnvPairScan, AnEnvironmentWithoutAValueGivesNoColumn) { this->ExpectR("pair_env3_F.tsv", 2); }

// The runs by first SNP with one sum per environment, and the windows: the same F and
// maxima whatever the thread count.
TYPED_TEST(EnvPairScan, SameFAndMaximaForAnyThreadCount) {
    const EnvPairFixture fx("pair_env_F.tsv");
    const auto d = fx.Data();
    const int saved = omp_get_max_threads();
    std::vector<std::vector<float>> F;
    dmat maxima;
    for (int threads : {1, 2, 5}) {
        omp_set_num_threads(threads);
        const auto e = this->Scan(fx, d.get(), Path::cpu_permutations);
        F.push_back(e->_F_2D[0]);
        maxima.push_back(e->_permu_max_2D[0]);
    }
    omp_set_num_threads(saved);
    for (std::size_t r = 1; r < F.size(); ++r) {
        EXPECT_EQ(F[r], F[0]);
        EXPECT_EQ(maxima[r], maxima[0]);
    }
}

// ---- estimation and report with an environment without a value ----

// The set of three environments whose trait has no value in E2: the pair's
// by-environment effects keep an absent slot for E2 (effect 0, P 1, heritability 0),
// so the "_2D_effect" and "_2D_heritability" rows hold one group per environment of
// the data set, as their headers do, E2's printed "---".
TEST(EnvPairEstimate, UnobservedEnvironmentKeepsItsSlotAndTheRowsLineUp) {
    const EnvPairFixture fx("pair_env3_F.tsv");
    const auto d = fx.Data();
    CodedModel<MCIM_S_IE> e(d.get(), fx.KeptCodes(), {}, RunSettings{.gibbs_size = 0});
    e.InitTraits(0);
    e._snp_num = 6;
    SetQtl(e, 0, {0});
    e._pair_snp = {{{1}, {3}}};
    e._pair_range = {{{1}, {1}, {3}, {3}}};
    e.PairCoeffAll();
    e._left_out = e._left_out_qtl;
    e.EstimateEffects(4);
    ASSERT_EQ(e._aae[0].size(), 1u);
    EXPECT_EQ(e._aae[0][0].size(), 3u);
    EXPECT_EQ(e._aae[0][0][1], 0.0);
    EXPECT_EQ(e._aae_p[0][0][1], 1.0);
    EXPECT_LT(e._aae_p[0][0][0], 0.05);
    EXPECT_LT(e._aae_p[0][0][2], 0.05);
    ASSERT_EQ(e._h2_aae[0][0].size(), 4u);
    EXPECT_EQ(e._h2_aae[0][0][2], 0.0);
    // the environment part of the pair: the mean over the trait's two environments
    EXPECT_NEAR(e._h2_aae[0][0][0], (e._h2_aae[0][0][1] + e._h2_aae[0][0][3]) / 2.0, 1e-15);
    std::istringstream text(e._text_2D[0]);
    std::string title, head, row;
    std::getline(text, title);
    std::getline(text, head);
    std::getline(text, row);
    EXPECT_EQ(title, "_2D_effect");
    EXPECT_NE(head.find("AAE1"), std::string::npos) << head;
    EXPECT_NE(head.find("AAE3"), std::string::npos) << head;
    EXPECT_EQ(row.size(), head.size()) << head << "\n" << row;
    // the E2 group: the third cell group after the names and the AA group
    const std::size_t e2 = head.find("AAE2");
    EXPECT_EQ(row.substr(e2, 36), "---         ---         ---         ") << row;
    const std::string herit = e._text_2D[0].substr(e._text_2D[0].find("_2D_heritability"));
    EXPECT_NE(herit.find("h^2(aae2)"), std::string::npos) << herit;
    std::ostringstream report;
    e.OutResult(report, 4, 15, false, false);
    EXPECT_NE(report.str().find("No observation of this trait in environment 2 (E2): no effect or heritability there."),
              std::string::npos)
        << report.str();
}

// ---- the triplet scan of MCIM_S_TE ----

// Every triplet's columns by environment against the environments, the QTL and the
// pair 1 x 3 by environment: R's F on the paths without and with permutations, on the
// set of two environments and on the set of three whose trait misses one.
TEST(EnvTripletScan, EveryTripletIsTestedByEnvironment) {
    for (const char* file : {"pair_env_F.tsv", "pair_env3_F.tsv"})
        for (int permutations : {0, kPermutations}) {
            SCOPED_TRACE(std::string(file) + ", " + std::to_string(permutations) + " permutations");
            const EnvPairFixture fx(file);
            ASSERT_EQ(fx.triplets.size(), 20u);
            auto d = fx.Data();
            d->_flags.scan_3d = true;
            CodedModel<MCIM_S_TE> e(d.get(), fx.KeptCodes());
            e.InitTraits(permutations);
            e.SnpList(e._snp_list);
            SetQtl(e, 0, {0});
            e._pair_snp = {{{1}, {3}}};
            e._pair_range = {{{1}, {1}, {3}, {3}}};
            e.PairCoeffAll();
            e.TripletLists(e._triplet_list);
            e.Scan3D();
            for (const RTriplet& r : fx.triplets) {
                const auto k = static_cast<std::size_t>(e._triplet_list[0].Find(r.s1, r.s2, r.s3));
                EXPECT_NEAR(e._F_3D[0][k], r.F, 2e-6 * (1.0 + r.F)) << r.s1 << "," << r.s2 << "," << r.s3;
                if (permutations == 0) {
                    EXPECT_NEAR(e._P_3D[0][k], r.P, 1e-6 * r.P + 1e-14);
                }
            }
            EXPECT_EQ(e._df1_3D[0], 2.0);
            EXPECT_EQ(e._df2_3D[0], 32.0);
        }
}
