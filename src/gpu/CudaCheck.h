#pragma once
// The CUDA error report. A failed device call (selection, allocation, copy, fill,
// release) or a failed kernel launch ends the process: one line on the error stream,
//   CUDA error at <source>:<line> code=<status>(<name>) "<call>"
// then a reset of the calling thread's device and exit status 1, at once (nothing is
// unwound and no key is waited for). A launch reports the kernel's name as the call.

#include <string_view>

#include "gpu/Backend.h"

namespace gpu {

// Where a device call stands in the source and how it is written there.
struct CallSite {
    const char* source;  // a fixed name such as "src\\MCIM_S" (printed with one backslash)
    int line;
    std::string_view call;
};

// Does nothing for kSuccess; otherwise reports and ends the process.
void check_cuda(Status status, const char* source, int line, std::string_view call);
inline void check_cuda(Status status, const CallSite& site) { check_cuda(status, site.source, site.line, site.call); }

// After a launch: waits for the device, then ends the process through check_cuda when
// the launch or the kernel failed, naming the kernel as the call.
void check_launch(const char* kernel, const char* source, int line);

}  // namespace gpu
