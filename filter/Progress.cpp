/*
 * Turns single steps into whole-percent reports: start fixes the step width and must come first,
 * advance reports once at least one percent has built up, and finish adds a closing report if
 * needed.
 */
#include "filter/Progress.h"

#include <algorithm>
#include <cmath>
#include <ostream>

namespace Gwas {

Progress::Progress(Callback callback, Clock clock) : callback_(std::move(callback)), clock_(std::move(clock)) {}

std::time_t Progress::now() const { return clock_ ? clock_() : std::time(nullptr); }

void Progress::start(double n) {
    total_ = n;
    step_ = n / 100;
    counter_ = 0;
    percent_ = 0;
    startTime_ = lastTime_ = now();
}

void Progress::advance() {
    counter_ += 1;
    if (counter_ < step_) return;
    // With n = 40 the step is 0.4, so the first call gives k = 2, reports 2 percent and carries
    // 0.2 over to the next.
    const double k = std::floor(counter_ / step_);
    percent_ = static_cast<std::uint32_t>(std::min(percent_ + k, 100.0));
    counter_ -= k * step_;
    lastTime_ = now();
    display(percent_, std::difftime(lastTime_, startTime_));
}

void Progress::finish() {
    if (percent_ >= 100) return;
    lastTime_ = now();
    // This goes straight to the callback, so an overridden display does not see the closing
    // report.
    if (callback_) callback_(100, std::difftime(lastTime_, startTime_));
}

void Progress::display(std::uint32_t percent, double seconds) {
    if (callback_) callback_(percent, seconds);
}

void showReadingProgress(std::ostream& out, std::uint32_t percent, double seconds) {
    out << "Reading data: " << percent << "% Completed, Time Elapsed " << seconds / 60 << " minute(s)\n";
}

} // namespace Gwas
