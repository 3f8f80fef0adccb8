/*
 * Keeps the program's settings in global variables and ties each to its configuration key, switch
 * and prompt through one table. bind_options() registers that table with cfg and has to run first,
 * because prompts are requested by a variable's address and the range check looks options up by
 * key. prompt_settings() then asks for the run's inputs, earlier answers deciding later questions.
 * check_option_ranges() reads the variables themselves, so it belongs after the last source of
 * values has been applied.
 */
#include "cfg/Options.h"

#include <cmath>
#include <iomanip>
#include <iostream>
#include <limits>
#include <sstream>

#include "base/Error.h"
#include "cfg/cfg.h"
#include "base/BuildFamily.h"

// The initial values are what a run uses until something assigns the variable. The option table
// stores the addresses of these globals, so they need static storage and the exact types their
// rows name.
std::string cfgPath;
bool finWait = true;
int srcForm = 0;
int srcType = 0;
// 0 makes prompt_settings() ask for a map file, 1 skips that question; other values are refused by
// check_option_ranges().
std::int32_t g_QTLMapping = 0;
std::string mapPath;
std::string txtPath;
std::string gnoPath;
std::string pnoPath;
std::string prePath;

bool g_2D_scan = true;
double g_LG_GroupDistance = 50.0;
std::int32_t g_LG_CrtMkNum = 3;
double g_flt_wnd = 10.0;
std::int32_t g_GibbsSmplSize = 20000;
std::int32_t g_LG_GroupCrit = 0;
bool g_MapEpi = true;
std::int32_t g_LG_MapFunc = 1;
bool g_MapHighOrderEpi = true;
std::int32_t g_precision = 4;
bool g_outconf = true;
bool g_outresid = false;
bool g_out4R = false;
std::int32_t g_PermuTimes = 2000;
// The significance levels are probabilities strictly between 0 and 1: check_option_ranges()
// refuses both ends.
double g_SL_effect = 0.05;
double g_LG_SL_FltMk = 0.05;
double g_LG_SL_Group = 0.05;
double g_SL_mk = 0.05;
double g_SL_QTL = 0.05;
bool g_ShowF_val = false;
bool g_ShowAllPeaks = false;
bool g_SupGenPre = true;
double g_test_wnd = 10.0;
double g_wk_spd = 1.0;

const char* const kBanner =
    "**************************************************************************\n"
    "                     Verdalix-CL-3.0\n"
    "  Kels: mapping of quantitative trait loci in experimental populations,\n"
    "  with epistasis and QTL-by-environment interaction, by mixed linear\n"
    "  models and permutation F tests, for marker maps (Kelm) and SNPs (Kels),\n"
    "  on the CPU or on CUDA devices.\n"
    "\n"
    "**************************************************************************\n";

