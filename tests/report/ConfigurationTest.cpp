// The configuration section: every line with its switches and values, the optional
// counts, and the notation it leaves on the report stream.
#include <gtest/gtest.h>

#include <sstream>

#include "report/Configuration.h"

namespace {

// The default settings without epistasis, counts or predictions.
RunSettings Defaults() {
    // Only six members are assigned here. The levels, windows and walk speed are left alone, so
    // the 0.05, 10.00 and 1.00 expected in the first test do not come from this file.
    RunSettings s;
    s.map_epistasis = s.high_order_epistasis = s.scan_2d = false;
    // A zero count takes its whole line out of the section: the exact text of the first test has
    // neither "Permutation times" nor "Gibbs Sampling Size", while 1000 and 200 bring both back in
    // the second.
    s.permutations = s.gibbs_size = 0;
    s.superior_prediction = false;
    return s;
}

}  // namespace

TEST(ReportConfiguration, DefaultsWithoutCounts) {
    std::ostringstream os;
    report::ConfigurationSection(os, Defaults(), false, 2);
    const std::string pad40(40, ' ');
    // The whole text is compared, so spacing counts: a label is padded to 50 columns and its value
    // to 10, trailing blanks included. The "_General" sentence is not padded.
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
    RunSettings s = Defaults();
    s.map_epistasis = s.high_order_epistasis = s.scan_2d = true;
    s.superior_prediction = true;
    s.permutations = 1000;
    s.gibbs_size = 200;
    std::ostringstream os;
    report::ConfigurationSection(os, s, true, 2);
    const std::string text = os.str();
    // The clauses are chained into one sentence, and the full stop comes only after the last one
    // that applies.
    EXPECT_NE(text.find("estimation,\n as well as epistatic QTLs detection and high-order epistasis effects estimation"
                        " by 2D genomic scan.\n"),
              std::string::npos);
    // One search over four adjoining lines also fixes their order: the two counts stand between
    // the replication line and the prediction line.
    EXPECT_NE(text.find("Replication is considered as block                yes       \n"
                        "Permutation times                                 1000      \n"
                        "Gibbs Sampling Size                               200       \n"
                        "Superior Genotype Prediction                      yes       \n"),
              std::string::npos);
}

TEST(ReportConfiguration, HighOrderAndTwoDimensionalScanOnlyWithEpistasis) {
    // Their switches are on by default; a run without epistasis performs neither.
    RunSettings s = Defaults();
    s.high_order_epistasis = s.scan_2d = true;
    std::ostringstream os;
    report::ConfigurationSection(os, s, false, 2);
    // The full stop and line break directly after "estimation" are part of the search, so a clause
    // added for either switch would make it fail.
    EXPECT_NE(os.str().find("_General  This process performed putative QTLs mapping and their effects estimation.\n"),
              std::string::npos)
        << os.str();
    // The same settings with the two switches swapped: the high-order clause now ends in the full
    // stop, without " by 2D genomic scan".
    s.scan_2d = false;
    s.map_epistasis = true;
    os.str("");
    report::ConfigurationSection(os, s, false, 2);
    EXPECT_NE(os.str().find("detection and high-order epistasis effects estimation.\n"), std::string::npos) << os.str();
}

TEST(ReportConfiguration, LeavesFixedLeftAdjustedNotation) {
    std::ostringstream os;
    report::ConfigurationSection(os, Defaults(), false, 2);
    // Emptying the text leaves the stream's flags and precision as the section set them, and these
    // are what the next line shows.
    os.str("");
    // Nothing but the width is set here. A fresh stream would write "     1.5;", so the two
    // decimals and the padding on the right come from the section.
    os << std::setw(8) << 1.5 << ";";
    EXPECT_EQ(os.str(), "1.50    ;");
}
