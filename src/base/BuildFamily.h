#pragma once
// The build family of this compile, the CPU-only build (KELS_CPU_ONLY) or a GPU build
// (KELS_GPU), and every way the two behave differently, as one compile-time policy:
// code asks kFamily (`if constexpr (kFamily.cofactors)`) instead of testing the
// switches, so both branches compile in both families. `#if` stays only around CUDA
// runtime calls. A source that includes this header, directly or through a header, is
// compiled once per family: its CMakeLists.txt lists it under FAMILY_SOURCES.
#if !defined(KELS_CPU_ONLY) && !defined(KELS_GPU)
#error "This source reads the build family: list it under FAMILY_SOURCES in its CMakeLists.txt"
#endif

#include <limits>

struct BuildFamily {
    // CUDA devices may run the scans (with none found, the host runs them).
    bool gpu;
    // P-values below this print as it (the device's single precision ends there); 0: none.
    double p_floor;
    // The characters a chromosome's short name may start with.
    const char* chromosome_initials;
    // Dominance codes a SNP's heterozygote 0.5 and each homozygote -0.5; otherwise 1 and 0.
    bool centred_dominance;
    // SNPs of a hemizygous chromosome (X, Y, W) take half additive codes and no dominance.
    bool hemizygous_codes;
    // Cofactor columns of the inputs enter the models; otherwise they are read over.
    bool cofactors;
    // Missing genotypes are imputed from the marker's observed frequencies on reading.
    bool imputes_genotypes;
    // The individuals' tables and predictions cover every individual with a phenotype
    // record; otherwise each trait's kept lines.
    bool all_lines;
    // The prediction keyword (_Prediction: P-value and variance-ratio filter of effects)
    // and the tables of predicted genotypic values; otherwise effects pass at _SL_effect.
    bool prediction_options;
    // Model selection offers forward, backward and stepwise selection (_SlctMethod),
    // each with caps on its steps; otherwise stepwise selection only, without caps.
    bool selection_methods;
    // The joiner of the loci of a multi-locus genotype's label.
    const char* locus_join;
    // A name cell of the individuals' tables ends with a tab.
    bool name_tab;
    // Equal best genotypes are kept as they were found rather than marked as ties.
    bool keeps_ties;
    // A heritability at or below this prints as "---" in the marker-interval tables.
    double herit_min_share;
    // The plots of F values and of the selector close a marker-interval trait's report.
    bool trait_plots;
    // The Gibbs sampler says how far it got.
    bool announces_gibbs;
    // How often the prompts ask for the input's form before giving up.
    int source_form_tries;
};

#if defined(KELS_CPU_ONLY)
inline constexpr BuildFamily kFamily{
    .gpu = false,
    .p_floor = 0.0,
    .chromosome_initials = "123456789Xx",
    .centred_dominance = true,
    .hemizygous_codes = false,
    .cofactors = false,
    .imputes_genotypes = false,
    .all_lines = false,
    .prediction_options = false,
    .selection_methods = false,
    .locus_join = "^",
    .name_tab = false,
    .keeps_ties = false,
    .herit_min_share = -std::numeric_limits<double>::infinity(),
    .trait_plots = false,
    .announces_gibbs = false,
    .source_form_tries = 1,
};
#else
inline constexpr BuildFamily kFamily{
    .gpu = true,
    .p_floor = 1e-300,
    .chromosome_initials = "123456789XxYyWw",
    .centred_dominance = false,
    .hemizygous_codes = true,
    .cofactors = true,
    .imputes_genotypes = true,
    .all_lines = true,
    .prediction_options = true,
    .selection_methods = true,
    .locus_join = "/",
    .name_tab = true,
    .keeps_ties = true,
    .herit_min_share = 0.001,
    .trait_plots = true,
    .announces_gibbs = true,
    .source_form_tries = 2,
};
#endif
