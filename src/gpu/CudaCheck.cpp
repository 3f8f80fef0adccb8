#include "gpu/CudaCheck.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <string>

namespace gpu {

void check_cuda(Status status, const char* source, int line, std::string_view call) {
    if (status == kSuccess) return;
    // Devices run on threads of their own: the first failure reports and ends the
    // process; a thread failing after it waits here until the process is gone, so the
    // report stays one line.
    static std::mutex reporting;
    reporting.lock();
    Backend& b = backend();
    std::cout.flush();
    const std::string text = "CUDA error at " + std::string(source) + ":" + std::to_string(line) +
                             " code=" + std::to_string(status) + "(" + b.ErrorName(status) + ") \"" +
                             std::string(call) + "\" \n";
    std::fputs(text.c_str(), stderr);
    std::fflush(stderr);
    b.DeviceReset();
    std::fflush(stdout);
    std::_Exit(1);
}

void check_launch(const char* kernel, const char* source, int line) {
    Backend& b = backend();
    b.DeviceSynchronize();
    check_cuda(b.GetLastError(), source, line, kernel);
}

}  // namespace gpu
