// The configuration section: every line with its switches and values, the optional
// counts, and the notation it leaves on the report stream.
#include <gtest/gtest.h>

#include <sstream>

#include "report/Configuration.h"

namespace {

report::Configuration Defaults() {
    report::Configuration c;
    c.SL_marker = c.SL_QTL = c.SL_effect = 0.05;
    c.test_window = 10.0;
    c.walk_speed = 1.0;
    c.filter_window = 10.0;
    return c;
}

}  // namespace

TEST(ReportConfiguration, DefaultsWithoutCounts) {
    std::ostringstream os;
    report::ConfigurationSection(os, Defaults(), 2);
    const std::string pad40(40, ' ');
    EXPECT_EQ(os.str(),
              "_Configuration_setting_in_computation\n"
              "_General  This process performed putative QTLs mapping and their effects estimation.\n"
              "Replication is considered as block                no        \n"
              "Superior Genotype Prediction                      no        \n"
              "\n_Significance_Level_Configuration                 \n"
              "Candidate Interval and Interval Pairs             0.05      \n"
              "Putative QTLs and Epistatic QTLs Detection        0.05      \n"
              "QTL Effects (to present significant QTL effects)  0.05      \n"
              "\n_Genome_Scan_Configuration                        \n"
              "Testing Window                                    10.00     \n"
              "Walk Speed                                        1.00      \n"
              "Filtration Window                                 10.00     \n"
              "\n");
}

TEST(ReportConfiguration, EpistasisCountsAndSwitches) {
    report::Configuration c = Defaults();
    c.epistasis = c.high_order_epistasis = c.scan_2D = true;
    c.rep_blocks = c.superior_prediction = true;
    c.permutations = 1000;
    c.gibbs_size = 200;
    std::ostringstream os;
    report::ConfigurationSection(os, c, 2);
    const std::string s = os.str();
    EXPECT_NE(s.find("estimation,\n as well as epistatic QTLs detection and high-order epistasis effects estimation"
                     " by 2D genomic scan.\n"),
              std::string::npos);
    EXPECT_NE(s.find("Replication is considered as block                yes       \n"
                     "Permutation times                                 1000      \n"
                     "Gibbs Sampling Size                               200       \n"
                     "Superior Genotype Prediction                      yes       \n"),
              std::string::npos);
}

TEST(ReportConfiguration, LeavesFixedLeftAdjustedNotation) {
    std::ostringstream os;
    report::ConfigurationSection(os, Defaults(), 2);
    os.str("");
    os << std::setw(8) << 1.5 << ";";
    EXPECT_EQ(os.str(), "1.50    ;");
}
