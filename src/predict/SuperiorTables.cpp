/*
 * Collects one trait's predictions into SuperiorPrediction records and lays them out as two text
 * tables. SuperiorSource::Of copies the entries of one trait and environment out of the engine's
 * tables; FormatSuperior prints the values by row and the genotype codes by locus. Pointers to
 * members name the quantity to print, so one helper serves the general column and the environment
 * columns. Headings and cells come from separate code that must keep the same column order.
 */
#include "predict/SuperiorTables.h"

#include "predict/GenotypeLabels.h"

#include <iomanip>
#include <sstream>

namespace {

using Value = double SuperiorPrediction::*;
using Codes = ivec SuperiorPrediction::*;

void value_row(std::ostream& os, const std::string& name, const SuperiorTables& t, Value v) {
    os << std::setw(20) << name << std::setw(15) << t.general.*v;
    for (const auto& p : t.env) os << std::setw(15) << p.*v;
    os << '\n';
}

void code_cells(std::ostream& os, const SuperiorTables& t, std::size_t j, Codes plus, Codes minus) {
    // A code list shorter than the locus labels shows kTieAll in its remaining cells instead of
    // being read past its end.
    auto code = [j](const ivec& c) { return j < c.size() ? c[j] : kTieAll; };
    OutGenotypeLabel(code(t.general.*plus), os);
    OutGenotypeLabel(code(t.general.*minus), os);
    // The environments' plus columns all come before their minus columns, not in pairs by
    // environment; code_heads uses the same order.
    for (const auto& p : t.env) OutGenotypeLabel(code(p.*plus), os);
    for (const auto& p : t.env) OutGenotypeLabel(code(p.*minus), os);
}

void code_heads(std::ostream& os, const SuperiorTables& t, const char* g_plus, const char* g_minus,
                const char* plus, const char* minus) {
    os << std::setw(10) << g_plus << std::setw(10) << g_minus;
    const int E = static_cast<int>(t.env.size());
    for (int k = 1; k <= E; ++k) OutLabelNum(plus, k, os, 10);
    for (int k = 1; k <= E; ++k) OutLabelNum(minus, k, os, 10);
}

}  // namespace

SuperiorPrediction SuperiorSource::Of(int t, int e, bool hybrids) const {
    SuperiorPrediction p;
    p.gv_QQ = gv_QQ.Of(t, e);
    p.gv_qq = gv_qq.Of(t, e);
    p.SL_plus = SL_plus.Of(t, e);
    p.SL_minus = SL_minus.Of(t, e);
    p.SL_plus_code = SL_plus_code.Of(t, e);
    p.SL_minus_code = SL_minus_code.Of(t, e);
    // Without hybrids these fields keep 0 and empty lists.
    if (hybrids) {
        p.gv_F1 = gv_F1.Of(t, e);
        p.SH_plus = SH_plus.Of(t, e);
        p.SH_minus = SH_minus.Of(t, e);
        p.SH_plus_code = SH_plus_code.Of(t, e);
        p.SH_minus_code = SH_minus_code.Of(t, e);
    }
    return p;
}

std::string FormatSuperior(const SuperiorTables& t, int precision) {
    std::ostringstream os;
    // These settings last for the whole stream, while setw covers one cell and has to be repeated.
    os << std::fixed << std::left << std::setprecision(precision);
    os << "_genotype_value\n";
    os << std::setw(20) << "Entry" << std::setw(15) << "G";
    for (int k = 1; k <= static_cast<int>(t.env.size()); ++k) OutLabelNum("G+GE", k, os, 15);
    os << '\n';
    value_row(os, t.row_QQ, t, &SuperiorPrediction::gv_QQ);
    value_row(os, t.row_qq, t, &SuperiorPrediction::gv_qq);
    value_row(os, "SuperiorLine(+)", t, &SuperiorPrediction::SL_plus);
    value_row(os, "SuperiorLine(-)", t, &SuperiorPrediction::SL_minus);
    if (t.hybrids) {
        value_row(os, "F1", t, &SuperiorPrediction::gv_F1);
        value_row(os, "SuperiorHybrid(+)", t, &SuperiorPrediction::SH_plus);
        value_row(os, "SuperiorHybrid(-)", t, &SuperiorPrediction::SH_minus);
    }
    os << "\n_superior_genotype\n";
    os << std::setw(10) << "QTL";
    code_heads(os, t, "GSL(+)", "GSL(-)", "SL(+)", "SL(-)");
    if (t.hybrids) code_heads(os, t, "GSH(+)", "GSH(-)", "SH(+)", "SH(-)");
    os << '\n';
    // The labels set the number of rows. With two environments a row has 2 + 2 * 2 = 6 code cells,
    // or 12 with hybrids.
    for (std::size_t j = 0; j < t.locus_labels.size(); ++j) {
        os << std::setw(10) << t.locus_labels[j];
        code_cells(os, t, j, &SuperiorPrediction::SL_plus_code, &SuperiorPrediction::SL_minus_code);
        if (t.hybrids)
            code_cells(os, t, j, &SuperiorPrediction::SH_plus_code, &SuperiorPrediction::SH_minus_code);
        os << '\n';
    }
    return os.str();
}
