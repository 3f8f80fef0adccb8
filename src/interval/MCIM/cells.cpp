// The cells of the marker-interval engines' tables: a locus (label, flanking markers,
// map position, support range), an effect with its standard error and P-value, a
// heritability. P-values print with three exponent digits ("2.500e-005").
#include <algorithm>
#include <iomanip>
#include <limits>
#include <sstream>
#include <string>

#include "data/data.h"
#include "interval/MCIM.h"
#include "report/ReportCells.h"
#include "base/BuildFamily.h"

namespace {

constexpr int kExponentDigits = 3;

// A number in fixed notation with one decimal.
std::string OneDecimal(double v) {
    std::ostringstream os;
    os << std::fixed << std::setprecision(1) << v;
    return os.str();
}

}  // namespace

// Passes on the result of report::EffectCells, which TakeGroupEffects reads as the sign that the
// row is to be shown; the cells go straight to os.
bool MCIM::OutEffectCells(double eff, double se, double p, std::ostream& os, int precision, int width) const {
    const report::CellFormat format{precision, width, kExponentDigits};
    return report::EffectCells(os, eff, se, p, format, _settings.SL_effect);
}

bool MCIM::OutEffectCellsGE(const dvec& eff, const dvec& se, const dvec& p, std::ostream& os, int precision,
                            int width) const {
    const report::CellFormat format{precision, width, kExponentDigits};
    return report::EnvEffectCells(os, eff, se, p, format, _settings.SL_effect);
}

void MCIM::OutHeritCell(double p, double h2, std::ostream& os, int width) const {
    report::HeritCell(os, p, h2, width, _settings.SL_effect, kFamily.herit_min_share);
}

// Chromosome and marker indices count from 0 and print from 1, so the first interval of the first
// chromosome is "1-1".
std::string MCIM::IntervalLabel(int interval) const {
    return std::to_string(_data->Chr_of_mk(interval) + 1) + "-" + std::to_string(_data->Mk_in_chr(interval) + 1);
}

void MCIM::OutIntervalId(std::ostream& os, int interval) const { os << std::setw(10) << IntervalLabel(interval); }

void MCIM::OutQTLCells(int interval, double pos, double start, double end, std::ostream& os, int interval_width,
                       bool with_range) const {
    const int c = _data->Chr_of_mk(interval);
    const int k = _data->Mk_in_chr(interval);
    OutIntervalId(os, interval);
    std::string left, right;
    _data->Intv_mk_names(c, k, left, right);
    // The plus signs bind before the stream operator, so the width applies to the joined pair of
    // names and not to the left name alone.
    os << std::setw(interval_width) << left + "-" + right;
    // pos is the distance from the interval's left marker: a marker at 34.2 with pos 3.0 prints
    // "37.2".
    os << std::setw(12) << OneDecimal(_data->Mk_pos_chr(c, k) + pos);
    if (with_range) os << std::setw(15) << OneDecimal(start) + "-" + OneDecimal(end);
}

// Two names of the greatest length and the hyphen leave four blanks before the next column: names
// of 8 give 21, names of 3 give 11 and so the minimum 12.
int MCIM::IntervalWidth() const { return std::max(2 * _data->Max_mk_name_len() + 5, 12); }
