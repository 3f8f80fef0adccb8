// The founder scan of four- and eight-way RIL against Haley-Knott regression on R/qtl's
// founder probabilities (R lm, tests/fixtures/multiway/*_rqtl.tsv): every marker and
// every interval's midpoint of a 5-cM walk without cofactors; a position whose founders
// share their alleles at both flanking markers, tested on one merged column; and the
// same profile on one thread and on all.
#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "ftest/Hend3_ST.h"
#include "interval/MCIM_MT/MultiwayTestData.h"
#include "numeric/StatFunc.h"
#include "scan/DfMapping.h"
#include "support/CaseName.h"

namespace {

struct Reference {
    bool marker;
    double F_y, F_z;
};

// (chromosome from 1, whole cM from its start) -> the reference row.
std::map<std::pair<int, int>, Reference> ReadReference(const std::string& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    std::getline(in, line);
    std::map<std::pair<int, int>, Reference> rows;
    int chr = 0, marker = 0;
    double pos = 0, F_y = 0, F_z = 0;
    while (in >> chr >> pos >> marker >> F_y >> F_z)
        rows[{chr, static_cast<int>(std::lround(pos))}] = {marker == 1, F_y, F_z};
    return rows;
}

struct OracleCase {
    std::string name;
    std::string map, dat, reference;
    int founders;
};

class FounderScan : public ::testing::TestWithParam<OracleCase> {};

TEST_P(FounderScan, MatchesHaleyKnottOnRqtlProbabilities) {
    const OracleCase& c = GetParam();
    const auto d = LoadNative(c.map, c.dat);
    ASSERT_EQ(d->Founder_num(), c.founders);
    auto engine = MultiwayScan(*d, 0, IntervalSettings([](RunSettings& s) { s.walk_speed = 5.0; }));
    engine->GenomeScan1D();
    const auto ref = ReadReference(c.reference);
    const int n = static_cast<int>(engine->_design[0].n());
    std::size_t compared = 0;
    for (int t = 0; t < 2; ++t)
        for (std::size_t k = 0; k < engine->_F_1D[t].size(); ++k) {
            const auto row = ref.find(ScanPlace(*engine, *d, t, k));
            ASSERT_NE(row, ref.end()) << "position " << k;
            const double F = t == 0 ? row->second.F_y : row->second.F_z;
            EXPECT_NEAR(engine->_F_1D[t][k], F, 1e-6 * std::max(1.0, F))
                << "trait " << t << " at " << ScanPlace(*engine, *d, t, k).second << " cM";
            // Every position tells all founders apart: k - 1 and n - k degrees of freedom.
            const double P = StatFunc::fprob(c.founders - 1, n - c.founders, F);
            EXPECT_NEAR(engine->_P_1D[t][k], P, 1e-5 * P);
            ++compared;
        }
    EXPECT_GT(compared, 10u);
}

INSTANTIATE_TEST_SUITE_P(
    Rqtl, FounderScan,
    ::testing::Values(OracleCase{"four_way_ril", kMt4Map, kMt4Ril, KELS_FIXTURES "/multiway/mt4_ril_rqtl.tsv", 4},
                      OracleCase{"eight_way_ril", kMt8Map, kMt8Ril, KELS_FIXTURES "/multiway/mt8_ril_rqtl.tsv", 8}),
    support::CaseNames([](const OracleCase& c) { return c.name; }));

// Founders B and D share their alleles at every marker of Chr2: at the midpoint of its
// second interval their columns are one, the test has one degree of freedom less, and F is R's
// lm F on R/qtl's probabilities with B's and D's summed; the scan compares it on P.
TEST(FounderScan, FoundersAlikeAtBothMarkersShareOneColumn) {
    const auto d = LoadNative(kMt4Map, kMt4Shared);
    auto engine = MultiwayScan(*d, 0);
    const int interval = 8;  // Chr2 10-20 cM
    ASSERT_EQ(engine->IntervalLabel(interval), "2-2");
    dmat W;
    engine->QtlCoeff(0, interval, 5.0, W);
    EXPECT_EQ(W.size(), 3u);
    std::ifstream in(KELS_FIXTURES "/multiway/mt4_shared_lm.tsv");
    std::string line;
    std::getline(in, line);
    std::getline(in, line);
    double df1 = 0, df2 = 0, F_y = 0, F_z = 0;
    ASSERT_TRUE(in >> df1 >> df2 >> F_y >> F_z);
    for (int t = 0; t < 2; ++t) {
        auto test = engine->NewFTest(t, 0);
        test->SetX();
        double F = 0.0;
        const double P = test->FTest(W, &F, true);
        const double ref = t == 0 ? F_y : F_z;
        EXPECT_NEAR(F, ref, 1e-6 * ref) << "trait " << t;
        EXPECT_EQ(test->DF_A(), df1);
        EXPECT_EQ(test->DF_E(), df2);
        EXPECT_NEAR(P, StatFunc::fprob(df1, df2, ref), 1e-5 * P);
    }
    // In the scan the position's F goes on the trait's reference degrees of freedom (the
    // four columns of Chr1) with its P-value; the P-value stays the test's own.
    auto scan = MultiwayScan(*d, 0, IntervalSettings([](RunSettings& s) { s.walk_speed = 5.0; }));
    scan->GenomeScan1D();
    const std::array<double, 2> reference{3.0, df2 - 1.0};
    int found = 0;
    for (int t = 0; t < 2; ++t) {
        EXPECT_EQ(scan->_df_1D[t], reference);
        for (std::size_t k = 0; k < scan->_F_1D[t].size(); ++k) {
            if (ScanPlace(*scan, *d, t, k) != std::pair{2, 15}) continue;
            ++found;
            const double ref = t == 0 ? F_y : F_z;
            EXPECT_NEAR(scan->_F_1D[t][k], scan::OnReferenceDF(ref, df1, df2, 3.0, df2 - 1.0), 1e-6 * ref);
            EXPECT_LT(scan->_F_1D[t][k], ref);
            EXPECT_NEAR(scan->_P_1D[t][k], StatFunc::fprob(df1, df2, ref), 1e-5 * scan->_P_1D[t][k]);
        }
    }
    EXPECT_EQ(found, 2);
}

// The scan's threads share the data set: every position gets its own columns.
TEST(FounderScan, SameProfileOnOneThreadAndAll) {
    const auto d = LoadNative(kMt8Map, kMt8Ril);
    auto profile = [&](int threads) {
        const int before = omp_get_max_threads();
        omp_set_num_threads(threads);
        auto engine = MultiwayScan(*d, 0);
        engine->GenomeScan1D();
        omp_set_num_threads(before);
        return engine->_F_1D;
    };
    const dmat one = profile(1);
    const dmat all = profile(std::max(8, omp_get_num_procs()));
    ASSERT_EQ(one.size(), all.size());
    for (std::size_t t = 0; t < one.size(); ++t) EXPECT_EQ(one[t], all[t]) << "trait " << t;
}

}  // namespace
