// The marker-interval report: table cells, the configuration section with the run's
// options, the "_plot_QTL" block, the F plot for R (chromosome ends from the markers'
// chromosomes) and the frame of a trait block.
#include <gtest/gtest.h>

#include <iomanip>
#include <sstream>
#include <string>

#include "data/PopData.h"
#include "data/data_BC.h"
#include "interval/IntervalTestData.h"
#include "support/CaseName.h"
#include "base/BuildFamily.h"

namespace {

class BcReport : public ::testing::Test {
protected:
    std::unique_ptr<data> pop = LoadNative(kBcMap, kBcDat);
    MCIM engine{*pop, kIntervalSettings, nullptr};
};

struct EffectCase {
    std::string name;
    double p;
    bool significant;
    std::string cells;
};

class EffectCells : public ::testing::TestWithParam<EffectCase> {};

TEST_P(EffectCells, EstimateErrorAndPOrDashes) {
    const EffectCase& c = GetParam();
    PopData<data_BC> pop(2);
    const MCIM engine(pop, kIntervalSettings, nullptr);
    std::ostringstream os;
    os << std::left;
    EXPECT_EQ(engine.OutEffectCells(1.23456, 0.1, c.p, os, 4, 12), c.significant);
    EXPECT_EQ(os.str(), c.cells);
}

INSTANTIATE_TEST_SUITE_P(
    Cells, EffectCells,
    ::testing::Values(EffectCase{"significant", 2.5e-5, true, "1.2346      0.1000      2.500e-005  "},
                      EffectCase{"P_equal_to_the_level", 0.05, false, "---         ---         ---         "},
#ifdef KELS_CPU_ONLY
                      EffectCase{"P_of_zero", 0.0, true, "1.2346      0.1000      0.000e+000  "}
#else
                      EffectCase{"P_of_zero", 0.0, true, "1.2346      0.1000      1.000e-300  "}
#endif
                      ),
    support::CaseNames([](const EffectCase& c) { return c.name; }));

TEST_F(BcReport, LocusCells) {
    std::ostringstream os;
    os << std::left;
    // Interval 8 runs from Chr2's third marker (30 cM) to its fourth.
    engine.OutQTLCells(8, 2.0, 28.5, 35.0, os, engine.IntervalWidth(), true);
    EXPECT_EQ(os.str(), "2-3       C2M3-C2M4    32.0        28.5-35.0      ");
    os.str("");
    engine.OutQTLCells(1, 0.3, 0, 0, os, 12, false);
    EXPECT_EQ(os.str(), "1-1       C1M1-C1M2   0.3         ");
    os.str("");
    engine.OutIntervalId(os, 11);
    EXPECT_EQ(os.str(), "3-2       ");
}

TEST(IntervalCells, HeritabilityCell) {
    PopData<data_BC> pop(2);
    const MCIM engine(pop, kIntervalSettings, nullptr);
    std::ostringstream os;
    os << std::left << std::fixed << std::setprecision(4);
    engine.OutHeritCell(0.01, 0.25, os, 10);
    engine.OutHeritCell(0.05, 0.25, os, 10);
    engine.OutHeritCell(0.01, 0.0005, os, 10);
#ifdef KELS_CPU_ONLY
    EXPECT_EQ(os.str(), "0.2500    ---       0.0005    ");
#else
    EXPECT_EQ(os.str(), "0.2500    ---       ---       ");
#endif
}

TEST_F(BcReport, ConfigurationWithTheRunsOptions) {
    MCIM configured(*pop, IntervalSettings([](RunSettings& s) {
                        s.permutations = 1000;
                        s.gibbs_size = 0;
                        s.high_order_epistasis = s.scan_2d = false;
                        s.SL_QTL = 0.01;
                        s.walk_speed = 0.5;
                        s.filter_window = 8;
                    }),
                    nullptr);
    std::ostringstream os;
    configured.OutConfiguration(os, 2) << 1.5;
    EXPECT_EQ(os.str(),
              "_Configuration_setting_in_computation\n"
              "_General  This process performed putative QTLs mapping and their effects estimation.\n"
              "Replication is considered as block                no        \n"
              "Permutation times                                 1000      \n"
              "Superior Genotype Prediction                      yes       \n"
              "\n_Significance_Level_Configuration                 \n"
              "Candidate Interval and Interval Pairs             0.05      \n"
              "Putative QTLs and Epistatic QTLs Detection        0.01      \n"
              "QTL Effects (to present significant QTL effects)  0.05      \n"
              "\n_Genome_Scan_Configuration                        \n"
              "Testing Window                                    10.00     \n"
              "Walk Speed                                        0.50      \n"
              "Filtration Window                                 8.00      \n"
              "\n1.50");
}

TEST_F(BcReport, PlotQtlOfAnEmptyScan) {
    engine._F_crit = {3.26};
    engine._grid_interval_1D = {{}};
    engine._grid_dist_1D = {{}};
    engine._F_1D = {{}};
    std::ostringstream os;
    engine.OutPlotQTL(0, os);
    EXPECT_EQ(os.str(), "_plot_QTL\n_critical_value 3.3\n_interval ;\n_distance ;\n;\n\n");
}

// A chromosome whose markers all lie at 0 cM ends where the next chromosome begins.
TEST(IntervalRPlot, ChromosomeEndsFromTheMarkersChromosomes) {
    PopData<data_BC> pop(2);
    pop.set_map({{0, 10}, {0}, {0, 5}});
    MCIM engine(pop, kIntervalSettings, nullptr);
    engine._F_crit = {};
    engine._grid_interval_1D = {{1, 4}};
    engine._grid_dist_1D = {{2, 1}};
    std::ostringstream os;
    engine.OutFPlotForR(os);
    EXPECT_EQ(os.str(),
              "_F_plot_for_R\n"
              "\n"
              "5.00 10.00 12.50 \n"        // middles: Chr1 0-10, Chr2 at 10, Chr3 10-15
              "0.00 10.00 10.00 10.00 15.00 \n"
              "2.00 11.00 \n"
              "\n");
}

// A trait without QTL: its trait line, an empty line, the empty heritability text
// between two line ends and one line end for each of the superior and individual
// texts that are on; no variance components and no effect table.
TEST_F(BcReport, TraitBlockWithoutQtl) {
    engine._settings.permutations = 0;
    engine._settings.out_configuration = false;
    engine._slct = std::make_unique<mk_slct>(*pop);
    engine.Run();
    auto report = [&] {
        std::ostringstream os;
        engine.OutResult(os, 4, 15, false, false);
        return os.str();
    };
    const std::string z = "_trait 2 z\n\n\n\n\n";
    std::string got = report();
    EXPECT_EQ(got.substr(got.size() - z.size()), z);
    EXPECT_NE(got.find("\n_1D_effect\n"), std::string::npos);
    ChangeInputFlags(*pop, [](InputFlags& f) { f.est_ind_geno = true; });
    got = report();
    EXPECT_EQ(got.substr(got.size() - z.size() - 1), z + "\n");
}

// The plot blocks come only from the GPU builds; their numbers have exponents of three
// digits.
TEST_F(BcReport, PlotBlocksOnlyInTheGpuBuilds) {
    engine._settings.permutations = 0;
    engine._settings.out_configuration = false;
    engine._slct = std::make_unique<mk_slct>(*pop);
    engine.Run();
    engine._F_1D[0][0] = 123.4;
    std::ostringstream os;
    engine.OutResult(os, 4, 15, true, true);
    const std::string text = os.str();
#ifdef KELS_CPU_ONLY
    EXPECT_EQ(text.find("_plot_interval"), std::string::npos);
    EXPECT_EQ(text.find("_plot_QTL"), std::string::npos);
#else
    EXPECT_NE(text.find("_trait 1 y\n\n_plot_interval\n_critical_value "), std::string::npos) << text;
    EXPECT_NE(text.find("_plot_QTL\n_critical_value "), std::string::npos);
    // the selector's block left fixed notation with 2 decimals on the stream
    EXPECT_NE(text.find("_interval 1 1 1 "), std::string::npos);
    EXPECT_NE(text.find("_distance 0.00 1.00 2.00 "), std::string::npos);
    EXPECT_NE(text.find(";\n123.40 "), std::string::npos);
#endif
}

}  // namespace
