#include "predict/SuperiorTables.h"

#include "predict/GenotypeLabels.h"

#include <gtest/gtest.h>

namespace {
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
    EXPECT_EQ(FormatSuperior(t, 2), expect);
}

TEST(FormatSuperior, EnvironmentsAndHybridsAddColumnsInOrder) {
    SuperiorTables t;
    t.row_QQ = "P1";
    t.row_qq = "P2";
    t.hybrids = true;
    t.locus_labels = {"chromosome12-3"};  // longer than its cell: written whole
    t.general = {1, -1, 1, -1, {kQQ}, {kqq}, 0.5, 2, -2, {kQq}, {kqq}};
    t.env = {{2, -2, 2, -2, {kQQ}, {kqq}, 1, 3, -3, {kQQ}, {kQq}},
             {3, -3, 3, -3, {kqq}, {kQQ}, 1.5, 4, -4, {kQq}, {kQq}}};
    auto row = [](const char* name, const char* g, const char* e1, const char* e2) {
        return cell(name, 20) + cell(g, 15) + cell(e1, 15) + cell(e2, 15) + "\n";
    };
    std::string expect = "_genotype_value\n" + row("Entry", "G", "G+GE1", "G+GE2") +
                         row("P1", "1.0", "2.0", "3.0") + row("P2", "-1.0", "-2.0", "-3.0") +
                         row("SuperiorLine(+)", "1.0", "2.0", "3.0") +
                         row("SuperiorLine(-)", "-1.0", "-2.0", "-3.0") + row("F1", "0.5", "1.0", "1.5") +
                         row("SuperiorHybrid(+)", "2.0", "3.0", "4.0") +
                         row("SuperiorHybrid(-)", "-2.0", "-3.0", "-4.0") + "\n_superior_genotype\n";
    for (const char* h : {"QTL", "GSL(+)", "GSL(-)", "SL(+)1", "SL(+)2", "SL(-)1", "SL(-)2", "GSH(+)",
                          "GSH(-)", "SH(+)1", "SH(+)2", "SH(-)1", "SH(-)2"})
        expect += cell(h, 10);
    expect += "\nchromosome12-3";
    for (const char* c : {"QQ", "qq", "QQ", "qq", "qq", "QQ", "Qq", "qq", "QQ", "Qq", "Qq", "Qq"})
        expect += cell(c, 10);
    expect += "\n";
    EXPECT_EQ(FormatSuperior(t, 1), expect);
}
