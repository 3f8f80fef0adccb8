/*
 * Writes the value cells of report tables, printing numbers or dashes according to how a P-value
 * compares with a level. EnvEffectCells repeats EffectCells per environment, and that in turn uses
 * PValueText and Dashes. The heritability cells set only a width and take notation and precision
 * from the stream, so TableFormat or an equivalent setting has to come first.
 */
#include "report/ReportCells.h"

#include <algorithm>
#include <iomanip>
#include <sstream>

#include "report/ExponentDigits.h"
#include "base/BuildFamily.h"

namespace report {

void TableFormat(std::ostream& os, int decimals) { os << std::fixed << std::left << std::setprecision(decimals); }

std::string PValueText(double p, int exponent_digits) {
    // A floor of 0 switches the limit off; otherwise a P-value that underflowed to 0 prints as the
    // floor.
    if (kFamily.p_floor > 0.0 && p <= kFamily.p_floor) p = kFamily.p_floor;
    std::ostringstream os;
    os << std::scientific << std::setprecision(3) << p;
    return WidenExponent(os.str(), exponent_digits);
}

void Dashes(std::ostream& os, int width, int count) {
    for (int i = 0; i < count; ++i) os << std::setw(width) << "---";
}

bool EffectCells(std::ostream& os, double effect, double se, double p, const CellFormat& f, double level) {
    // The negated comparison sends a NaN P-value to the dashes too, which p >= level would not.
    if (!(p < level)) {
        Dashes(os, f.width, 3);
        return false;
    }
    // The width lasts for one insertion, so it is set before each cell. The P-value arrives as
    // finished text, which keeps scientific notation out of os.
    os << std::fixed << std::setprecision(f.decimals) << std::setw(f.width) << effect << std::setw(f.width) << se
       << std::setw(f.width) << PValueText(p, f.exponent_digits);
    return true;
}

bool EnvEffectCells(std::ostream& os, const dvec& effects, const dvec& ses, const dvec& ps, const CellFormat& f,
                    double level) {
    bool any = false;
    // EffectCells stands left of the ||, so it runs and writes its cells even when an earlier
    // environment was significant.
    for (std::size_t k = 0; k < ps.size(); ++k) any = EffectCells(os, effects[k], ses[k], ps[k], f, level) || any;
    return any;
}

void HeritCell(std::ostream& os, double p, double value, int width, double level, double min_share) {
    // A NaN P-value gives dashes, whereas a NaN value with a significant P-value is printed.
    if (p < level && !(value <= min_share))
        os << std::setw(width) << value;
    else
        Dashes(os, width);
}

void HeritTotalCell(std::ostream& os, const dvec& ps, double total, int width, double level) {
    if (std::any_of(ps.begin(), ps.end(), [level](double p) { return p < level; }))
        os << std::setw(width) << total;
    else
        Dashes(os, width);
}

}  // namespace report
