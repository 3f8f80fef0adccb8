#include "cfg/RunSettings.h"

#include <gtest/gtest.h>

#include "cfg/Console.h"
#include "cfg/cfg.h"

namespace {

// A value built by hand starts where a run without options starts: its members'
// initial values are the option table's defaults.
TEST_F(BoundOptions, RunSettingsStartAtTheOptionDefaults) { EXPECT_TRUE(RunSettings{} == RunSettings::FromSettings()); }

// Every option the value carries is read from its own key (the switches left at their
// defaults tell a swap of two of them).
TEST_F(BoundOptions, RunSettingsReadEachOptionFromItsKey) {
    ASSERT_EQ(cfg::assign(cfg::config_pairs("alg_type=1\n_map_epistasis=0\n_2D_scan=0\n"
                                            "_Permutation_times=7\n_Gibbs_sample_size=8\n_max_decimal=3\n"
                                            "_SL_marker=0.01\n_SL_QTL=0.02\n_SL_effect=0.03\n_test_window=4\n"
                                            "_filter_window=5\n_walk_speed=2\n_show_all_peaks=1\n"
                                            "_superior_genotype_prediction=0\n_output_configuration=0\n"
                                            "_output_for_R=1"),
                          cfg::mask_config_file),
              0);
    RunSettings expected;
    expected.algorithm = 1;
    expected.map_epistasis = expected.scan_2d = false;
    expected.permutations = 7;
    expected.gibbs_size = 8;
    expected.precision = 3;
    expected.SL_marker = 0.01;
    expected.SL_QTL = 0.02;
    expected.SL_effect = 0.03;
    expected.test_window = 4.0;
    expected.filter_window = 5.0;
    expected.walk_speed = 2.0;
    expected.show_all_peaks = true;
    expected.superior_prediction = expected.out_configuration = false;
    expected.out_R = true;
    EXPECT_TRUE(RunSettings::FromSettings() == expected);
}

}  // namespace
