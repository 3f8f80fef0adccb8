#pragma once
// Process-wide settings that the input readers take from the files they read. They
// are written only while a data set is loaded (on the main thread) and read by the
// engine factories and the engines afterwards.

// From the data or phenotype file.
extern bool g_MapTriplet;     // "_Population" NAME T: map triplet interactions
extern bool g_3D_scan;        // "_Population" NAME T 3D: three-dimensional scan
extern bool g_EstIndGeno;     // "_Genotypes" n r: estimate individual genotypes
extern double g_EstIndRatio;  // ... and show this fraction of them
// From the phenotype file only.
extern bool g_Prediction;       // "_Prediction" yes: predict genotype values
extern double g_PredPValue;     // largest P-value of an effect used in prediction
extern double g_PredVarRatio;   // smallest effect^2 / phenotypic variance used in prediction
extern int g_SlctMethod;        // 0 forward, 1 backward, 2 stepwise selection
// From the map file: 0 Haldane, 1 Haldane-Waddington, 2 Kosambi.
extern int g_MapFunc;

// Puts every flag back to its value at process start (for a second load in one
// process, as the tests do).
void reset_input_flags();
