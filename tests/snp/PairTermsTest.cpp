// The pair terms of the epistasis engines: the test columns of a pair per model code
// (terms times the environments the trait was observed in), their order and values,
// and where the QTL and pair factors stand in the trait's model, per engine, against
// the positions written out term by term.
#include "scan/PairTerms.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <span>
#include <ostream>
#include <string>

#include "base/Error.h"
#include "cfg/RunSettings.h"
#include "snp/CreateSnpModel.h"
#include "snp/MCIM_S_I.h"
#include "snp/SnpTestData.h"
#include "support/CaseName.h"

namespace {

// ---- test columns per model code ----

struct ColumnsCase {
    int model;         // the engine's model code
    int envs;          // environments of the data set
    bool high_order;   // "_map_high_order_epistasis"
    bool unobserved;   // the trait has no observation in the last environment
    int columns;       // test columns of a pair
};

void PrintTo(const ColumnsCase& c, std::ostream* os) {
    *os << "code " << c.model << ", " << c.envs << " env" << (c.high_order ? ", high order" : "")
        << (c.unobserved ? ", one unobserved" : "") << " -> " << c.columns;
}

class PairColumnsPerModel : public ::testing::TestWithParam<ColumnsCase> {};

}  // namespace

// The engine comes from the factory (population code, environments, triplet request,
// options), so each row is the engine the program would run.
TEST_P(PairColumnsPerModel, TermsTimesObservedEnvironments) {
    const ColumnsCase& c = GetParam();
    const bool dominance = c.model == 6 || c.model == 7;
    // (additive codes: 4, 5, 8, 9; dominance codes: 6, 7)
    const int lines = 6 * c.envs;
    SnpTestData d{{3}, lines, dominance ? 5 : 10};
    d._flags.map_triplet = c.model == 8 || c.model == 9;
    std::vector<std::string> labels;
    std::vector<double> y;
    for (int i = 0; i < lines; ++i) {
        const int e = i % c.envs;
        labels.push_back("E" + std::to_string(e + 1));
        y.push_back(c.unobserved && e == c.envs - 1 ? std::numeric_limits<double>::quiet_NaN() : i);
    }
    if (c.envs > 1) d.SetEnvironments(labels);
    d.AddTrait("y", y);
    RunSettings settings;
    settings.map_epistasis = true;
    settings.high_order_epistasis = c.high_order;
    const auto engine = CreateSnpModel(d, settings);
    auto* pairs = dynamic_cast<MCIM_S_I*>(engine.get());
    ASSERT_NE(pairs, nullptr);
    EXPECT_EQ(pairs->_model, c.model);
    pairs->InitTraits(0);
    EXPECT_EQ(pairs->PairColumns(0), c.columns);
}

INSTANTIATE_TEST_SUITE_P(
    Codes, PairColumnsPerModel,
    ::testing::Values(ColumnsCase{4, 1, true, false, 1}, ColumnsCase{6, 1, true, false, 4},
                      ColumnsCase{6, 1, false, false, 1}, ColumnsCase{7, 2, true, false, 8},
                      ColumnsCase{7, 3, true, false, 12}, ColumnsCase{7, 3, false, false, 3},
                      ColumnsCase{7, 3, true, true, 8}, ColumnsCase{7, 2, false, true, 1},
                      ColumnsCase{8, 1, true, false, 1}, ColumnsCase{5, 3, true, false, 3},
                      ColumnsCase{5, 3, true, true, 2}, ColumnsCase{9, 2, true, false, 2}),
    support::PrintedNames());

// Term after term (aa, ad, da, dd), environment within term; each column the product of
// the first SNP's code of the term's first factor, the second SNP's of its second
// factor, and the environment indicator.
TEST(PairTermColumns, ProductsInTermThenEnvironmentOrder) {
    const dvec a1{1, -1, 0, 1}, d1{0, 0, 1, 0}, a2{-1, 0, 1, 1}, d2{0, 1, 0, 0};
    const dmat env{{1, 0, 1, 0}, {0, 1, 0, 1}};
    const auto high = PairTermList(true), aa = PairTermList(false);
    using Codes = SnpCodes<std::span<const double>>;
    dmat out;
    PairTermColumns(high, Codes{a1, d1}, Codes{a2, d2}, {}, out);
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(out[0], (dvec{-1, 0, 0, 1}));  // a1 a2
    EXPECT_EQ(out[1], (dvec{0, -1, 0, 0}));  // a1 d2
    EXPECT_EQ(out[2], (dvec{0, 0, 1, 0}));   // d1 a2
    EXPECT_EQ(out[3], (dvec{0, 0, 0, 0}));   // d1 d2
    PairTermColumns(high, Codes{a1, d1}, Codes{a2, d2}, env, out);
    ASSERT_EQ(out.size(), 8u);
    EXPECT_EQ(out[0], (dvec{-1, 0, 0, 0}));  // aa E1
    EXPECT_EQ(out[1], (dvec{0, 0, 0, 1}));   // aa E2
    EXPECT_EQ(out[2], (dvec{0, 0, 0, 0}));   // ad E1
    EXPECT_EQ(out[3], (dvec{0, -1, 0, 0}));  // ad E2
    EXPECT_EQ(out[4], (dvec{0, 0, 1, 0}));   // da E1
    PairTermColumns(aa, Codes{a1, {}}, Codes{a2, {}}, env, out);
    EXPECT_EQ(out, (dmat{{-1, 0, 0, 0}, {0, 0, 0, 1}}));
    PairTermColumns(aa, Codes{a1, {}}, Codes{a2, {}}, {}, out);
    EXPECT_EQ(out, (dmat{{-1, 0, 0, 1}}));
    // A dominance column shorter than the additive one is refused with the product's message.
    EXPECT_THROW(PairTermColumns(high, Codes{a1, {}}, Codes{a2, d2}, {}, out), kels::Error);
}

