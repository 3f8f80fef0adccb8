#pragma once
// The root of the marker-interval engines, as the run driver sees them: one complete
// analysis of every trait, then one report. An engine owns its marker selector, reads
// its data set and never owns it.

#include <cstdint>
#include <ostream>

class MCIM {
public:
    virtual ~MCIM() = default;

    // The whole marker-interval analysis of every trait; progress lines go to the
    // console. Results are held as per-trait text until OutResult.
    virtual void Run() = 0;

    // Writes the whole report except the closing time line. The number of decimals and
    // the field width are not read; showSelectorPlot asks for the selector's F-value plot
    // blocks and showPlotQTL for the "_plot_QTL" blocks. The stream stays open.
    virtual void OutResult(std::ostream& out, std::int32_t precision, int width, bool showSelectorPlot,
                           bool showPlotQTL) = 0;
};
