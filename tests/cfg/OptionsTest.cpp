/*
 * Pins down what a user sees of the program's options: the table of keys, switches and defaults,
 * the banner, the order of the interactive questions and the refusal of values out of range. The
 * tests work on the global option variables, which the BoundOptions fixture binds before a test
 * and sets back afterwards, so no case inherits the answers of another. Input and output pass
 * through a Console, which must exist before the questions are asked. Expected texts are compared
 * character for character.
 */
#include "cfg/Options.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <vector>

#include "cfg/Console.h"
#include "cfg/cfg.h"
#include "support/CaseName.h"
#include "support/ErrorText.h"
#include "base/BuildFamily.h"

namespace {

// Compares the bound options with a fixed list by position, so adding, removing or moving an
// option means changing the list at the same place. The index conditions further down depend on
// that order too.
TEST_F(BoundOptions, TableOfKeysSwitchesAndDefaults) {
    struct Row {
        const char *key, *sw, *value;
    };
    // The values are the texts the encoders give for the defaults: a double has six decimals, as
    // in 50.000000, and a yes/no option is 1 or 0.
    const Row expected[] = {
        {"cfg_path", "c", ""}, {"wait_on_finish", "wf", "1"}, {"src_form", "sf", "0"}, {"src_type", "st", "0"},
        {"alg_type", "at", "0"}, {"map_path", "m", ""}, {"txt_path", "t", ""}, {"gno_path", "g", ""},
        {"pno_path", "p", ""}, {"out_path", "o", ""}, {"_2D_scan", "2d", "1"},
        {"_critical_distance", "cd", "50.000000"}, {"_critical_marker_number", "cm", "3"},
        {"_filter_window", "fw", "10.000000"}, {"_Gibbs_sample_size", "gs", "20000"},
        {"_grouping_criteria", "gc", "0"}, {"_map_epistasis", "me", "1"}, {"_map_function", "mf", "1"},
        {"_map_high_order_epistasis", "mh", "1"}, {"_max_decimal", "md", "4"},
        {"_output_configuration", "oc", "1"}, {"_output_residuals", "or", "0"}, {"_output_for_R", "oR", "0"},
        {"_Permutation_times", "pt", "2000"}, {"_SL_effect", "sle", "0.050000"},
        {"_SL_filter_marker", "slf", "0.050000"}, {"_SL_grouping", "slg", "0.050000"},
        {"_SL_marker", "slm", "0.050000"}, {"_SL_QTL", "slq", "0.050000"}, {"_show_F_value", "sf", "0"},
        {"_show_all_peaks", "sp", "0"}, {"_superior_genotype_prediction", "sgp", "1"},
        {"_test_window", "tw", "10.000000"}, {"_walk_speed", "ws", "1.000000"}};
    // With a mask of 0 the result holds the options in binding order, so one index i names the
    // same option in encoded, cfg::bindings and expected.
    const auto encoded = cfg::encode_all(0);
    // Both sizes are asserted, not just expected, because the loop below indexes the three lists
    // with the same i and would run past the end of a shorter one.
    ASSERT_EQ(encoded.size(), std::size(expected));
    ASSERT_EQ(cfg::bindings.size(), std::size(expected));
    for (std::size_t i = 0; i < encoded.size(); ++i) {
        EXPECT_EQ(encoded[i].key, expected[i].key);
        EXPECT_EQ(encoded[i].value, expected[i].value) << expected[i].key;
        EXPECT_EQ(cfg::bindings[i].sw, expected[i].sw) << expected[i].key;
    }
    // "sf" is bound twice and stays with "src_form".
    EXPECT_EQ(cfg::find("sf")->key, "src_form");
    // Only the four input paths have no default; only the first eleven options have prompts.
    for (std::size_t i = 0; i < cfg::bindings.size(); ++i) {
        // Positions 5 to 8 are map_path, txt_path, gno_path and pno_path.
        EXPECT_EQ(cfg::bindings[i].has_default, i < 5 || i > 8) << expected[i].key;
        // Position 10 is _2D_scan, the last option with a question of its own.
        EXPECT_EQ(cfg::bindings[i].prompt.empty(), i > 10) << expected[i].key;
    }
    // Four-byte long options, named "long" in messages.
    EXPECT_EQ(cfg::find("pt")->size, 4u);
    EXPECT_EQ(cfg::type_name(cfg::find("alg_type")->var_type), "long");
}

// Splits the banner into lines and checks the frame and title exactly, but the four lines below
// the title only for being filled and no wider than the frame of 74 characters.
TEST(Banner, FrameAndTitle) {
    std::vector<std::string> lines;
    std::istringstream in(kBanner);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    // A line feed at the very end adds no line here, since getline yields nothing after it. The
    // count is asserted because the checks below index up to lines[7].
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[0], std::string(74, '*'));
    EXPECT_EQ(lines[1], "                     Verdalix-CL-3.0");
    for (int i = 2; i < 6; ++i) {
        EXPECT_FALSE(lines[i].empty());
        EXPECT_LE(lines[i].size(), 74u);
    }
    EXPECT_EQ(lines[6], "");
    EXPECT_EQ(lines[7], std::string(74, '*'));
}

