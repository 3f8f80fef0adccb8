// Founder coefficients and class probabilities of the multi-way crosses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <functional>
#include <memory>
#include <string>

#include "data/GenetFunc.h"
#include "data/data_EwayRI.h"
#include "data/data_FwayIF2.h"
#include "data/data_FwayRI.h"
#include "data/MTData.h"
#include "support/CaseName.h"
#include "support/ErrorText.h"

namespace {

void expect_near(const dvec& got, const dvec& expected, double tol = 1e-15) {
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t k = 0; k < got.size(); ++k) EXPECT_NEAR(got[k], expected[k], tol) << k;
}

TEST(FounderPairOffsets, ShareOfEveryPair) {
    MTData<data_FwayIF2> four(6, 4, false, "ABDE", "");
    four.set({{0, 10}}, {{{"AB", "A"}, {"D", "E"}}});  // group {0, 1} at marker 0
    expect_near(four.Calc_fd_offset(0, -1), dvec(6, -0.125));
    expect_near(four.Calc_fd_offset(0, 1), dvec(6, -0.125));
    // Pairs of B with outside founders collect on A's; the pair inside the group vanishes.
    expect_near(four.Calc_fd_offset(0, 0), dvec{0, -0.25, -0.25, 0, 0, -0.125});
    expect_near(four.Locus_at(0, 0).fd_offset, dvec{0, -0.25, -0.25, 0, 0, -0.125});
    MTData<data_FwayIF2> eight(6, 8, false, "ABCDEFGH", "");
    eight.set({{0}}, {{{"A"}}});
    expect_near(eight.Calc_fd_offset(0, 0), dvec(28, -0.03125));
}

TEST(FounderCoefficients, KnownGenotypesAtMarkers) {
    MTData<data_FwayIF2> pop(6, 4, false);
    pop.set({{0, 10}}, {{{"A/A", "A"}, {"A/D", "E"}}});
    const auto at = pop.Locus_at(0, 0);
    expect_near(pop.Coeff_fa_ind(0, 0, 0, at), {1, 0, 0, 0});
    expect_near(pop.Coeff_fd_ind(0, 0, 0, at), dvec(6, -0.125));
    expect_near(pop.Coeff_fa_ind(1, 0, 0, at), {0.5, 0, 0.5, 0});
    expect_near(pop.Coeff_fd_ind(1, 0, 0, at), {-0.125, 0.875, -0.125, -0.125, -0.125, -0.125});
}

// Four-way RILs by selfing, founder 0 at the left marker and founder 1 at the right,
// both at r = 0.1: (1-r)/2 for classes 0 and 1, r/2 for 2 and 3.
TEST(FounderCoefficients, BetweenTwoHomozygousMarkers) {
    MTData<data_FwayRI> pop(1, 4, true);
    pop.set({{0, 20}}, {{{"A", "B"}}});
    dmat cols;
    pop.Coeff_fa_pos(cols, 0, 0, 0, 0.1, 0.1);
    ASSERT_EQ(cols.size(), 4u);
    const dvec expected = {0.45, 0.45, 0.05, 0.05};
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(cols[k][0], expected[k], 1e-15) << k;
    dvec p;
    pop.calcu_pk(p, 0, 0, 0, 1, 0.1, 0.1, -1);
    expect_near(p, {0.45, 0.45, 0.05, 0.05, 0, 0, 0, 0, 0, 0});
    // Inbred lines have no pair columns.
    pop.Coeff_fd_pos(cols, 0, 0, 0, 0.1, 0.1);
    EXPECT_TRUE(cols.empty());
    std::vector<dmat> per_marker;
    pop.Coeff_fd_mk(0, per_marker);
    ASSERT_EQ(per_marker.size(), 2u);
    EXPECT_TRUE(per_marker[0].empty());
    EXPECT_TRUE(per_marker[1].empty());
}

TEST(FounderCoefficients, NoInformationGivesThePrior) {
    MTData<data_FwayIF2> pop(6, 4, false);
    pop.set({{0, 10, 20}}, {{{".", ".", "."}}});
    dmat cols;
    pop.Coeff_fa_pos(cols, 0, 0, 0, 0.05, 0.05);
    ASSERT_EQ(cols.size(), 4u);
    for (const auto& col : cols) EXPECT_NEAR(col[0], 0.25, 1e-15);
    pop.Coeff_fd_pos(cols, 0, 0, 0, 0.05, 0.05);
    ASSERT_EQ(cols.size(), 6u);
    for (const auto& col : cols) EXPECT_NEAR(col[0], 0.0, 1e-15);  // prior 0.125 minus the share 0.125
}

