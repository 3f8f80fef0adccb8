#include "numeric/MemoryNeed.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

#include "base/Error.h"

namespace MemoryNeed {

double available_bytes() {
    std::ifstream in("/proc/meminfo");
    double available = -1.0, swap = 0.0;
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::string name;
        double kB = 0.0;
        if (!(fields >> name >> kB)) continue;
        if (name == "MemAvailable:") available = kB * 1024.0;
        if (name == "SwapFree:") swap = kB * 1024.0;
    }
    if (available >= 0.0) return available + swap;
    const long pages = sysconf(_SC_PHYS_PAGES), size = sysconf(_SC_PAGE_SIZE);
    return pages > 0 && size > 0 ? static_cast<double>(pages) * static_cast<double>(size) : 0.0;
}

std::string bytes_text(double bytes) {
    static const char* const units[] = {"kB", "MB", "GB", "TB", "PB", "EB"};
    if (bytes < 1024.0) return std::to_string(static_cast<long long>(bytes)) + " bytes";
    int u = -1;
    while (bytes >= 1024.0 && u + 1 < static_cast<int>(std::size(units))) {
        bytes /= 1024.0;
        ++u;
    }
    char text[64];
    std::snprintf(text, sizeof text, "%.1f %s", bytes, units[u]);
    return text;
}

void require(double bytes, const std::string& what, const std::string& advice) {
    require(bytes, what, advice, available_bytes());
}

void require(double bytes, const std::string& what, const std::string& advice, double available) {
    if (bytes <= available) return;
    throw kels::Error(what + " needs " + bytes_text(bytes) + " of memory, more than this machine has available (" +
                      bytes_text(available) + "); " + advice);
}

}  // namespace MemoryNeed
