#include "gpu/CudaCheck.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

namespace gpu {

void check_cuda(Status status, const char* source, int line, std::string_view call) {
    if (status == kSuccess) return;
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