// A shared allele leaves one founder column for the group, at markers and at a position
// on the left marker; a position at the right end of an interval is not on a marker.
TEST(FounderCoefficients, SharedAllelesMergeColumns) {
    MTData<data_FwayRI> pop(1, 4, true, "ABDE", "");
    pop.set({{0, 10}}, {{{"AB", "A"}, {"D", "D"}, {".", "E"}}});
    std::vector<dmat> per_marker;
    pop.Coeff_fa_mk(0, per_marker);
    ASSERT_EQ(per_marker.size(), 2u);
    ASSERT_EQ(per_marker[0].size(), 3u);  // founders 0 (with 1), 2, 3
    ASSERT_EQ(per_marker[1].size(), 4u);
    EXPECT_EQ(per_marker[0][0], (dvec{1, 0, per_marker[0][0][2]}));
    EXPECT_EQ(per_marker[0][1][1], 1.0);
    dmat cols;
    pop.Coeff_fa_pos(cols, 0, 0, 0, 0.0, 0.1);
    EXPECT_EQ(cols.size(), 3u);
    EXPECT_EQ(cols[0][0], 1.0);
    pop.Coeff_fa_pos(cols, 0, 0, 0, 0.1, 0.0);
    EXPECT_EQ(cols.size(), 4u);
}

TEST(ClassProbabilities, ArgumentsAndContradictions) {
    MTData<data_FwayRI> pop(1, 4, true);
    pop.set({{0, 10}}, {{{"A", "B"}}});
    dvec p;
    EXPECT_NO_THROW(pop.calcu_pk(p, 0, 0, 0, 1, 0.5, 0.5, -1));
    EXPECT_NO_THROW(pop.calcu_pk(p, 0, 0, -1, 0, 0.1, 0.1, -1));  // nothing on the left
    const std::string illegal = "Illegal inputted parameters! data::calcu_pk";
    EXPECT_EQ(error_text([&] { pop.calcu_pk(p, 0, 0, 0, -1, 0.1, 0.1, -1); }), illegal);
    EXPECT_EQ(error_text([&] { pop.calcu_pk(p, 0, 0, 0, 1, 0.6, 0.1, -1); }), illegal);
    EXPECT_EQ(error_text([&] { pop.calcu_pk(p, 1, 0, 0, 1, 0.1, 0.1, -1); }), illegal);
    // Founder 0 on the marker and founder 1 at the same locus: no class is possible.
    pop.calcu_pk(p, 0, 0, 0, 1, 0.0, 0.0, 0);
    expect_near(p, dvec(10, 0.0));
}

// A genotype that names no class is refused, never used as an index.
TEST(ClassProbabilities, UnknownClassNamesAreRefused) {
    MTData<data_FwayRI> pop(1, 4, true);
    pop.set({{0, 10, 20}}, {{{"A", ".", "B"}}});
    pop._geno_cls[0][0][1] = "AB";  // a heterozygote in inbred lines
    std::vector<dmat> per_marker;
    EXPECT_EQ(error_text([&] { pop.Coeff_fa_mk(0, per_marker); }), "processing error in void data_MT::calcu_pL !");
    dmat cols;
    EXPECT_EQ(error_text([&] { pop.Coeff_fa_pos(cols, 0, 0, 0, 0.05, 0.05); }),
              "Genotype \"AB\" of ind. I1 at marker \"m2\" names no genotype class! data_MT::Trans_mat_cls");
}

// The scan asks for the coefficients of many positions from its threads at once: each
// answer must be the one a single thread gives, whichever query of another thread runs
// beside it.
struct Loaded {
    std::unique_ptr<data_MT> pop;
    int individuals;
};

struct ThreadCase {
    const char* name;
    std::function<Loaded()> load;
};

void PrintTo(const ThreadCase& c, std::ostream* os) { *os << c.name; }

template <class Leaf>
ThreadCase fixture(const char* name, int code, const std::string& file) {
    return {name, [=] {
                auto pop = std::make_unique<MTData<Leaf>>(code);
                pop->read_map(std::string(KELS_FIXTURES) + "/multiway_3_2.map");
                pop->read_data(std::string(KELS_FIXTURES) + "/" + file);
                const int individuals = pop->_ind_num;
                return Loaded{std::move(pop), individuals};
            }};
}

// A test position: chromosome, left marker and the fractions to both flanking markers.
struct Position {
    int c, a;
    double rL, rR;
};

