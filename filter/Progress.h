#pragma once
// A percent counter of one pass over n steps, shown through a display function.

#include <cstdint>
#include <ctime>
#include <functional>
#include <iosfwd>

namespace Gwas {

class Progress {
public:
    using Callback = std::function<void(std::uint32_t percent, double seconds)>;
    using Clock = std::function<std::time_t()>;

    explicit Progress(Callback callback = {}, Clock clock = {});
    virtual ~Progress() = default;

    void start(double n);
    void advance();
    // Reports 100 percent when the counter stands below it; the stored percent stays.
    void finish();
    virtual void display(std::uint32_t percent, double seconds);

    std::uint32_t percent() const { return percent_; }

private:
    std::time_t now() const;

    double total_ = 0;
    double step_ = 0;
    double counter_ = 0;
    std::uint32_t percent_ = 0;
    std::time_t startTime_ = 0;
    std::time_t lastTime_ = 0;
    Callback callback_;
    Clock clock_;
};

// "Reading data: 42% Completed, Time Elapsed 0.5 minute(s)"
void showReadingProgress(std::ostream& out, std::uint32_t percent, double seconds);

} // namespace Gwas