// The questions exactly as they are printed, spelling and spacing included. They end without a
// line feed, so in the captured output the next question or message follows directly.
const std::string kForm = "Choose source file format (0=Dorvan*  1=QTL Cart OUT  2=MapMarker/QTL):";
const std::string kType = "Choose source file type (0=TXT*  1=GNO+PNO):";
const std::string kAlg = "Select algorithm type (0=Kelm  1=Kels*):";
const std::string kMap = "Select chromosome map source file (*.map):";
const std::string kTxt = "Select geno/pheno type boundle source file(*.txt):";
const std::string kGno = "Select genotype source file (*.gno):";
const std::string kPno = "Select phenotype source file (*.pno):";
const std::string kOut = "Set output report file path(*.pre):";
const std::string kCfg = "Select algorithm configuration file (*.cfg):";

// One dialogue: the lines typed, the result of prompt_settings, and what must be on the screen and
// in the variables afterwards.
struct SettingsCase {
    const char* name;
    std::string input;
    int result;
    std::string questions;  // what follows the banner
    // Holds the addresses of the global path variables, so the test reads them after the dialogue
    // has filled them.
    std::vector<std::pair<const std::string*, std::string>> paths;
    int form, type, alg;
};
// Prints the input as a quoted string, so its line feeds show up as \n in a failure message.
void PrintTo(const SettingsCase& c, std::ostream* os) { *os << ::testing::PrintToString(c.input); }

class PromptSettings : public BoundOptions, public ::testing::WithParamInterface<SettingsCase> {};

// Runs a whole dialogue on typed input and checks the result, the questions in their order and the
// variables they fill.
TEST_P(PromptSettings, AsksInOrder) {
    const auto& c = GetParam();
    Console console(c.input);
    EXPECT_EQ(prompt_settings(), c.result);
    const std::string out = console.output();
    // Asserted first because the next substr starts where the banner ends and would throw if the
    // output were shorter than that.
    ASSERT_EQ(out.substr(0, std::string(kBanner).size()), kBanner);
    EXPECT_EQ(out.substr(std::string(kBanner).size()), c.questions);
    for (const auto& [path, text] : c.paths) EXPECT_EQ(*path, text);
    EXPECT_EQ(srcForm, c.form);
    EXPECT_EQ(srcType, c.type);
    EXPECT_EQ(g_QTLMapping, c.alg);
}

const std::string kNoMap = "Must manually supply config \"map_path\" a value(var: [string]mapPath).\n";
const std::string kNoTxt = "Must manually supply config \"txt_path\" a value(var: [string]txtPath).\n";

