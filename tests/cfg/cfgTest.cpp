/*
 * Tests the option library from end to end: options taken from the command line, from
 * configuration text and files, and from questions at the console, and written back to a file.
 * Errors come in two kinds, and the tests keep them apart: a reported one is printed and counted
 * and the reading goes on, while a fatal one is thrown as cfg::exception and ends it. Results are
 * read back from the bound global variables, mostly as text through the library's own encoders.
 * The fixtures bind the options afresh for each case, since assignments are remembered in global
 * state.
 */
#include "cfg/cfg.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <vector>

#include "base/Error.h"
#include "cfg/Console.h"
#include "support/CaseName.h"

namespace {

// The current value of an option as the configuration file would hold it.
std::string valueOf(const std::string& key) {
    // Finds the option by its key and lets the encoder for its type write the variable as text, so
    // a single map of strings can hold expected values of different types: 0.01 in a double is
    // compared as 0.010000, a yes as 1.
    const cfg::binding* b = cfg::find(key);
    EXPECT_NE(b, nullptr) << key;
    std::string text;
    cfg::encoders.at(b->var_type)(b->variable, text);
    return text;
}

using Values = std::map<std::string, std::string>;

// Puts a program name in front, as the first argument of a real command line is not an option. The
// vector is a copy but its pointers are not, so the strings behind them must live until the call
// returns.
int parse(std::vector<const char*> args) {
    args.insert(args.begin(), "Kels");
    return cfg::parse_args(static_cast<int>(args.size()), args.data());
}

// Arguments together with the errors they cause and the options they leave behind. Options that
// are not listed under values are not checked.
struct CommandLineCase {
    std::vector<const char*> args;
    int reported;        // errors reported
    std::string output;  // what the library printed
    Values values;
};
// Readable test names: the case's arguments.
void PrintTo(const CommandLineCase& c, std::ostream* os) {
    for (const char* a : c.args) *os << a << ' ';
}

// Binding again for each case gives every case the defaults and no earlier assignments.
class CommandLine : public BoundOptions, public ::testing::WithParamInterface<CommandLineCase> {};

// Covers command lines that are read to the end: parse_args returns the number of errors it
// printed and still assigns the options it recognized.
TEST_P(CommandLine, AssignsOptions) {
    const auto& c = GetParam();
    Console console;
    EXPECT_EQ(parse(c.args), c.reported);
    EXPECT_EQ(console.output(), c.output);
    for (const auto& [key, text] : c.values) EXPECT_EQ(valueOf(key), text) << key;
}

// In -pt 5 -pt -o the last argument begins with a dash and so starts a new key; the second -pt is
// left without a value and turns the 5 back into the default 2000. The last case shows that a
// whole number may be hexadecimal, 0x6 being 6, and that blanks and backslashes in a path are
// kept.
INSTANTIATE_TEST_SUITE_P(
    Grammar, CommandLine,
    ::testing::Values(
        // The last occurrence of a key wins.
        CommandLineCase{{"-pt", "500", "-pt", "800"}, 0, "", {{"_Permutation_times", "800"}}},
        // A yes/no key without value means yes; another key without value takes its default.
        CommandLineCase{{"-wf", "0", "-wf"}, 0, "", {{"wait_on_finish", "1"}}},
        CommandLineCase{{"-pt", "5", "-pt", "-o"}, 0, "", {{"_Permutation_times", "2000"}, {"out_path", ""}}},
        // Unknown keys are reported and skipped; a value without a key has no effect.
        CommandLineCase{{"-foo", "1", "x", "-pt", "10"}, 1, "Unrecognized config \"foo\".\n",
                        {{"_Permutation_times", "10"}}},
        // A value never begins with '-': the negative number becomes an unknown key.
        CommandLineCase{{"-_SL_QTL", "-0.01"}, 1, "Unrecognized config \"0.01\".\n", {{"_SL_QTL", "0.050000"}}},
        // "sf" stays with "src_form"; "_show_F_value" is reached by its key.
        CommandLineCase{{"-sf", "1"}, 0, "", {{"src_form", "1"}, {"_show_F_value", "0"}}},
        CommandLineCase{{"-_show_F_value", "1"}, 0, "", {{"src_form", "0"}, {"_show_F_value", "1"}}},
        CommandLineCase{{"-slq", "0.01", "-md", "0x6", "-c", "D:\\my runs\\a.cfg", "-t", "/data/x.txt"}, 0, "",
                        {{"_SL_QTL", "0.010000"}, {"_max_decimal", "6"}, {"cfg_path", "D:\\my runs\\a.cfg"},
                         {"txt_path", "/data/x.txt"}}}),
    support::PrintedNames());

// Arguments that must end the reading with an exception, and its exact message.
struct FatalCase {
    std::vector<const char*> args;
    std::string message;
    Values values;  // what was assigned before the fatal error, and what was not
};
// Readable test names: the case's arguments.
void PrintTo(const FatalCase& c, std::ostream* os) {
    for (const char* a : c.args) *os << a << ' ';
}

class CommandLineFatal : public BoundOptions, public ::testing::WithParamInterface<FatalCase> {};

// Covers command lines that cannot be read to the end. The values are checked after the exception,
// which shows that arguments before the bad one took effect and those after it did not.
TEST_P(CommandLineFatal, StopsWithTheMessage) {
    const auto& c = GetParam();
    Console console;
    try {
        parse(c.args);
        // Reached only when parse returns normally, so a missing exception fails the test instead
        // of passing unnoticed.
        ADD_FAILURE() << "no error";
    } catch (const cfg::exception& e) {
        EXPECT_EQ(std::string(e.what()), c.message);
    }
    EXPECT_EQ(console.output(), "");  // the caller prints it
    for (const auto& [key, text] : c.values) EXPECT_EQ(valueOf(key), text) << key;
}

// In the first case 20 is assigned, 20x stops the reading, and -slq after it is never reached, so
// _SL_QTL keeps 0.050000. In the third, -m has neither a value nor a default to fall back on,
// which is fatal before -t is looked at. A whole number may not be written as 1e4, nor a yes as
// on.
INSTANTIATE_TEST_SUITE_P(
    Errors, CommandLineFatal,
    ::testing::Values(
        FatalCase{{"-pt", "20", "-pt", "20x", "-slq", "0.01"},
                  "Fail to decode \"20x\" to type [long] config \"_Permutation_times\" (var: g_PermuTimes).",
                  {{"_Permutation_times", "20"}, {"_SL_QTL", "0.050000"}}},
        FatalCase{{"-pt", "1e4"},
                  "Fail to decode \"1e4\" to type [long] config \"_Permutation_times\" (var: g_PermuTimes).",
                  {{"_Permutation_times", "2000"}}},
        FatalCase{{"-m", "-t", "a.txt"}, "Must manually supply config \"map_path\" a [string] value (var: mapPath).",
                  {{"txt_path", ""}}},
        FatalCase{{"-wf", "on"}, "Fail to decode \"on\" to type [bool] config \"wait_on_finish\" (var: finWait).", {}}),
    support::PrintedNames());

// Configuration text that is read after a command line, with the reports and values expected from
// both together.
struct FileCase {
    const char* name;
    std::string text;
    std::vector<const char*> args;  // given on the command line first
    int reported;
    std::string output;
    Values values;
};
void PrintTo(const FileCase& c, std::ostream* os) { *os << ::testing::PrintToString(c.text); }

class ConfigFile : public BoundOptions, public ::testing::WithParamInterface<FileCase> {};

// The command line goes first because an option it has assigned is closed to the file. The text is
// passed in directly; the name run.cfg serves only for the messages.
TEST_P(ConfigFile, FillsOptionsNotGivenBefore) {
    const auto& c = GetParam();
    Console console;
    parse(c.args);
    EXPECT_EQ(cfg::assign(cfg::config_pairs(c.text), cfg::mask_config_file, "run.cfg"), c.reported);
    EXPECT_EQ(console.output(), c.output);
    for (const auto& [key, text] : c.values) EXPECT_EQ(valueOf(key), text) << key;
}

INSTANTIATE_TEST_SUITE_P(
    Layout, ConfigFile,
    ::testing::Values(
        FileCase{"comment_after_value", "_SL_QTL=0.01 # a comment", {}, 0, "", {{"_SL_QTL", "0.010000"}}},
        FileCase{"blank_separator_and_semicolon", "_SL_QTL 0.01;", {}, 0, "", {{"_SL_QTL", "0.010000"}}},
        FileCase{"blanks_around", "  _SL_QTL=0.01   ", {}, 0, "", {{"_SL_QTL", "0.010000"}}},
        FileCase{"comment_and_crlf_lines", "   # only a comment\n\n;\r\n_Permutation_times=7\r\nsrc_form=2\r\n", {}, 0, "",
                 {{"_Permutation_times", "7"}, {"src_form", "2"}}},
        // An empty value (written for an empty path) is skipped.
        FileCase{"empty_value_skipped", "out_path=\nout_path\n", {"-o", "r.pre"}, 0, "", {{"out_path", "r.pre"}}},
        FileCase{"paths_with_blanks_and_hash", "txt_path=D:\\my data\\x.txt\nmap_path=D:\\a#b.map", {}, 0, "",
                 {{"txt_path", "D:\\my data\\x.txt"}, {"map_path", "D:\\a"}}},
        // The first assignment wins, the command line's included; switches work as keys.
        FileCase{"first_assignment_wins", "_Permutation_times=5\n_Permutation_times=6\npt=4\nslq=0.2", {"-slq", "0.01"}, 3,
                 "Config \"_Permutation_times\" has been assigned. (file \"run.cfg\", line 2)\n"
                 "Config \"_Permutation_times\" has been assigned. (file \"run.cfg\", line 3)\n"
                 "Config \"_SL_QTL\" has been assigned. (file \"run.cfg\", line 4)\n",
                 {{"_Permutation_times", "5"}, {"_SL_QTL", "0.010000"}}},
        FileCase{"unknown_key_reported", "foo=1\nx\nz#\n_Permutation_times=3", {}, 1,
                 "Unrecognized config \"foo\". (file \"run.cfg\", line 1)\n",
                 {{"_Permutation_times", "3"}}},
        // The options read by nothing are still decoded with their types.
        FileCase{"unread_options_decoded", "_critical_distance=12.5\n_grouping_criteria=1", {}, 0, "",
                 {{"_critical_distance", "12.500000"}, {"_grouping_criteria", "1"}}}),
    support::ByName());

// Lines of a configuration file: blanks around "=" and a byte-order mark are taken; an
// entry that is refused names the file and its line (counted by line feeds), and quotes
// its key or value cut to 60 characters.
struct SyntaxCase {
    const char* name;
    std::string text;
    std::string printed;  // the reported errors
    std::string fatal;    // the error that stops the reading, if any
    Values values;
};
void PrintTo(const SyntaxCase& c, std::ostream* os) { *os << ::testing::PrintToString(c.text); }

class ConfigSyntax : public BoundOptions, public ::testing::WithParamInterface<SyntaxCase> {};

// Reported errors are read from the console and a fatal one from the exception, so a case also
// shows which of the two kinds its line causes. The variable fatal stays empty when nothing is
// thrown.
TEST_P(ConfigSyntax, TakesTheEntryOrNamesItsLine) {
    const auto& c = GetParam();
    Console console;
    std::string fatal;
    try {
        cfg::assign(cfg::config_pairs(c.text), cfg::mask_config_file, "d/run.cfg");
    } catch (const cfg::exception& e) {
        fatal = e.what();
        // The exception carries the file name by itself as well, exactly as it was given to
        // assign.
        EXPECT_EQ(e.file(), "d/run.cfg");
    }
    EXPECT_EQ(fatal, c.fatal);
    EXPECT_EQ(console.output(), c.printed);
    for (const auto& [key, text] : c.values) EXPECT_EQ(valueOf(key), text) << key;
}

// Far longer than the 60 characters that messages quote, so a key or value shown whole would be
// noticed at once.
const std::string kLong(5000, 'k');

INSTANTIATE_TEST_SUITE_P(
    Lines, ConfigSyntax,
    ::testing::Values(
        SyntaxCase{"blanks_around_the_sign", "_SL_QTL = 0.01\n_SL_marker =0.2\n_SL_effect= 0.3\n\tpt\t=\t7", "", "",
                   {{"_SL_QTL", "0.010000"}, {"_SL_marker", "0.200000"}, {"_SL_effect", "0.300000"},
                    {"_Permutation_times", "7"}}},
        SyntaxCase{"byte_order_mark", "\xEF\xBB\xBF_Permutation_times=7\nsrc_form=2", "", "",
                   {{"_Permutation_times", "7"}, {"src_form", "2"}}},
        // Only the first line may begin with the mark: elsewhere it is part of the key.
        SyntaxCase{"byte_order_mark_later", "pt=7\n\xEF\xBB\xBFsrc_form=2",
                   "Unrecognized config \"\xEF\xBB\xBFsrc_form\". (file \"d/run.cfg\", line 2)\n", "",
                   {{"_Permutation_times", "7"}, {"src_form", "0"}}},
        SyntaxCase{"value_that_does_not_decode", "_Permutation_times=9\r\n\r\n_SL_QTL=abc\n_SL_marker=0.2", "",
                   "Fail to decode \"abc\" to type [double] config \"_SL_QTL\" (var: g_SL_QTL). (file \"d/run.cfg\", "
                   "line 3)",
                   {{"_Permutation_times", "9"}, {"_SL_marker", "0.050000"}}},
        SyntaxCase{"a_second_sign", "# two signs\n_SL_QTL = = 0.01", "",
                   "Fail to decode \"= 0.01\" to type [double] config \"_SL_QTL\" (var: g_SL_QTL). (file \"d/run.cfg\", "
                   "line 2)",
                   {}},
        // A zero byte ends an entry but not a line of the file.
        SyntaxCase{"zero_byte", std::string("pt=3\0foo=1\nbar=2", 16),
                   "Unrecognized config \"foo\". (file \"d/run.cfg\", line 1)\n"
                   "Unrecognized config \"bar\". (file \"d/run.cfg\", line 2)\n",
                   "", {{"_Permutation_times", "3"}}},
        SyntaxCase{"long_key", "pt=4\n" + kLong + "=1",
                   "Unrecognized config \"" + kLong.substr(0, 60) + "...\". (file \"d/run.cfg\", line 2)\n", "",
                   {{"_Permutation_times", "4"}}},
        SyntaxCase{"long_value", "\n\n_Permutation_times=" + kLong, "",
                   "Fail to decode \"" + kLong.substr(0, 60) +
                       "...\" to type [long] config \"_Permutation_times\" (var: g_PermuTimes). (file \"d/run.cfg\", "
                       "line 3)",
                   {}}),
    support::ByName());

// The cut applies on the command line too, where the message has no file or line to name. The
// unknown key is skipped together with its value, and -pt after it is still assigned.
TEST_F(BoundOptions, LongSwitchOnTheCommandLineIsShownCut) {
    Console console;
    // Kept in a named variable because parse is handed only a pointer to its characters.
    const std::string key = "-" + kLong;
    EXPECT_EQ(parse({key.c_str(), "1", "-pt", "5"}), 1);
    EXPECT_EQ(console.output(), "Unrecognized config \"" + kLong.substr(0, 60) + "...\".\n");
    EXPECT_EQ(valueOf("_Permutation_times"), "5");
}

// Adds a temporary folder to the bound options for the tests that go through real files.
class ConfigFiles : public BoundOptions {
protected:
    void SetUp() override {
        // The base class binds the options; without this call the tests would find an empty table.
        BoundOptions::SetUp();
        // The test's name is part of the path, so tests running at the same time do not write into
        // each other's files.
        dir = std::filesystem::temp_directory_path() /
              ("kels-cfg-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir);
    }
    void TearDown() override {
        std::filesystem::remove_all(dir);
        BoundOptions::TearDown();
    }
    std::string read(const std::filesystem::path& p) {
        // Opened as binary so that the bytes are compared as they are on disk, line ends included.
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    std::filesystem::path dir;
};

// Fixes the written form: the description as lines beginning with #, then key=value, then an empty
// line before the next option. The start and the end are compared at their exact places, the
// entries between them only looked for.
TEST_F(ConfigFiles, WrittenLayout) {
    cfgPath = "D:\\work\\run.cfg";
    const auto file = dir / "run.cfg";
    Console console;
    EXPECT_EQ(cfg::save_file(file.string()), 0);
    const std::string text = read(file);
    const std::string head =
              "#Path to a file that contains algorithm configurations\n"
              "cfg_path=D:\\work\\run.cfg\n"
              "\n"
              "#Wait for user intervention on algorithm completion\n"
              "#instead of auto-terminating the process.\n"
              "wait_on_finish=1\n"
              "\n";
    EXPECT_EQ(text.substr(0, head.size()), head);
    EXPECT_NE(text.find("\n\n#Path to genotype  source file.\ngno_path=\n\n"), std::string::npos);
    EXPECT_NE(text.find("\n\n#Type of source file(s). \n#0 for solo txt file(default)\n"
                        "#1 for a pair of genotype and phenotype file\nsrc_type=0\n\n"),
              std::string::npos);
    EXPECT_NE(text.find("\n\n#Markers falling into adjacent windows(positive and nagtive) of the testing interval\n"
                        "# will not be selected as cofactor. (Unit=cM)\n_test_window=10.000000\n\n"),
              std::string::npos);
    // No line feed after the last entry.
    const std::string last = "#The space between two adjacent test point in genome scan. (Unit cM).\n_walk_speed=1.000000";
    EXPECT_EQ(text.substr(text.size() - last.size()), last);
    EXPECT_EQ(console.output(), "");
}

// Saves changed values, returns to the defaults and loads the file, so what is found afterwards
// can only have come from it. A second save must then give the same bytes.
TEST_F(ConfigFiles, WrittenValuesReadBackUnchanged) {
    const auto file = dir / "run.cfg";
    cfgPath = file.string();
    // Six decimals would not do for these two: 4e-7 would be written as 0.000000, and a third
    // would come back as 0.333333. The exact comparisons below need the file to hold enough
    // digits.
    g_SL_QTL = 4e-7;
    g_SL_effect = 1.0 / 3;
    g_PermuTimes = 0;
    finWait = false;
    txtPath = "/data/my data/x.txt";
    srcForm = 2;
    Console console;
    cfg::save_file(cfgPath);
    const std::string written = read(file);
    // Unbinding gives the variables their defaults back, and binding again starts a new table for
    // the load to fill.
    cfg::unbind_all();
    bind_options();
    EXPECT_EQ(cfg::load_file(file.string()), 0);
    EXPECT_EQ(g_SL_QTL, 4e-7);
    EXPECT_EQ(g_SL_effect, 1.0 / 3);
    EXPECT_EQ(g_PermuTimes, 0);
    EXPECT_FALSE(finWait);
    EXPECT_EQ(txtPath, "/data/my data/x.txt");
    EXPECT_EQ(srcForm, 2);
    EXPECT_EQ(cfgPath, file.string());
    cfg::save_file(cfgPath);
    EXPECT_EQ(read(file), written);
    EXPECT_EQ(console.output(), "");
}

// The text replaces an old file's: longer and shorter old files end as a new one would.
TEST_F(ConfigFiles, WrittenOverAnOldFile) {
    const auto fresh = dir / "fresh.cfg";
    Console console;
    cfg::save_file(fresh.string());
    const std::string written = read(fresh);
    // The longer old file would show a tail left behind after the new text, and the short one that
    // the file grows as needed.
    for (const std::string& old : {std::string(written.size() * 3, 'x'), std::string("x=1\n")}) {
        const auto file = dir / "old.cfg";
        std::ofstream(file, std::ios::binary) << old;
        EXPECT_EQ(cfg::save_file(file.string()), 0);
        EXPECT_EQ(read(file), written);
    }
    EXPECT_EQ(console.output(), "");
}

// Failing to open and failing to write are treated differently. Loading a file that cannot be
// opened gives -1 and saving to one prints a message and gives 0, but a write that fails is
// thrown.
TEST_F(ConfigFiles, FilesThatCannotBeOpened) {
    // The folder none is not created, so opening fails for writing as well as for reading.
    const auto missing = (dir / "none" / "run.cfg").string();
    Console console;
    EXPECT_EQ(cfg::load_file(missing), -1);
    EXPECT_EQ(cfg::save_file(missing), 0);
    // The first message ends without a line feed, so the second follows it on the same line.
    EXPECT_EQ(console.output(), "Can not open config file \"" + missing + "\"." + "Cannot open/create file \"" +
                                    missing + "\" to write configuration. No such file or directory.\n");
    // A file that is made but cannot be written stops the run.
    try {
        // This Linux device can be opened, but writing to it fails as on a full disk.
        cfg::save_file("/dev/full");
        ADD_FAILURE() << "written to a full device";
    } catch (const kels::Error& e) {
        EXPECT_STREQ(e.what(), "Can not write configuration file \"/dev/full\". No space left on device.");
    }
}

// Three entries share one line of text, separated by a zero byte and a byte 0xFF, and each of them
// must be read as a line of its own.
TEST_F(ConfigFiles, LineEndsAtZeroOrFFByte) {
    const auto file = dir / "odd.cfg";
    const char content[] = "_Permutation_times=3\0_SL_QTL=0.2\xFF" "src_form=1";
    // The explicit length keeps the zero byte inside the text and leaves out only the one that
    // ends the literal.
    std::ofstream(file, std::ios::binary) << std::string(content, sizeof content - 1);
    Console console;
    EXPECT_EQ(cfg::load_file(file.string()), 0);
    EXPECT_EQ(g_PermuTimes, 3);
    EXPECT_EQ(g_SL_QTL, 0.2);
    EXPECT_EQ(srcForm, 1);
}

// One question: the variable asked for, the lines typed, and the result, screen text and values
// expected.
struct PromptCase {
    const char* name;
    const void* variable;
    std::string input;
    int result;
    std::string output;
    Values values;
};
void PrintTo(const PromptCase& c, std::ostream* os) { *os << c.name << ' ' << ::testing::PrintToString(c.input); }

class Prompt : public BoundOptions, public ::testing::WithParamInterface<PromptCase> {};

// Checks that prompt repeats its question until an answer is accepted and gives -1 when none can
// be had.
TEST_P(Prompt, AsksUntilAnswered) {
    const auto& c = GetParam();
    Console console(c.input);
    EXPECT_EQ(cfg::prompt(c.variable), c.result);
    EXPECT_EQ(console.output(), c.output);
    for (const auto& [key, text] : c.values) EXPECT_EQ(valueOf(key), text) << key;
    // Only an accepted answer marks the variable as assigned. After a failure it stays open, so a
    // configuration file can still fill it.
    EXPECT_EQ(cfg::assigned.count(c.variable), c.result == 0 ? 1u : 0u);
}

const std::string kFormQuestion = "Choose source file format (0=Dorvan*  1=QTL Cart OUT  2=MapMarker/QTL):";
const std::string kTxtQuestion = "Select geno/pheno type boundle source file(*.txt):";

// A refused answer prints a message and the same question again: abc is no number, an empty line
// no input path, and maybe neither yes nor no. The output path has an empty default, so there an
// empty line is an answer. The carriage return after D:\x.txt does not become part of the path.
// The last three cases fail without a question, and the unbound one simply uses the address of a
// string that no option is tied to.
INSTANTIATE_TEST_SUITE_P(
    Answers, Prompt,
    ::testing::Values(
        PromptCase{"undecodable_number_asked_again", &srcForm, "abc\n2\n", 0,
                   kFormQuestion + "Cannot decode \"abc\" to config \"src_form\"(var: [int]srcForm).\n" + kFormQuestion,
                   {{"src_form", "2"}}},
        PromptCase{"empty_path_asked_again", &txtPath, "\nD:\\x.txt\r\n", 0,
                   kTxtQuestion + "Must manually supply config \"txt_path\" a value(var: [string]txtPath).\n" +
                       kTxtQuestion,
                   {{"txt_path", "D:\\x.txt"}}},
        PromptCase{"empty_output_path_accepted", &prePath, "\n", 0, "Set output report file path(*.pre):", {{"out_path", ""}}},
        PromptCase{"undecodable_yes_no_asked_again", &finWait, "maybe\nn\n", 0,
                   "Wait on finish? (Y/N)Cannot decode \"maybe\" to config \"wait_on_finish\"(var: [bool]finWait).\n"
                   "Wait on finish? (Y/N)",
                   {{"wait_on_finish", "0"}}},
        // The end of the input fails instead of asking forever.
        PromptCase{"input_ends", &txtPath, "\n", -1,
                   kTxtQuestion + "Must manually supply config \"txt_path\" a value(var: [string]txtPath).\n" +
                       kTxtQuestion + "\nThe input has ended before config \"txt_path\" was supplied (var: [string]txtPath).\n",
                   {{"txt_path", ""}}},
        PromptCase{"option_without_question", &g_PermuTimes, "5\n", -1,
                   "No prompt message available for config \"_Permutation_times\"(var: [long]g_PermuTimes.\n",
                   {{"_Permutation_times", "2000"}}},
        PromptCase{"null_variable", nullptr, "", -1, "Cannot prompt for null variable.\n", {}},
        PromptCase{"unbound_variable", &kFormQuestion, "", -1, "The variable to prompt for is not binded with a config.\n", {}}),
    support::ByName());

// This option has no question text and fails in the cases above; with ask_again the question is
// made from its key instead.
TEST_F(BoundOptions, PromptWithoutTextAsksForTheKey) {
    Console console("5\n");
    EXPECT_EQ(cfg::prompt(&g_PermuTimes, cfg::ask_again), 0);
    EXPECT_EQ(console.output(), "Set _Permutation_times=");
    EXPECT_EQ(g_PermuTimes, 5);
}

}  // namespace

namespace {

// Takes the codecs of one type away for the lifetime of the object.
class WithoutCodecs {
public:
    // The codecs are copied before they are erased, as the destructor needs them; at throws if the
    // type has none to take away.
    explicit WithoutCodecs(cfg::type t)
        : _t(t), _decoder(cfg::decoders.at(t)), _encoder(cfg::encoders.at(t)) {
        cfg::decoders.erase(t);
        cfg::encoders.erase(t);
    }
    ~WithoutCodecs() {
        // The codec tables are shared by the whole program, so leaving the type out would break
        // the tests that run later.
        cfg::decoders[_t] = _decoder;
        cfg::encoders[_t] = _encoder;
    }

private:
    cfg::type _t;
    cfg::decoder _decoder;
    cfg::encoder _encoder;
};

// Checks how each way in and out of the library behaves when a type cannot be converted: the
// command line and the writer throw, a question gives -1, and encoding with a mask of 0 leaves the
// options out and reports them.
TEST_F(BoundOptions, TypeWithoutCodecs) {
    // Has a name so that it lives to the end of the test; a temporary would put the codecs back at
    // once.
    const WithoutCodecs none(cfg::type::float64);
    Console console;
    try {
        parse({"-slq", "0.01"});
        ADD_FAILURE() << "no error";
    } catch (const cfg::exception& e) {
        EXPECT_STREQ(e.what(), "Type [double] decoder not supplied, cannot decode config \"_SL_QTL\" (var: g_SL_QTL).");
    }
    // Fails before asking, since no answer could be decoded, and its message is the first text on
    // the console because the exception above printed nothing.
    EXPECT_EQ(cfg::prompt(&g_SL_QTL, cfg::ask_again), -1);
    // Without 8 in the mask the options of the other types are still encoded (nine are doubles).
    EXPECT_EQ(cfg::encode_all(0).size(), 25u);
    // With the writer's mask the first double already stops the encoding, after one more report.
    EXPECT_THROW(cfg::encode_all(cfg::mask_config_writer), cfg::exception);
    const std::string prompted = "Cannot decode config \"_SL_QTL\", decoder is missing (var: [double]g_SL_QTL).\n";
    const std::string encoded = "Encoder for type [double] is not supported, cannot encode switch \"_critical_distance\".\n";
    const std::string out = console.output();
    EXPECT_EQ(out.substr(0, prompted.size() + encoded.size()), prompted + encoded);
    std::size_t reports = 0;
    // Each search starts one character after the last match, so the same report is not counted
    // twice.
    for (auto at = out.find("Encoder for type"); at != std::string::npos; at = out.find("Encoder for type", at + 1))
        ++reports;
    EXPECT_EQ(reports, 10u);  // each double once, then the first again before the writer stops
}

}  // namespace
