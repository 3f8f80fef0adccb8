#pragma once
// The root of the SNP mapping engines, as the run driver sees them: one complete analysis
// of every trait, then one report. Engines read their data set and never own it.

#include <cstdint>
#include <ostream>

class MCIM_S {
public:
    virtual ~MCIM_S() = default;

    // The whole SNP analysis of every trait; progress lines go to the console. Results
    // are held as per-trait text until OutResult.
    virtual void Run() = 0;

    // Writes the whole report except the closing time line. The number of decimals and
    // the field width are not read; showPlotInterval asks for the "_plot_interval" blocks
    // and showPlotQTL for the "_plot_QTL" blocks. The stream stays open.
    virtual void OutResult(std::ostream& out, std::int32_t precision, int width, bool showPlotInterval,
                           bool showPlotQTL) = 0;
};