namespace {

// One option as plain data. The void pointer has lost the variable's type, so the type tag and the
// size travel with it; build rows through opt(), which keeps the three consistent.
struct option_row {
    // Not owned: it points at one of the globals above, which outlive every use of the table.
    void* variable;
    std::size_t size;
    const char* name;
    cfg::type type;
    // False for the four input paths (map, txt, gno and pno), true for the other rows.
    bool has_default;
    // check_option_ranges() repeats some of these keys as literals, so a key renamed here must be
    // renamed there too.
    const char* key;
    const char* sw;
    const char* help;
    const char* prompt;  // empty: the option is never asked
};

using cfg::type;

// A row whose variable is checked at compile time to be of the option's type.
template <type T>
option_row opt(cfg::storage_t<T>& variable, const char* name, bool has_default, const char* key, const char* sw,
               const char* help, const char* prompt) {
    // Each row names T itself, so the reference parameter has one fixed type: a double handed to a
    // long32 row does not compile, instead of having its bytes taken for an integer at run time.
    return {&variable, sizeof variable, name, T, has_default, key, sw, help, prompt};
}

// Binding order is also the order of the configuration file. The switch "sf" is bound
// twice; its first binding ("src_form") keeps it.
const option_row kOptions[] = {
    opt<type::string>(cfgPath, "cfgPath", true, "cfg_path", "c",
     "Path to a file that contains algorithm configurations",
     "Select algorithm configuration file (*.cfg):"),
    opt<type::boolean>(finWait, "finWait", true, "wait_on_finish", "wf",
     "Wait for user intervention on algorithm completion\ninstead of auto-terminating the process.",
     "Wait on finish? (Y/N)"),
    opt<type::int32>(srcForm, "srcForm", true, "src_form", "sf",
     "Source data format:\n0 for Verdalix format(default)\n1 for QTL Cartographer OUT format\n2 for MapMarker/QTL format.",
     "Choose source file format (0=Dorvan*  1=QTL Cart OUT  2=MapMarker/QTL):"),
    opt<type::int32>(srcType, "srcType", true, "src_type", "st",
     "Type of source file(s). \n0 for solo txt file(default)\n1 for a pair of genotype and phenotype file",
     "Choose source file type (0=TXT*  1=GNO+PNO):"),
    opt<type::long32>(g_QTLMapping, "g_QTLMapping", true, "alg_type", "at",
     "Algorithm type 0=Verdalix Marker(Kelm) 1=Verdalix SNP(Kels default).",
     "Select algorithm type (0=Kelm  1=Kels*):"),
    opt<type::string>(mapPath, "mapPath", false, "map_path", "m",
     "Path to map source file which is essential for Kelm but optional for Kels.",
     "Select chromosome map source file (*.map):"),
    opt<type::string>(txtPath, "txtPath", false, "txt_path", "t",
     "Path to txt source file which contains genotype & phenotype data needed by all types of algorithm.",
     "Select geno/pheno type boundle source file(*.txt):"),
    opt<type::string>(gnoPath, "gnoPath", false, "gno_path", "g",
     "Path to genotype  source file.", "Select genotype source file (*.gno):"),
    opt<type::string>(pnoPath, "pnoPath", false, "pno_path", "p",
     "Path to phenotype source file.", "Select phenotype source file (*.pno):"),
    opt<type::string>(prePath, "prePath", true, "out_path", "o",
     "Path to output report, which is by default formed by changing extension of input path to \".pre\".",
     "Set output report file path(*.pre):"),
    opt<type::boolean>(g_2D_scan, "g_2D_scan", true, "_2D_scan", "2d",
     "Perform 2-dimensional scan to detect epistatic QTLs with no main effects 1 for yes and 0 for no.",
     "Perform 2D scan?(Y/N)"),
    opt<type::float64>(g_LG_GroupDistance, "g_LG_GroupDistance", true, "_critical_distance", "cd",
     "The critical distance for grouping unit cM.", ""),
    opt<type::long32>(g_LG_CrtMkNum, "g_LG_CrtMkNum", true, "_critical_marker_number", "cm",
     "If the marker number of a linkage group fall below this the linkage will be removed.", ""),
    opt<type::float64>(g_flt_wnd, "g_flt_wnd", true, "_filter_window", "fw",
     "Define threshold window for distinguishing two QTLs on adjacent test statistic peaks.", ""),
    opt<type::long32>(g_GibbsSmplSize, "g_GibbsSmplSize", true, "_Gibbs_sample_size", "gs",
     "Gibbs sampling size of MCMC procedure.", ""),
    opt<type::long32>(g_LG_GroupCrit, "g_LG_GroupCrit", true, "_grouping_criteria", "gc",
     "Grouping criteria, 0 for p value and 1 for distance.", ""),
    opt<type::boolean>(g_MapEpi, "g_MapEpi", true, "_map_epistasis", "me",
     "Map epistasis 1 for yes and 0 for no.", ""),
    opt<type::long32>(g_LG_MapFunc, "g_LG_MapFunc", true, "_map_function", "mf",
     "Map function used for linkage group construction 0 for haldane and 1 for kosambi.", ""),
    opt<type::boolean>(g_MapHighOrderEpi, "g_MapHighOrderEpi", true, "_map_high_order_epistasis", "mh",
     "Map AD DA and DD effects in F2 or IF2 population 1 for yes and 0 for no.", ""),
    opt<type::long32>(g_precision, "g_precision", true, "_max_decimal", "md",
     "Maximum number of digits to display after decimal point for output values.", ""),
    opt<type::boolean>(g_outconf, "g_outconf", true, "_output_configuration", "oc",
     "Output configuration setting 1 for yes and 0 for no.", ""),
    opt<type::boolean>(g_outresid, "g_outresid", true, "_output_residuals", "or",
     "Output residuals setting, 1 for yes and 0 for no.", ""),
    opt<type::boolean>(g_out4R, "g_out4R", true, "_output_for_R", "oR",
     "Output F plots for R, 1 for yes and 0 for no.", ""),
    opt<type::long32>(g_PermuTimes, "g_PermuTimes", true, "_Permutation_times", "pt",
     "Time of permutation shuffling, set to 0 to disable permutation.", ""),
    opt<type::float64>(g_SL_effect, "g_SL_effect", true, "_SL_effect", "sle",
     "Probabilty Threshold for deciding significant QTL effects.", ""),
    opt<type::float64>(g_LG_SL_FltMk, "g_LG_SL_FltMk", true, "_SL_filter_marker", "slf",
     "Significant level (SL) for filtering markers.", ""),
    opt<type::float64>(g_LG_SL_Group, "g_LG_SL_Group", true, "_SL_grouping", "slg",
     "Significant level (SL) for grouping.", ""),
    opt<type::float64>(g_SL_mk, "g_SL_mk", true, "_SL_marker", "slm",
     "Experimetal-wise significant level (SL) in candidate marker (or marker interaction) detection.", ""),
    opt<type::float64>(g_SL_QTL, "g_SL_QTL", true, "_SL_QTL", "slq",
     "Experimetal-wise significant level (SL) in putative QTL (or epistasis) detection.", ""),
    opt<type::boolean>(g_ShowF_val, "g_ShowF_val", true, "_show_F_value", "sf",
     "Show F values when performing genome search 1 for yes and 0 for no.", ""),
    opt<type::boolean>(g_ShowAllPeaks, "g_ShowAllPeaks", true, "_show_all_peaks", "sp",
     "Show all peaks when performing genome search 1 for yes and 0 for no.", ""),
    opt<type::boolean>(g_SupGenPre, "g_SupGenPre", true, "_superior_genotype_prediction", "sgp",
     "Predict superior genotypes based on QTL effects 1 for yes and 0 for no.", ""),
    opt<type::float64>(g_test_wnd, "g_test_wnd", true, "_test_window", "tw",
     "Markers falling into adjacent windows(positive and nagtive) of the testing interval\n will not be selected as cofactor. (Unit=cM)",
     ""),
    opt<type::float64>(g_wk_spd, "g_wk_spd", true, "_walk_speed", "ws",
     "The space between two adjacent test point in genome scan. (Unit cM).", ""),
};

}  // namespace

