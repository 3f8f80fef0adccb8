#pragma once
// How many CUDA devices this build should count on this machine: none in the CPU-only
// build; in the GPU builds one per device node the driver made (/dev/nvidia0, ...),
// so none on a machine without a driver. Unknown (nullopt) when CUDA_VISIBLE_DEVICES
// chooses the devices.

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include "base/BuildFamily.h"

namespace support {

inline std::optional<int> CudaDevicesHere() {
#ifdef KELS_CPU_ONLY
    return 0;
#else
    if (std::getenv("CUDA_VISIBLE_DEVICES")) return std::nullopt;
    int n = 0;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/dev", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.size() > 6 && name.starts_with("nvidia") &&
            std::all_of(name.begin() + 6, name.end(), [](unsigned char c) { return std::isdigit(c); }))
            ++n;
    }
    return n;
#endif
}

}  // namespace support
