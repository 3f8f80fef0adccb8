/*
 * Checks the text report of superior lines and hybrids, and the step that picks one trait's
 * prediction out of tables covering all traits. The report has a block of values, one column for
 * the general prediction and one per environment, then a block of genotype codes with one row per
 * locus. Hybrid rows and columns appear only when requested. The source test covers the reading
 * side, where a missing trait or environment yields 0 or an empty code list instead of an error.
 */
#include "predict/SuperiorTables.h"

#include "predict/GenotypeLabels.h"

#include <gtest/gtest.h>

namespace {
// Pads but never cuts, so expected text follows the same rule as the report for labels longer than
// their cell.
std::string cell(const std::string& s, std::size_t w) { return s.size() >= w ? s : s + std::string(w - s.size(), ' '); }
}  // namespace

TEST(FormatSuperior, OneEnvironmentLines) {
    SuperiorTables t;
    t.locus_labels = {"1-2", "X-10"};
    t.general.gv_QQ = 1.5;
    t.general.gv_qq = -1.5;
    t.general.SL_plus = 2.25;
    t.general.SL_minus = -2.25;
    t.general.SL_plus_code = {kQQ, kqq};
    t.general.SL_minus_code = {kqq, kQQ};
    const std::string expect =
        "_genotype_value\n"
        "Entry               G              \n"
        "QQ                  1.50           \n"
        "qq                  -1.50          \n"
        "SuperiorLine(+)     2.25           \n"
        "SuperiorLine(-)     -2.25          \n"
        "\n"
        "_superior_genotype\n"
        "QTL       GSL(+)    GSL(-)    \n"
        "1-2       QQ        qq        \n"
        "X-10      qq        QQ        \n";
    // The second argument is the number of decimals: 2 turns 1.5 into 1.50.
    EXPECT_EQ(FormatSuperior(t, 2), expect);
}

TEST(FormatSuperior, EnvironmentsAndHybridsAddColumnsInOrder) {
    SuperiorTables t;
    t.row_QQ = "P1";
    t.row_qq = "P2";
    t.hybrids = true;
    t.locus_labels = {"chromosome12-3"};  // longer than its cell: written whole
    // Values in order: QQ, qq, line plus and minus with their codes, then F1, hybrid plus and
    // minus with their codes.
    t.general = {1, -1, 1, -1, {kQQ}, {kqq}, 0.5, 2, -2, {kQq}, {kqq}};
    t.env = {{2, -2, 2, -2, {kQQ}, {kqq}, 1, 3, -3, {kQQ}, {kQq}},
             {3, -3, 3, -3, {kqq}, {kQQ}, 1.5, 4, -4, {kQq}, {kQq}}};
    // Environment columns show the stored values as they are: 2.0 under G+GE1 is env[0].gv_QQ,
    // with the general 1 not added. Headings count environments from 1.
    auto row = [](const char* name, const char* g, const char* e1, const char* e2) {
        return cell(name, 20) + cell(g, 15) + cell(e1, 15) + cell(e2, 15) + "\n";
    };
    std::string expect = "_genotype_value\n" + row("Entry", "G", "G+GE1", "G+GE2") +
                         row("P1", "1.0", "2.0", "3.0") + row("P2", "-1.0", "-2.0", "-3.0") +
                         row("SuperiorLine(+)", "1.0", "2.0", "3.0") +
                         row("SuperiorLine(-)", "-1.0", "-2.0", "-3.0") + row("F1", "0.5", "1.0", "1.5") +
                         row("SuperiorHybrid(+)", "2.0", "3.0", "4.0") +
                         row("SuperiorHybrid(-)", "-2.0", "-3.0", "-4.0") + "\n_superior_genotype\n";
    // Code columns are grouped by kind first and environment second, so SL(+)1 and SL(+)2 stand
    // together although each environment keeps all its codes in one struct.
    for (const char* h : {"QTL", "GSL(+)", "GSL(-)", "SL(+)1", "SL(+)2", "SL(-)1", "SL(-)2", "GSH(+)",
                          "GSH(-)", "SH(+)1", "SH(+)2", "SH(-)1", "SH(-)2"})
        expect += cell(h, 10);
    // The label has 14 characters in a cell of 10, so the first code follows it with no blank
    // between.
    expect += "\nchromosome12-3";
    for (const char* c : {"QQ", "qq", "QQ", "qq", "qq", "QQ", "Qq", "qq", "QQ", "Qq", "Qq", "Qq"})
        expect += cell(c, 10);
    expect += "\n";
    EXPECT_EQ(FormatSuperior(t, 1), expect);
}

// An engine's tables read into one trait's prediction: the general values or one
// environment's, the hybrid fields only with hybrids, defaults where a table lacks the
// trait or the environment.
TEST(SuperiorSource, TraitAndEnvironmentEntries) {
    const dvec QQ{1, 2}, qq{-1, -2}, none;
    // Environment tables are indexed by environment, then trait: QQ_env[0][1] is 20, and the
    // second row has no entry for trait 1.
    const dmat QQ_env{{10, 20}, {30}}, qq_env{{-10, -20}, {-30}}, none_env;
    const std::vector<ivec> codes{{0}, {1, 0}}, no_codes;
    const std::vector<std::vector<ivec>> codes_env{{{1}, {0, 0}}}, no_codes_env;
    // Each pair holds the general table and the environment table of one field, in the field order
    // of SuperiorPrediction.
    const SuperiorSource s{{QQ, QQ_env},   {qq, qq_env},     {QQ, QQ_env}, {qq, qq_env},
                           {codes, codes_env}, {codes, codes_env}, {QQ, QQ_env}, {none, none_env},
                           {none, none_env}, {codes, codes_env}, {no_codes, no_codes_env}};
    // Environment -1 selects the general tables; trait 1 is the second entry.
    const SuperiorPrediction general = s.Of(1, -1, true);
    EXPECT_EQ(general.gv_QQ, 2);
    EXPECT_EQ(general.gv_qq, -2);
    EXPECT_EQ(general.SL_plus_code, (ivec{1, 0}));
    EXPECT_EQ(general.gv_F1, 2);
    EXPECT_EQ(general.SH_plus, 0);  // an empty table
    EXPECT_EQ(general.SH_plus_code, (ivec{1, 0}));
    EXPECT_TRUE(general.SH_minus_code.empty());
    const SuperiorPrediction env = s.Of(1, 0, false);
    EXPECT_EQ(env.gv_QQ, 20);
    EXPECT_EQ(env.SL_minus_code, (ivec{0, 0}));
    // The F1 table does hold 20 for this trait and environment, so the 0 comes from the hybrid
    // flag and not from a missing entry.
    EXPECT_EQ(env.gv_F1, 0);  // no hybrids asked for
    EXPECT_TRUE(env.SH_plus_code.empty());
    const SuperiorPrediction short_env = s.Of(1, 1, false);
    EXPECT_EQ(short_env.gv_QQ, 0);  // environment 1 has no entry for trait 1
    EXPECT_TRUE(short_env.SL_plus_code.empty());  // nor a code table at all
}
