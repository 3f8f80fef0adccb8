/*
 * Keeps the process's back end in a single shared pointer that is built on first use and reached
 * by reference. A ScopedBackend swaps its own pointer in and its destructor moves the previous one
 * back, so nested scopes have to end in reverse order of creation. Error names come from a plain
 * switch that needs no back end.
 */
#include "gpu/Backend.h"

#include <utility>

namespace gpu {

// Defined by the build family: the CUDA runtime back end, or a device-less emulation.
std::shared_ptr<Backend> MakeDefaultBackend();

namespace {
std::shared_ptr<Backend>& Installed() {
    // A function-local static is built on the first call, so static initializers elsewhere can
    // already use it. Returning the pointer by reference is what lets ScopedBackend replace it.
    static std::shared_ptr<Backend> b = MakeDefaultBackend();
    return b;
}
}  // namespace

Backend& backend() { return *Installed(); }

ScopedBackend::ScopedBackend(std::shared_ptr<Backend> b) : _previous(std::exchange(Installed(), std::move(b))) {}

ScopedBackend::~ScopedBackend() { Installed() = std::move(_previous); }

const char* KnownErrorName(Status status) {
    switch (status) {
        case kSuccess: return "cudaSuccess";
        case kErrorInvalidValue: return "cudaErrorInvalidValue";
        case kErrorMemoryAllocation: return "cudaErrorMemoryAllocation";
        case kErrorInitializationError: return "cudaErrorInitializationError";
        case kErrorInvalidConfiguration: return "cudaErrorInvalidConfiguration";
        case kErrorInsufficientDriver: return "cudaErrorInsufficientDriver";
        case kErrorNoDevice: return "cudaErrorNoDevice";
        case kErrorInvalidDevice: return "cudaErrorInvalidDevice";
        case kErrorNoKernelImageForDevice: return "cudaErrorNoKernelImageForDevice";
        case kErrorIllegalAddress: return "cudaErrorIllegalAddress";
        case kErrorLaunchFailure: return "cudaErrorLaunchFailure";
        default: return "unrecognized error code";
    }
}

}  // namespace gpu