// In the first case ten typed lines meet ten questions: three empty lines take 0 for format, type
// and algorithm, the fourth is refused for the map and m.map accepted, two more are refused before
// d.txt, and the last two leave the output and configuration paths empty. In the last case the
// input runs out at the output path, which gives -1, while the answers before it stay in their
// variables.
INSTANTIATE_TEST_SUITE_P(
    Flows, PromptSettings,
    ::testing::Values(
        // Enter everywhere: the marker-interval algorithm asks for the map; input paths must be typed.
        SettingsCase{"enter_everywhere", "\n\n\n\nm.map\n\n\nd.txt\n\n\n", 0,
                     kForm + kType + kAlg + kMap + kNoMap + kMap + kTxt + kNoTxt + kTxt + kNoTxt + kTxt + kOut + kCfg,
                     {{&mapPath, "m.map"}, {&txtPath, "d.txt"}, {&prePath, ""}, {&cfgPath, ""}}, 0, 0, 0},
        // Any source type but 0 asks for the genotype and phenotype files; the SNP algorithm asks no map.
        SettingsCase{"genotype_and_phenotype_files", "1\n5\n1\ng.gno\np.pno\nres\nrun.cfg\n", 0, kForm + kType + kAlg + kGno + kPno + kOut + kCfg,
                     {{&gnoPath, "g.gno"}, {&pnoPath, "p.pno"}, {&prePath, "res"}, {&cfgPath, "run.cfg"},
                      {&mapPath, ""}},
                     1, 5, 1},
        SettingsCase{"input_ends", "0\n0\n1\nd.txt\n", -1,
                     kForm + kType + kAlg + kTxt + kOut +
                         "\nThe input has ended before config \"out_path\" was supplied (var: [string]prePath).\n",
                     {{&txtPath, "d.txt"}}, 0, 0, 1}),
    support::ByName());

// With no input at all the very first question fails, and the result is -1 in both builds.
TEST_F(BoundOptions, PromptSettingsAtTheEndOfTheInput) {
    Console console("");
    EXPECT_EQ(prompt_settings(), -1);
    const std::string ended = "\nThe input has ended before config \"src_form\" was supplied (var: [int]srcForm).\n";
#ifdef KELS_CPU_ONLY
    // The CPU-only build asks for the format once.
    EXPECT_EQ(console.output(), kBanner + kForm + ended);
#else
    // In the other build the format question is put a second time after the first failure, so
    // question and message both appear twice.
    EXPECT_EQ(console.output(), kBanner + kForm + ended + kForm + ended);
#endif
}

// An answer typed at a question counts as an assignment, so src_form stays 2 and out_path stays r
// although the file has other values. The permutation count was not asked for, so the file's 7 is
// taken.
TEST_F(BoundOptions, AnsweredOptionsAreNotTakenFromTheFile) {
    Console console("2\n0\n1\nd.txt\nr\nrun.cfg\n");
    ASSERT_EQ(prompt_settings(), 0);
    cfg::assign(cfg::config_pairs("src_form=1\nout_path=other\n_Permutation_times=7"), cfg::mask_config_file);
    EXPECT_EQ(srcForm, 2);
    EXPECT_EQ(prePath, "r");
    EXPECT_EQ(g_PermuTimes, 7);
}

// One or more configuration lines and the message the range check must give for them.
struct RangeCase {
    const char* entry;    // a configuration line
    std::string message;  // "" when the value is in range
};
void PrintTo(const RangeCase& c, std::ostream* os) { *os << c.entry; }

class OptionRanges : public BoundOptions, public ::testing::WithParamInterface<RangeCase> {};

// Each entry has to decode without a report before its range is checked. Texts such as nan and inf
// pass the decoder as doubles, so it is left to check_option_ranges to refuse them.
TEST_P(OptionRanges, RefusesValuesThatBreakARun) {
    const RangeCase& c = GetParam();
    ASSERT_EQ(cfg::assign(cfg::config_pairs(c.entry), cfg::mask_config_file), 0);
    EXPECT_EQ(error_text([] { check_option_ranges(); }), c.message);
}

