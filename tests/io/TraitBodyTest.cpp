/*
 * Feeds small trait bodies to read_trait_body and checks the parsed columns or the exact text of
 * the error. A body is a header of column names, then data lines, then the end keyword; semicolons
 * and not line ends close the header and each data line. The reader learns from a TraitBodyLayout
 * which columns to expect, so each test has to keep its layout and its text in step. Error tests
 * run the reader inside error_text and compare the whole message, including file, line and token.
 */
#include "io/TraitBody.h"

#include <gtest/gtest.h>

#include <sstream>

#include "support/CaseName.h"
#include "support/ErrorText.h"

namespace {

// The file kind and path set here come back word for word in the expected messages, so changing
// them means changing those messages too.
TraitBodyLayout layout(int traits, int cofs, bool env, bool rep, int obs) {
    TraitBodyLayout l;
    l.trait_num = traits;
    l.cof_num = cofs;
    l.has_env = env;
    l.has_rep = rep;
    l.obs_num = obs;
    l.file_kind = "data file";
    l.path = "x.dat";
    return l;
}

}  // namespace

TEST(TraitBody, ColumnsInOrder) {
    // The columns run cofactors, environment, replication, individual, traits: 1 + 1 + 1 + 1 + 2 =
    // 6 on each line here. Only the last two header names are kept as trait names.
    std::istringstream in("c env rep ind y z;\n1.5 e1 r1 i1 3 .;\n. e2 r2 i2 -1e2 4.5; *TraitEnd*;");
    const auto body = read_trait_body(in, layout(2, 1, true, true, 2));
    EXPECT_EQ(body.trait_names, (std::vector<std::string>{"y", "z"}));
    // This check stops the test on a wrong count, because the lines below index both entries.
    ASSERT_EQ(body.lines.size(), 2u);
    EXPECT_EQ(body.lines[0].cofactors, std::vector<std::string>{"1.5"});
    // A dot is accepted in a cofactor column as well as in a trait column, and is stored as it
    // stands.
    EXPECT_EQ(body.lines[1].cofactors, std::vector<std::string>{"."});
    EXPECT_EQ(body.lines[0].env, "e1");
    EXPECT_EQ(body.lines[1].rep, "r2");
    EXPECT_EQ(body.lines[1].ind, "i2");
    // Values stay as text after they have been checked, so "-1e2" is not turned into -100.
    EXPECT_EQ(body.lines[1].values, (std::vector<std::string>{"-1e2", "4.5"}));
}

TEST(TraitBody, FirstTokenIsUpperCased) {
    // There is no cofactor here, so the environment is the first token of its line and comes back
    // as "E1". In the test above a cofactor stands first and the environment keeps its lower case.
    std::istringstream in("env ind y;\ne1 i1 3;\ne2 i2 4;*TraitEnd*;");
    const auto body = read_trait_body(in, layout(1, 0, true, false, 2));
    EXPECT_EQ(body.lines[0].env, "E1");
}

// The message doubles as the printed form of the case, since each message is distinct.
struct TraitErrorCase {
    std::string body;
    std::string message;
    friend void PrintTo(const TraitErrorCase& c, std::ostream* os) { *os << c.message; }
};
class TraitBodyErrors : public ::testing::TestWithParam<TraitErrorCase> {};
TEST_P(TraitBodyErrors, ThrowsTheMessage) {
    std::istringstream in(GetParam().body);
    // environment column, one trait, two lines
    EXPECT_EQ(error_text([&] { read_trait_body(in, layout(1, 0, true, false, 2)); }), GetParam().message);
}
// Shared end of the two messages about surplus tokens, one for names and one for values. Each case
// puts its own first point in front and the location behind.
const std::string kPleaseCheck =
    " in data file?\n 2. Please omit the environmental column data if your data is collected from one environment.\n"
    " 3. Please omit the replicational column data if your data is collected without replication.\n 4. Have you "
    "terminated each trait data line with a \";\"? ";
INSTANTIATE_TEST_SUITE_P(
    Messages, TraitBodyErrors,
    ::testing::Values(
        TraitErrorCase{"ind y; e1 i1 1; e1 i2 2; *TraitEnd*;", "1 trait name(s) absent in the data file! (file \"x.dat\", line 1)"},
        TraitErrorCase{"env ind y z; e1 i1 1; *TraitEnd*;",
                       "Please check the data file: 1. Whether too many trait names are specified" + kPleaseCheck +
                           " (file \"x.dat\", line 1, token \"z\")"},
        TraitErrorCase{"e i y; e1 i1 1; e1 i2 2; e1 i3 3; *TraitEnd*;",
                       "Too many trait data lines specified in data file! (file \"x.dat\", line 1, token \"e1\")"},
        TraitErrorCase{"e i y; e1 i1 1; i2 2; *TraitEnd*;", "1 trait data absent in line 2 in data file! (file \"x.dat\", line 1)"},
        TraitErrorCase{"e i y; e1 i1 1 2; *TraitEnd*;",
                       "Please check the data file: 1. Whether too many trait data specified in line 1" +
                           kPleaseCheck + " (file \"x.dat\", line 1, token \"2\")"},
        TraitErrorCase{"e i y; e1 i1 1; e1 i2 2;", "Can not find the key word \"*TraitEnd*\" in data file! (file \"x.dat\")"},
        TraitErrorCase{"e i y; e1 i1 1; *TraitEnd*;", "1 trait data line(s) absent in data file! (file \"x.dat\", line 1)"},
        TraitErrorCase{"e i y; e1 i1 1; e1 i2 NA; *TraitEnd*;",
                       "Invalid value \"NA\" of trait \"y\" in line 2 of the data file \"x.dat\"! (file \"x.dat\", line 1, token "
                       "\"NA\")"},
        TraitErrorCase{"e i y; e1 i1 n/a; *TraitEnd*;",
                       "Invalid value \"n/a\" of trait \"y\" in line 1 of the data file \"x.dat\"! (file \"x.dat\", line 1, "
                       "token \"n/a\")"},
        // Values whose squares would overflow, and NaN and infinities, are refused; lines count in the file.
        TraitErrorCase{"e i y;\ne1 i1 1;\n\ne1 i2\n1e200; *TraitEnd*;",
                       "Invalid value \"1e200\" of trait \"y\" in line 2 of the data file \"x.dat\"! A value may be at most "
                       "1e150 in magnitude. (file \"x.dat\", line 5, token \"1e200\")"},
        TraitErrorCase{"e i y;\ne1 i1 NaN;\ne1 i2 INF; *TraitEnd*;",
                       "Invalid value \"NaN\" of trait \"y\" in line 1 of the data file \"x.dat\"! (file \"x.dat\", line 2, "
                       "token \"NaN\")"}),
    support::ByMessage());

TEST(TraitBodyErrors, CofactorMustBeANumber) {
    std::istringstream in("c i y; yes i1 1; *TraitEnd*;");
    // One cofactor and no environment make the columns c, i, y, so "yes" is read as the cofactor.
    auto l = layout(1, 1, false, false, 1);
    // Other names than the defaults of the helper show that the message takes both from the
    // layout. It also quotes "yes" as written, although it is the first token of its line.
    l.file_kind = "phenotype file";
    l.path = "p.pno";
    EXPECT_EQ(error_text([&] { read_trait_body(in, l); }),
              "Invalid cofactor value \"yes\" in line 1 of the phenotype file \"p.pno\"! (file \"p.pno\", line 1, token "
              "\"yes\")");
}
