#include "report/Configuration.h"

#include <iomanip>

#include "cfg/Options.h"
#include "data/InputFlags.h"

namespace report {

Configuration Configuration::FromOptions() {
    Configuration c;
    c.epistasis = g_MapEpi;
    c.high_order_epistasis = g_MapHighOrderEpi;
    c.scan_2D = g_2D_scan;
    c.rep_blocks = g_RepBlock;
    c.permutations = g_PermuTimes;
    c.gibbs_size = g_GibbsSmplSize;
    c.superior_prediction = g_SupGenPre;
    c.SL_marker = g_SL_mk;
    c.SL_QTL = g_SL_QTL;
    c.SL_effect = g_SL_effect;
    c.test_window = g_test_wnd;
    c.walk_speed = g_wk_spd;
    c.filter_window = g_flt_wnd;
    return c;
}

void ConfigurationSection(std::ostream& os, const Configuration& c, int precision) {
    auto yes_no = [](bool b) { return b ? "yes" : "no"; };
    auto item = [&os](const char* label, auto value) {
        os << std::setw(50) << label << std::setw(10) << value << "\n";
    };
    os.precision(precision);
    os << "_Configuration_setting_in_computation\n";
    os << std::fixed << std::left;
    os << std::setw(10) << "_General" << "This process performed putative QTLs mapping and their effects estimation";
    if (c.epistasis) os << ",\n as well as epistatic QTLs detection";
    if (c.high_order_epistasis) os << " and high-order epistasis effects estimation";
    if (c.scan_2D) os << " by 2D genomic scan";
    os << "." << "\n";
    item("Replication is considered as block", yes_no(c.rep_blocks));
    if (c.permutations != 0) item("Permutation times", c.permutations);
    if (c.gibbs_size != 0) item("Gibbs Sampling Size", c.gibbs_size);
    item("Superior Genotype Prediction", yes_no(c.superior_prediction));
    os << "\n" << std::setw(50) << "_Significance_Level_Configuration" << "\n";
    item("Candidate Interval and Interval Pairs", c.SL_marker);
    item("Putative QTLs and Epistatic QTLs Detection", c.SL_QTL);
    item("QTL Effects (to present significant QTL effects)", c.SL_effect);
    os << "\n" << std::setw(50) << "_Genome_Scan_Configuration" << "\n";
    item("Testing Window", c.test_window);
    item("Walk Speed", c.walk_speed);
    item("Filtration Window", c.filter_window);
    os << "\n";
}

}  // namespace report