namespace {

// ---- factor positions ----

// Positions counted from the end of a trait's factor list (the last pushed 1), with Q
// QTL and P pairs, written out for each engine: the QTL's additive factor A and
// dominance factor D, each QTL's by-environment factors AE_j and DE_j, the pair terms'
// factors (AA, AD, DA, DD) with each pair's by-environment factors, and the
// background's environment factor before them all. 0: no such factor.
struct LayoutCase {
    const char* name;
    bool high_order, environment;
    int Q, P;
    int A, D;
    ivec AE, DE;
    ivec main;              // AA, AD, DA, DD (those the model has)
    std::vector<ivec> env;  // per pair term, per pair
    int env_factor;         // 0 in the models without environments
};

void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }

class PairFactorPlaces : public ::testing::TestWithParam<LayoutCase> {};

}  // namespace

TEST_P(PairFactorPlaces, PositionsOfEveryFactor) {
    const LayoutCase& c = GetParam();
    // As the engines lay them out: each pair term a group of P loci after the QTL.
    const ivec groups(PairTermList(c.high_order).size(), c.P);
    const std::vector<FactorGroup> p = FactorGroupLayout(c.environment, groups);
    const QtlFactorPositions q =
        QtlFactorLayout({.dominance = true, .environment = c.environment}, c.Q, FactorGroupCount(c.environment, groups));
    EXPECT_EQ(q.a, c.A);
    EXPECT_EQ(q.d, c.D);
    EXPECT_EQ(q.ae, c.AE);
    EXPECT_EQ(q.de, c.DE);
    EXPECT_EQ(q.env, c.env_factor);
    ivec main;
    std::vector<ivec> env;
    for (const FactorGroup& g : p) {
        main.push_back(g.main);
        env.push_back(g.by_env);
    }
    EXPECT_EQ(main, c.P > 0 ? c.main : ivec(groups.size(), 0));
    if (c.environment) {
        EXPECT_EQ(env, c.env);
    }
}

// MCIM_S_DI: R pair factors after the QTL's (0 without pairs, 4 with high-order terms,
// else 1); A at R + 2, D at R + 1, AA at R, AD 3, DA 2, DD 1.
INSTANTIATE_TEST_SUITE_P(
    DI, PairFactorPlaces,
    ::testing::Values(LayoutCase{"NoQtlNoPairs", true, false, 0, 0, 0, 0, {}, {}, {}, {}, 0},
                      LayoutCase{"QtlOnly", true, false, 2, 0, 2, 1, {}, {}, {}, {}, 0},
                      LayoutCase{"PairsOnlyHighOrder", true, false, 0, 3, 0, 0, {}, {}, {4, 3, 2, 1}, {}, 0},
                      LayoutCase{"PairsOnly", false, false, 0, 3, 0, 0, {}, {}, {1}, {}, 0},
                      LayoutCase{"BothHighOrder", true, false, 2, 3, 6, 5, {}, {}, {4, 3, 2, 1}, {}, 0},
                      LayoutCase{"Both", false, false, 1, 2, 3, 2, {}, {}, {1}, {}, 0}),
    support::ByName());

// MCIM_S_DIE, with I = (Q > 0), F = (P > 0), M = 4 with high-order terms else 1:
// A (P+F)M + Q + 2I, D (P+F)M + I, AE_j (P+F)M + 2Q + 2I - j, DE_j (P+F)M + Q + I - j,
// AA (M-1)P + MF, AAE_j M(P+F) - j, AD 2P + 3F, DA P + 2F, DD F, ADE_j 3P + 3F - j,
// DAE_j 2P + 2F - j, DDE_j P + F - j; the environment factor just before them all.
INSTANTIATE_TEST_SUITE_P(
    DIE, PairFactorPlaces,
    ::testing::Values(
        LayoutCase{"NoQtlNoPairs", true, true, 0, 0, 0, 0, {}, {}, {}, {{}, {}, {}, {}}, 1},
        LayoutCase{"QtlOnly", true, true, 2, 0, 4, 1, {6, 5}, {3, 2}, {}, {{}, {}, {}, {}}, 7},
        LayoutCase{"PairsOnlyHighOrder", true, true, 0, 2, 0, 0, {}, {}, {10, 7, 4, 1},
                   {{12, 11}, {9, 8}, {6, 5}, {3, 2}}, 13},
        LayoutCase{"BothHighOrder", true, true, 2, 3, 20, 17, {22, 21}, {19, 18}, {13, 9, 5, 1},
                   {{16, 15, 14}, {12, 11, 10}, {8, 7, 6}, {4, 3, 2}}, 23},
        LayoutCase{"Both", false, true, 1, 2, 6, 4, {7}, {5}, {1}, {{3, 2}}, 8},
        LayoutCase{"QtlOnlyWithoutHighOrder", false, true, 1, 0, 3, 1, {4}, {2}, {}, {{}}, 5}),
    support::ByName());