// Every 0.1 cM of the map: each interval from its left marker (on it) to just short of
// the next, and the last marker of each chromosome.
std::vector<Position> every_position(const data& pop) {
    std::vector<Position> out;
    const int map_func = pop.Input_flags().map_func;
    for (int c = 0; c < pop.Chr_num(); ++c) {
        const int n = pop.Mk_num_chr(c);
        for (int a = 0; a + 1 < n; ++a) {
            const double len = pop.Intv_len(c, a + 1);
            for (int step = 0; step * 0.1 < len - 1e-9; ++step) {
                const double x = step * 0.1;
                out.push_back({c, a, GenetFunc::r(x, map_func), GenetFunc::r(len - x, map_func)});
            }
        }
        out.push_back({c, n - 1, 0.0, 0.0});
    }
    return out;
}

// Everything the queries give at one position, in one row: the founder-allele and
// founder-pair columns, every individual's class probabilities and, on a marker, its
// values there.
dvec answers_at(const Loaded& loaded, const Position& p) {
    const data_MT& pop = *loaded.pop;
    dvec row;
    const auto append = [&row](const dvec& v) { row.insert(row.end(), v.begin(), v.end()); };
    const auto append_cols = [&](const dmat& cols) {
        row.push_back(static_cast<double>(cols.size()));
        for (const auto& col : cols) append(col);
    };
    dmat cols;
    pop.Coeff_fa_pos(cols, 0, p.c, p.a, p.rL, p.rR);
    append_cols(cols);
    pop.Coeff_fd_pos(cols, 0, p.c, p.a, p.rL, p.rR);
    append_cols(cols);
    const int h = p.rL < DBL_EPSILON ? p.a : -1;
    dvec P;
    for (int i = 0; i < loaded.individuals; ++i) {
        pop.calcu_pk(P, i, p.c, p.a, p.a + 1, p.rL, p.rR, h);
        append(P);
    }
    if (h != -1) {
        const auto at = pop.Locus_at(p.c, h);
        for (int i = 0; i < loaded.individuals; ++i) {
            append(pop.Coeff_fa_ind(i, p.c, h, at));
            append(pop.Coeff_fd_ind(i, p.c, h, at));
        }
    }
    return row;
}

std::vector<dvec> answers(const Loaded& loaded, const std::vector<Position>& positions, int threads) {
    std::vector<dvec> out(positions.size());
    const int n = static_cast<int>(positions.size());
#pragma omp parallel for num_threads(threads) schedule(dynamic, 1)
    for (int k = 0; k < n; ++k) out[k] = answers_at(loaded, positions[k]);
    return out;
}

class CoefficientsOnThreads : public ::testing::TestWithParam<ThreadCase> {};

TEST_P(CoefficientsOnThreads, EightThreadsGiveWhatOneGives) {
    const Loaded loaded = GetParam().load();
    const auto positions = every_position(*loaded.pop);
    ASSERT_GT(positions.size(), 300u);
    const auto one = answers(loaded, positions, 1);
    // A clash of two threads shows in some rounds only.
    for (int round = 0; round < 3; ++round) {
        const auto eight = answers(loaded, positions, 8);
        int differ = 0;
        for (std::size_t k = 0; k < positions.size(); ++k)
            if (eight[k] != one[k]) ++differ;
        EXPECT_EQ(differ, 0) << "positions of " << positions.size() << " answered otherwise on eight threads";
    }

    // The per-marker tables, asked for on eight threads at once.
    std::vector<dmat> fa_one, fd_one;
    loaded.pop->Coeff_fa_mk(0, fa_one);
    loaded.pop->Coeff_fd_mk(0, fd_one);
    const int calls = 32;
    std::vector<int> same(calls, 0);
#pragma omp parallel for num_threads(8) schedule(dynamic, 1)
    for (int k = 0; k < calls; ++k) {
        std::vector<dmat> fa, fd;
        loaded.pop->Coeff_fa_mk(0, fa);
        loaded.pop->Coeff_fd_mk(0, fd);
        same[k] = fa == fa_one && fd == fd_one;
    }
    EXPECT_EQ(std::count(same.begin(), same.end(), 1), calls);
}

INSTANTIATE_TEST_SUITE_P(Multiway, CoefficientsOnThreads,
                         ::testing::Values(fixture<data_FwayRI>("FourWayRil", 1, "fourway_ril.dat"),
                                           fixture<data_FwayIF2>("FourWayIf2", 6, "fourway_if2.dat"),
                                           fixture<data_EwayRI>("EightWayRil", 1, "eightway_ril.dat")),
                         support::ByName());

}  // namespace
