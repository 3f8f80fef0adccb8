/*
 * Writes the run's settings to the caller's stream: one sentence on what was mapped, then labelled
 * lines for the options, significance levels and scan windows. The switches decide which clauses
 * the sentence gets, and the format flags and precision set here remain on the stream afterwards.
 */
#include "report/Configuration.h"

#include <iomanip>

namespace report {

void ConfigurationSection(std::ostream& os, const RunSettings& s, bool rep_blocks, int precision, bool triplets,
                          bool scan_3d) {
    auto yes_no = [](bool b) { return b ? "yes" : "no"; };
    // The generic parameter lets text, integers and doubles share one layout; the precision
    // affects just the doubles.
    auto item = [&os](const char* label, auto value) {
        os << std::setw(50) << label << std::setw(10) << value << "\n";
    };
    os.precision(precision);
    os << "_Configuration_setting_in_computation\n";
    os << std::fixed << std::left;
    os << std::setw(10) << "_General" << "This process performed putative QTLs mapping and their effects estimation";
    // High-order epistasis and the 2D scan are part of the epistasis mapping: a run
    // without it performed neither, whatever their switches say.
    if (s.map_epistasis) {
        os << ",\n as well as epistatic QTLs detection";
        if (s.high_order_epistasis) os << " and high-order epistasis effects estimation";
        if (s.scan_2d) os << " by 2D genomic scan";
        if (triplets) os << ",\n triplet interaction QTLs detection";
        // The 3D scan is named only together with the triplets, so scan_3d alone adds nothing.
        if (triplets && scan_3d) os << " by 3D genomic scan";
    }
    os << "." << "\n";
    item("Replication is considered as block", yes_no(rep_blocks));
    // A count of 0 leaves its line out instead of printing 0.
    if (s.permutations != 0) item("Permutation times", s.permutations);
    if (s.gibbs_size != 0) item("Gibbs Sampling Size", s.gibbs_size);
    item("Superior Genotype Prediction", yes_no(s.superior_prediction));
    os << "\n" << std::setw(50) << "_Significance_Level_Configuration" << "\n";
    item("Candidate Interval and Interval Pairs", s.SL_marker);
    item("Putative QTLs and Epistatic QTLs Detection", s.SL_QTL);
    item("QTL Effects (to present significant QTL effects)", s.SL_effect);
    os << "\n" << std::setw(50) << "_Genome_Scan_Configuration" << "\n";
    item("Testing Window", s.test_window);
    item("Walk Speed", s.walk_speed);
    item("Filtration Window", s.filter_window);
    os << "\n";
}

}  // namespace report
