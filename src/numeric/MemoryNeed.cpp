#include "numeric/MemoryNeed.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iomanip>
#include <iterator>
#include <limits>
#include <sstream>

#include "base/Error.h"
#include "base/SystemLimits.h"

namespace MemoryNeed {

namespace {

constexpr double kNoLimit = std::numeric_limits<double>::infinity();

// The value of the first line of a file that begins with key (its next field), in the
// file's unit; -1 when there is none.
double FieldOf(const std::string& path, const std::string& key) {
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::string name;
        double value = 0.0;
        if (fields >> name >> value && name == key) return value;
    }
    return -1.0;
}

// The first number of a file; -1 when it holds none ("max" included).
double NumberIn(const std::string& path) {
    std::ifstream in(path);
    double value = -1.0;
    return in >> value ? value : -1.0;
}

double MachineBytes() {
    const double available = FieldOf("/proc/meminfo", "MemAvailable:");
    if (available >= 0.0) return (available + std::max(FieldOf("/proc/meminfo", "SwapFree:"), 0.0)) * 1024.0;
    const long pages = sysconf(_SC_PHYS_PAGES), size = sysconf(_SC_PAGE_SIZE);
    return pages > 0 && size > 0 ? static_cast<double>(pages) * static_cast<double>(size) : 0.0;
}

// What the address-space limit (ulimit -v) leaves beside the process's mappings.
double AddressSpaceLeft() {
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return kNoLimit;
    const double mapped = std::max(FieldOf("/proc/self/status", "VmSize:"), 0.0) * 1024.0;
    return std::max(static_cast<double>(limit.rlim_cur) - mapped, 0.0);
}

// What the memory limit of the process's control group (version 2) leaves: its limit
// less its use, the file cache it could drop not counted as use.
double GroupLeft() {
    std::ifstream groups("/proc/self/cgroup");
    std::string path;
    for (std::string line; std::getline(groups, line);)
        if (line.rfind("0::", 0) == 0) path = line.substr(3);
    const std::string dir = "/sys/fs/cgroup" + (path == "/" ? std::string() : path);
    const double limit = NumberIn(dir + "/memory.max"), used = NumberIn(dir + "/memory.current");
    if (limit < 0.0 || used < 0.0) return kNoLimit;
    const double cache = std::max(FieldOf(dir + "/memory.stat", "file"), 0.0);
    return std::max(limit - std::max(used - cache, 0.0), 0.0);
}

}  // namespace

double available_bytes() { return std::min({MachineBytes(), AddressSpaceLeft(), GroupLeft()}); }

std::string bytes_text(double bytes) {
    static const char* const units[] = {"kB", "MB", "GB", "TB", "PB", "EB"};
    if (bytes < 1024.0) return std::to_string(static_cast<long long>(bytes)) + " bytes";
    int u = -1;
    while (bytes >= 1024.0 && u + 1 < static_cast<int>(std::size(units))) {
        bytes /= 1024.0;
        ++u;
    }
    std::ostringstream text;
    text << std::fixed << std::setprecision(1) << bytes << ' ' << units[u];
    return text.str();
}

double Need::bytes() const { return shared + per_thread * std::max(threads, 1); }

void require(const Need& need) { require(need, available_bytes()); }

void require(const Need& need, double available) {
    const double bytes = need.bytes();
    if (bytes <= available) return;
    std::string msg = need.what + " needs " + bytes_text(bytes) + " of memory, more than this machine has available (" +
                      bytes_text(available) + ")";
    // The threads are the cause when the step would fit on one of them.
    const int threads = std::max(need.threads, 1);
    if (threads > 1 && need.per_thread > 0.0 && need.shared + need.per_thread <= available) {
        const double fit = std::floor((available - need.shared) / need.per_thread);
        msg += ", as each of its " + std::to_string(threads) + " threads holds " + bytes_text(need.per_thread) +
               " of tables: set OMP_NUM_THREADS to " + std::to_string(static_cast<long long>(fit)) +
               (fit > 1.0 ? " or fewer" : "") + ", or " + need.lower + ".";
    } else {
        msg += "; " + need.lower + ".";
    }
    throw kels::Error(msg);
}

void require_threads(int threads) { require_threads(threads, kels::MostThreads()); }

void require_threads(int threads, double most) {
    if (!(threads > most)) return;
    const std::string limit = std::to_string(static_cast<long long>(most));
    throw kels::Error("OMP_NUM_THREADS asks for " + std::to_string(threads) +
                      " threads, more than this system lets a process start (" + limit +
                      "); set OMP_NUM_THREADS to " + limit + " or fewer.");
}

}  // namespace MemoryNeed
