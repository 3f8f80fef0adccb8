#pragma once
// The numbers of a report by name, as the golden checks compare them with reference
// values. A name is <trait>/<block>/<row>/<column>:
//   y/_variance_components/mean, .../V(P), .../Total (the total heritability), and one
//       name per cell of its header rows (.../h^2(A), .../V(e)/V(P)); .../V(e), the
//       product of V(P) and V(e)/V(P), is added;
//   y/_1D_effect/1-3/A, .../SE(A), .../P(A), .../position: a table row by its locus
//       label (pairs and triplets "1-10x2-6", "1-6x2-2x2-8"; other tables by their first
//       cell, "mid-parent", "better parent", "P1"), a column by its header, a standard
//       error or P-value column by the effect before it;
//   y/_all_peaks_1D/1-8/F and y/_all_peaks_1D/_critical_value (2D and 3D alike);
//   y/_plot_QTL/<interval>@<distance> (the F of a scan position), y/_plot_interval/<id>,
//       y/_plot_epistasis/<i>x<j> (pairs), y/_plot_triplets/<i>x<j>x<k> (the triplets'
//       "_plot_epistasis" block), each block's _critical_value;
//   y/_F_plot_for_R/<position> (genome-wide cM as printed) and .../_critical_value.
// Other blocks (individual values, residuals, configuration) are not read.

#include <map>
#include <string>

namespace support {

struct ReportCell {
    std::string text;        // as printed ("---" for an effect that is not significant)
    bool number = false;     // text is a number
    double value = 0.0;
    double half_unit = 0.0;  // half a unit of the last printed digit: the print's error
};

using ReportCells = std::map<std::string, ReportCell>;

ReportCells ReportNumbers(const std::string& report);

// A printed number with half a unit of its last digit; not a number: .number false.
ReportCell ParseCell(const std::string& text);

}  // namespace support
