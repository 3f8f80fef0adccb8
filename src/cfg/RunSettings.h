#pragma once
// The options of one run as one plain value: read once from the option table when the
// options are settled, then handed to the data factory, the engine factories and the
// selectors, which read it instead of the option variables. The members' initial
// values are the options' defaults.

#include <cstdint>

struct RunSettings {
    std::int32_t algorithm = 0;        // "alg_type": 0 marker intervals, 1 SNPs
    bool map_epistasis = true;         // "_map_epistasis"
    bool high_order_epistasis = true;  // "_map_high_order_epistasis"
    bool scan_2d = true;               // "_2D_scan"
    std::int32_t permutations = 2000;  // "_Permutation_times"
    std::int32_t gibbs_size = 20000;   // "_Gibbs_sample_size"
    std::int32_t precision = 4;        // "_max_decimal"
    double SL_marker = 0.05;           // "_SL_marker"
    double SL_QTL = 0.05;              // "_SL_QTL"
    double SL_effect = 0.05;           // "_SL_effect"
    double test_window = 10.0;         // "_test_window"
    double filter_window = 10.0;       // "_filter_window"
    double walk_speed = 1.0;           // "_walk_speed"
    bool show_F = false;               // "_show_F_value"
    bool show_all_peaks = false;       // "_show_all_peaks"
    bool superior_prediction = true;   // "_superior_genotype_prediction"
    bool out_configuration = true;     // "_output_configuration"
    bool out_residuals = false;        // "_output_residuals"
    bool out_R = false;                // "_output_for_R"

    // The values the option table holds now.
    static RunSettings FromSettings();

    bool operator==(const RunSettings&) const = default;
};
