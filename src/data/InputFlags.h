#pragma once
// What the input files ask of the analysis beyond the data themselves: the readers set
// it in the population object while a data set is loaded (data::Input_flags()), the
// engine factories and the engines read it afterwards. The initial values are those of
// files that ask for nothing.

#include <cstddef>
#include <string>

struct InputFlags {
    // From the data or phenotype file.
    bool map_triplet = false;      // "_Population" NAME T: map triplet interactions
    bool scan_3d = false;          // "_Population" NAME T 3D: three-dimensional scan
    std::size_t triplet_line = 0;  // the line of that "T" (0: none), and the word as written,
    std::string triplet_word;      // which an engine factory's refusal names
    bool est_ind_geno = false;     // "_Genotypes" n r: estimate individual genotypes
    double est_ind_ratio = 0.1;    // ... and show this fraction of them
    // From the phenotype file only.
    bool prediction = false;       // "_Prediction" yes: predict genotype values
    double pred_p_value = 0.05;    // largest P-value of an effect used in prediction
    double pred_var_ratio = 0.001; // smallest effect^2 / phenotypic variance used in prediction
    int slct_method = 0;           // 0 forward, 1 backward, 2 stepwise selection
    // From the map file: 0 Haldane, 1 Haldane-Waddington, 2 Kosambi.
    int map_func = 0;
};