// Rows go to cfg::bind() in table order, which settles which row keeps a repeated switch. The
// reset comes before the loop so that a repeated call starts over rather than binding every row on
// top of the earlier ones.
void bind_options() {
    cfg::reset();
    for (const option_row& o : kOptions)
        cfg::bind(o.variable, o.name, o.type, o.size, o.has_default, o.key, o.sw, o.help,
                  o.prompt);
}

// Returns 0 when every question asked was answered and -1 at the first that fails for good.
// Nothing is rolled back here on failure, so the caller should not go on with the settings after
// -1.
int prompt_settings() {
    std::cout << kBanner;
    // Only this question is repeated. The count is compared after a failed answer: with
    // source_form_tries at 3, the first two failures ask again and the third returns -1.
    for (int tries = 1; cfg::prompt(&srcForm) != 0; ++tries)
        if (tries == kFamily.source_form_tries) return -1;
    if (cfg::prompt(&srcType) != 0 || cfg::prompt(&g_QTLMapping) != 0) return -1;
    // Under any algorithm but 0 the map is not asked for, and mapPath keeps what it held.
    if (g_QTLMapping == 0 && cfg::prompt(&mapPath) != 0) return -1;
    // 0 takes one combined file. Any other value leads to the genotype and phenotype pair, since
    // the range of srcType is checked in check_option_ranges() and not here.
    if (srcType == 0) {
        if (cfg::prompt(&txtPath) != 0) return -1;
    } else if (cfg::prompt(&gnoPath) != 0 || cfg::prompt(&pnoPath) != 0) {
        return -1;
    }
    // These two are asked whichever inputs were chosen.
    if (cfg::prompt(&prePath) != 0 || cfg::prompt(&cfgPath) != 0) return -1;
    return 0;
}

