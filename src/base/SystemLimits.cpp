/*
 * Takes the smallest of the thread limits the system reports, skipping those it cannot read, and
 * classifies a path by its file status without throwing on a failed query.
 */
#include "base/SystemLimits.h"

#include <sys/resource.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <limits>
#include <system_error>

namespace kels {

namespace {

// The first number of a file; -1 when it holds none.
double NumberIn(const char* path) {
    std::ifstream in(path);
    double value = -1.0;
    return in >> value ? value : -1.0;
}

}  // namespace

double MostThreads() {
    double most = std::numeric_limits<double>::infinity();
    if (const double kernel = NumberIn("/proc/sys/kernel/threads-max"); kernel > 0.0) most = kernel;
    // 65530 mappings give 32765 threads here.
    if (const double maps = NumberIn("/proc/sys/vm/max_map_count"); maps > 0.0) most = std::min(most, maps / 2.0);
    rlimit processes{};
    if (getrlimit(RLIMIT_NPROC, &processes) == 0 && processes.rlim_cur != RLIM_INFINITY)
        most = std::min(most, static_cast<double>(processes.rlim_cur));
    return most;
}

bool NamesIrregularFile(const std::string& path) {
    namespace fs = std::filesystem;
    if (path.empty()) return false;
    std::error_code ec;
    // Links are followed, so a link to a pipe counts as the pipe; a missing path or failed query
    // ends as false.
    const fs::file_status status = fs::status(path, ec);
    return !ec && fs::exists(status) && !fs::is_regular_file(status) && !fs::is_directory(status);
}

}  // namespace kels
