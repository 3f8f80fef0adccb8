#pragma once
// Limits the process's address space to what it has mapped now and extra bytes more,
// so that the memory checks see about that much available. For a child process of a
// death test (EXPECT_EXIT), so that the limit stays there.

#include <sys/resource.h>

#include <fstream>
#include <string>

namespace support {

// False when the mapped size can not be read or the limit can not be set.
inline bool LimitAddressSpace(double extra_bytes) {
    std::ifstream status("/proc/self/status");
    double mapped = -1.0;
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmSize:", 0) == 0) mapped = std::stod(line.substr(7)) * 1024.0;
    if (mapped < 0.0) return false;
    rlimit limit{};
    getrlimit(RLIMIT_AS, &limit);
    limit.rlim_cur = static_cast<rlim_t>(mapped + extra_bytes);
    return setrlimit(RLIMIT_AS, &limit) == 0;
}

}  // namespace support
