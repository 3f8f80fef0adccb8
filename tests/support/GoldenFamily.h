#pragma once
// The build family whose golden reports an end-to-end test compares with: "cpu" for the
// CPU-only build (no plot blocks), "gpu" for the GPU builds. Only sources compiled per
// family include it.

#include <string>

namespace support {

#ifdef KELS_CPU_ONLY
inline const std::string kGoldenFamily = "cpu";
#else
inline const std::string kGoldenFamily = "gpu";
#endif

}  // namespace support