INSTANTIATE_TEST_SUITE_P(
    Options, OptionRanges,
    ::testing::Values(
        RangeCase{"_max_decimal=0", ""}, RangeCase{"_max_decimal=15", ""},
        RangeCase{"_max_decimal=10000000", "Config \"_max_decimal\" (-md) must be from 0 to 15, not 10000000."},
        RangeCase{"_max_decimal=-1", "Config \"_max_decimal\" (-md) must be from 0 to 15, not -1."},
        RangeCase{"_max_decimal=2147483647", "Config \"_max_decimal\" (-md) must be from 0 to 15, not 2147483647."},
        RangeCase{"_walk_speed=0.001", ""},
        RangeCase{"_walk_speed=0", "Config \"_walk_speed\" (-ws) must be above 0, not 0."},
        RangeCase{"_walk_speed=nan", "Config \"_walk_speed\" (-ws) must be above 0, not nan."},
        RangeCase{"_filter_window=0", ""}, RangeCase{"_test_window=0", ""},
        RangeCase{"_filter_window=-0.5", "Config \"_filter_window\" (-fw) must be 0 or more, not -0.5."},
        RangeCase{"_test_window=inf", "Config \"_test_window\" (-tw) must be 0 or more, not inf."},
        RangeCase{"_SL_QTL=1e-300", ""}, RangeCase{"_SL_effect=0.999", ""},
        RangeCase{"_SL_QTL=0", "Config \"_SL_QTL\" (-slq) must be above 0 and below 1, not 0."},
        RangeCase{"_SL_marker=1", "Config \"_SL_marker\" (-slm) must be above 0 and below 1, not 1."},
        RangeCase{"_SL_effect=-0.05", "Config \"_SL_effect\" (-sle) must be above 0 and below 1, not -0.05."},
        RangeCase{"_Gibbs_sample_size=0", ""},
        RangeCase{"_Gibbs_sample_size=-1", "Config \"_Gibbs_sample_size\" (-gs) must be 0 or more, not -1."},
        // A negative permutation count means none.
        RangeCase{"_Permutation_times=-5", ""},
        // The choices: input format, input type and algorithm (with the message the run
        // has always given for it), and the grouping options.
        RangeCase{"src_form=2\nsrc_type=1\nalg_type=1\n_grouping_criteria=1\n_map_function=0", ""},
        RangeCase{"src_form=3", "Config \"src_form\" (-sf) must be 0, 1 or 2, not 3."},
        RangeCase{"src_type=2", "Config \"src_type\" (-st) must be 0 or 1, not 2."},
        RangeCase{"alg_type=2", "Invalid algorithm type! You must choose between 0(Kelm) or 1(Kels)."},
        RangeCase{"alg_type=-1\nsrc_form=3", "Invalid algorithm type! You must choose between 0(Kelm) or 1(Kels)."},
        RangeCase{"_grouping_criteria=9", "Config \"_grouping_criteria\" (-gc) must be 0 or 1, not 9."},
        RangeCase{"_map_function=7", "Config \"_map_function\" (-mf) must be 0 or 1, not 7."},
        // The linkage-grouping options, read by nothing, still hold their meaning.
        RangeCase{"_critical_distance=0\n_critical_marker_number=1000000\n_SL_grouping=0.5", ""},
        RangeCase{"_critical_distance=nan", "Config \"_critical_distance\" (-cd) must be 0 or more, not nan."},
        RangeCase{"_critical_marker_number=2147483647",
                  "Config \"_critical_marker_number\" (-cm) must be from 0 to 1000000, not 2147483647."},
        RangeCase{"_SL_filter_marker=nan", "Config \"_SL_filter_marker\" (-slf) must be above 0 and below 1, not nan."},
        RangeCase{"_SL_grouping=5", "Config \"_SL_grouping\" (-slg) must be above 0 and below 1, not 5."}),
    support::CaseNames([](const RangeCase& c) { return support::Spelled(c.entry); }));

}  // namespace
