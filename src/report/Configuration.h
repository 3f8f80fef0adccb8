#pragma once
// The report's "_Configuration_setting_in_computation" section, written after the
// last trait by every engine: what the run mapped, its permutation and sampling
// counts, its significance levels and its scan windows.

#include <cstdint>
#include <ostream>

namespace report {

struct Configuration {
    bool epistasis = false;             // "_map_epistasis"
    bool high_order_epistasis = false;  // "_map_high_order_epistasis"
    bool scan_2D = false;               // "_2D_scan"
    bool rep_blocks = false;            // the data file's replications are blocks
    std::int32_t permutations = 0;      // "_Permutation_times"
    std::int32_t gibbs_size = 0;        // "_Gibbs_sample_size"
    bool superior_prediction = false;   // "_superior_genotype_prediction"
    double SL_marker = 0.0, SL_QTL = 0.0, SL_effect = 0.0;
    double test_window = 0.0, walk_speed = 0.0, filter_window = 0.0;

    // The values of the run's options and input flags.
    static Configuration FromOptions();
};

// The section with the given precision: the heading, then fixed notation and left
// adjustment, which stay on the stream; labels padded to 50, values to 10, counts as
// integers and levels and windows as doubles, "yes"/"no" for switches.
void ConfigurationSection(std::ostream& os, const Configuration& c, int precision);

}  // namespace report
