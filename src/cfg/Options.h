#pragma once
// The run's option variables. The run driver binds them to their keys and sets them
// at start-up from the command line, the prompts or the configuration file; every
// other subsystem only reads them. Defaults are the option table's.

// "alg_type": 0 marker-interval algorithm, 1 SNP algorithm.
extern long g_QTLMapping;
// "_map_epistasis": map epistatic pairs (and triplets when the input asks for them).
extern bool g_MapEpi;
// "_2D_scan": two-dimensional genome scans.
extern bool g_2D_scan;
