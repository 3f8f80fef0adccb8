#pragma once
// The cells of the report's effect and heritability tables, shared by every engine.
//
// A table is written into a stream in fixed notation, left-adjusted, with the
// report's decimals (TableFormat). A P-value prints in scientific notation with three
// decimals and an exponent of at least the table's digit count (the SNP reports print
// two, "1.230e-03"; the marker-interval reports three, "1.230e-003"); the GPU builds
// never print a P-value below 1e-300. An effect that is not significant prints "---"
// in each of its cells.

#include <limits>
#include <ostream>
#include <string>

#include "numeric/MatFunc.h"

namespace report {

// How the value cells of one table look.
struct CellFormat {
    int decimals = 4;         // of effects, standard errors and heritabilities
    int width = 12;           // of every value cell
    int exponent_digits = 2;  // at least this many digits in a P-value's exponent
};

// Fixed notation, left adjustment and the given decimals.
void TableFormat(std::ostream& os, int decimals);

// p in scientific notation with three decimals and at least exponent_digits exponent
// digits ("2.500e-05" with 2, "2.500e-005" with 3); 1e-300 in place of anything
// smaller in the GPU builds.
std::string PValueText(double p, int exponent_digits);

// "---" in count fields of the width.
void Dashes(std::ostream& os, int width, int count = 1);

// Estimate, standard error and P-value, each in a field of the width, when p < level
// (a P-value equal to the level is not significant); otherwise three "---" cells.
// Leaves the stream in fixed notation with the format's decimals. Returns p < level.
bool EffectCells(std::ostream& os, double effect, double se, double p, const CellFormat& f, double level);

// The cells of EffectCells for every environment in order; returns whether any
// environment's P-value is below the level.
bool EnvEffectCells(std::ostream& os, const dvec& effects, const dvec& ses, const dvec& ps, const CellFormat& f,
                    double level);

// A heritability: the value in a field of the width when p < level and the value
// exceeds min_share, otherwise "---".
void HeritCell(std::ostream& os, double p, double value, int width, double level,
               double min_share = -std::numeric_limits<double>::infinity());

// The total over environments of a term's heritability: the total when any of the
// environments' P-values is below the level (whatever its size), otherwise "---".
void HeritTotalCell(std::ostream& os, const dvec& ps, double total, int width, double level);

}  // namespace report
