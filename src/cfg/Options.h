#pragma once
// The mapping program's 34 options: process-wide variables whose initial values are the
// defaults, bound to long keys and short switches of the option library. The run
// settings (paths, formats, algorithm, waiting) come first, then the analysis options,
// which the readers and engines read directly.

#include <cstdint>
#include <string>

// Run settings.
extern std::string cfgPath;        // "cfg_path": configuration file
extern bool finWait;               // "wait_on_finish"
extern int srcForm;                // "src_form": 0 own format, 1 QTL Cartographer, 2 MapMaker/QTL
extern int srcType;                // "src_type": 0 one data file, otherwise genotype + phenotype file
extern std::int32_t g_QTLMapping;  // "alg_type": 0 marker-interval algorithm Kelm, 1 SNP algorithm Kels
extern std::string mapPath;        // "map_path"
extern std::string txtPath;        // "txt_path"
extern std::string gnoPath;        // "gno_path"
extern std::string pnoPath;        // "pno_path"
extern std::string prePath;        // "out_path": the report

// Analysis options.
extern bool g_2D_scan;
extern double g_LG_GroupDistance;     // read by nothing
extern std::int32_t g_LG_CrtMkNum;    // read by nothing
extern double g_flt_wnd;
extern std::int32_t g_GibbsSmplSize;
extern std::int32_t g_LG_GroupCrit;   // read by nothing
extern bool g_MapEpi;
extern std::int32_t g_LG_MapFunc;     // read by nothing
extern bool g_MapHighOrderEpi;
extern std::int32_t g_precision;
extern bool g_outconf;
extern bool g_outresid;
extern bool g_out4R;
extern std::int32_t g_PermuTimes;
extern double g_SL_effect;
extern double g_LG_SL_FltMk;          // read by nothing
extern double g_LG_SL_Group;          // read by nothing
extern double g_SL_mk;
extern double g_SL_QTL;
extern bool g_ShowF_val;
extern bool g_ShowAllPeaks;
extern bool g_SupGenPre;
extern double g_test_wnd;
extern double g_wk_spd;

// Resets the library and binds every option in table order. Must run before anything
// assigns an option: the values at binding time become the defaults.
void bind_options();

// Prints the banner and asks for the input format and type, the algorithm, the input
// files, the report path and the configuration file. Gives 0, or -1 at the first
// question that could not be answered (the rest are not asked).
int prompt_settings();

// Refuses the values that would break a run, before any input is read: throws a
// kels::Error naming the first option out of its range, for example
//   Config "_max_decimal" (-md) must be from 0 to 15, not 10000000.
//   Config "src_form" (-sf) must be 0, 1 or 2, not 3.
// The choices: "alg_type" 0 or 1 (refused with the message the run gives for it),
// "src_form" 0 to 2, "src_type", "_grouping_criteria" and "_map_function" 0 or 1. The
// ranges: "_max_decimal" 0..15, "_walk_speed" above 0, "_filter_window",
// "_test_window" and "_critical_distance" 0 or more, the significance levels
// "_SL_QTL", "_SL_marker", "_SL_effect", "_SL_filter_marker" and "_SL_grouping" above
// 0 and below 1, "_Gibbs_sample_size" 0 or more, "_critical_marker_number" 0 to
// 1000000. NaN and infinite values are out of every range.
void check_option_ranges();

// The banner printed before the questions.
extern const char* const kBanner;