namespace {

// The largest "_critical_marker_number": more markers than a linkage group of a genetic
// map holds; a larger one would remove every group.
constexpr double kMostLinkageGroupMarkers = 1000000;

// An option's range: an interval (high infinite when there is no upper bound), or with
// choices a list of whole numbers from low to high.
struct option_range {
    // Has to match a key of the option table for the message to name the switch; when the lookup
    // finds nothing, only the switch is left out.
    const char* key;
    // A copy, widened to double where the option is an integer. A double holds every 32-bit
    // integer exactly, so the comparison with the bounds does not round.
    double value;
    double low, high;
    // True leaves the end itself out: with low at 0, "_walk_speed" refuses 0 while
    // "_filter_window" accepts it.
    bool low_open, high_open;
    // Changes only the wording of the message. in_range() does not look at it, because choice()
    // takes its value from an integer, which is whole already.
    bool choices = false;
};

// Fifteen significant digits show a short decimal as it was typed, 0.05 as 0.05, and keep 1000000
// from turning into 1e+06, as the stream's default of six digits would.
std::string number_text(double v) {
    std::ostringstream os;
    os << std::setprecision(15) << v;
    return os.str();
}

// A bounded range is worded as open only when both its ends are. The bounded ranges in use are
// open at both ends or at neither; one open at a single end would need wording of its own.
std::string range_text(const option_range& r) {
    if (r.choices) {
        std::string list;
        // For 0 to 2: after 0 two more values follow, so a comma is added; after 1 only one
        // follows, so " or "; after 2 nothing, which gives "0, 1 or 2".
        for (double v = r.low; v <= r.high; ++v)
            list += number_text(v) + (v + 2 <= r.high ? ", " : v + 1 <= r.high ? " or " : "");
        return list;
    }
    const bool bounded = std::isfinite(r.high);
    const std::string low = number_text(r.low), high = number_text(r.high);
    // The text of an infinite high is never shown: a low of 0 gives "above 0" when open and "0 or
    // more" when closed.
    if (!bounded) return r.low_open ? "above " + low : low + " or more";
    if (r.low_open && r.high_open) return "above " + low + " and below " + high;
    return "from " + low + " to " + high;
}

bool in_range(const option_range& r) {
    const double v = r.value;
    // Refuses NaN and both infinities whatever the bounds are, so a range without an upper bound
    // still asks for a finite number.
    if (!std::isfinite(v)) return false;
    if (r.low_open ? !(v > r.low) : !(v >= r.low)) return false;
    return r.high_open ? v < r.high : v <= r.high;
}

// A choice among whole numbers.
option_range choice(const char* key, std::int32_t value, int low, int high) {
    return {key, static_cast<double>(value), static_cast<double>(low), static_cast<double>(high), false, false, true};
}

}  // namespace

// Throws for the first setting out of range and returns quietly when all those listed pass. A
// value assigned after the call is not covered by it.
void check_option_ranges() {
    // The algorithm keeps its own message, the one the run gave when it met the value.
    if (g_QTLMapping != 0 && g_QTLMapping != 1)
        throw kels::Error("Invalid algorithm type! You must choose between 0(Kelm) or 1(Kels).");
    // Rows using this also set high_open; range_text() then leaves the upper end out.
    constexpr double none = std::numeric_limits<double>::infinity();
    // Not static on purpose of the values: each call copies the globals as they stand, where a
    // static array would keep those of the first call.
    const option_range ranges[] = {
        choice("src_form", srcForm, 0, 2),
        choice("src_type", srcType, 0, 1),
        {"_max_decimal", static_cast<double>(g_precision), 0, 15, false, false},
        {"_walk_speed", g_wk_spd, 0, none, true, true},
        {"_filter_window", g_flt_wnd, 0, none, false, true},
        {"_test_window", g_test_wnd, 0, none, false, true},
        {"_SL_QTL", g_SL_QTL, 0, 1, true, true},
        {"_SL_marker", g_SL_mk, 0, 1, true, true},
        {"_SL_effect", g_SL_effect, 0, 1, true, true},
        {"_Gibbs_sample_size", static_cast<double>(g_GibbsSmplSize), 0, none, false, true},
        // The linkage-grouping options, which this version reads for nothing, are held to
        // their meaning all the same: a configuration file that a later version reads
        // must not carry values it would refuse.
        {"_critical_distance", g_LG_GroupDistance, 0, none, false, true},
        {"_critical_marker_number", static_cast<double>(g_LG_CrtMkNum), 0, kMostLinkageGroupMarkers, false, false},
        choice("_grouping_criteria", g_LG_GroupCrit, 0, 1),
        choice("_map_function", g_LG_MapFunc, 0, 1),
        {"_SL_filter_marker", g_LG_SL_FltMk, 0, 1, true, true},
        {"_SL_grouping", g_LG_SL_Group, 0, 1, true, true},
    };
    // Stops at the first bad value, so the order of the rows decides which of several is reported.
    for (const option_range& r : ranges) {
        if (in_range(r)) continue;
        // Looked up only for a failing value; without a binding, or with an empty switch, the
        // message names the key alone.
        const cfg::binding* b = cfg::find(r.key);
        const std::string sw = b != nullptr && !b->sw.empty() ? " (-" + b->sw + ")" : "";
        // A g_SL_QTL of 1.5 gives: Config "_SL_QTL" (-slq) must be above 0 and below 1, not 1.5.
        throw kels::Error("Config \"" + std::string(r.key) + "\"" + sw + " must be " + range_text(r) + ", not " +
                          number_text(r.value) + ".");
    }
}
