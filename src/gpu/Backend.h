#pragma once
// The program's one device interface. Every GPU path selects devices, allocates, copies,
// fills and frees device memory and launches kernels through it, so the same pipelines
// run on a CUDA device (the runtime back end, what the program uses) and on the emulated
// device (host memory, any number of devices, injected failures; what the tests use).
//
// Statuses follow the CUDA runtime's numbering, so an error report names the same code
// whichever back end made it. Launch errors are not returned by Launch: as with a
// <<<...>>> launch they are read from LastError (after Synchronize for errors while the
// kernel runs).

#include <cstddef>
#include <memory>

#include "gpu/Launch.h"

namespace gpu {

using Status = int;
inline constexpr Status kSuccess = 0;
inline constexpr Status kErrorInvalidValue = 1;
inline constexpr Status kErrorMemoryAllocation = 2;
inline constexpr Status kErrorInitializationError = 3;
inline constexpr Status kErrorInvalidConfiguration = 9;
inline constexpr Status kErrorInsufficientDriver = 35;
inline constexpr Status kErrorNoDevice = 100;
inline constexpr Status kErrorInvalidDevice = 101;
inline constexpr Status kErrorNoKernelImageForDevice = 209;
inline constexpr Status kErrorIllegalAddress = 700;
inline constexpr Status kErrorLaunchFailure = 719;

enum class CopyKind { HostToDevice, DeviceToHost, DeviceToDevice };

class Backend {
public:
    virtual ~Backend() = default;

    // Number of devices; a back end without any reports an error and 0.
    virtual Status DeviceCount(int* count) = 0;
    // The calling thread's current device (0 until it selects another).
    virtual Status SetDevice(int device) = 0;
    virtual Status GetDevice(int* device) = 0;
    // The launch limits of the calling thread's current device, from its properties.
    virtual Status Limits(DeviceLimits* limits) = 0;
    // Free and total memory of the calling thread's current device, in bytes.
    virtual Status MemGetInfo(std::size_t* free_bytes, std::size_t* total_bytes) = 0;
    virtual Status Malloc(void** ptr, std::size_t bytes) = 0;
    virtual Status Memcpy(void* dst, const void* src, std::size_t bytes, CopyKind kind) = 0;
    virtual Status Memset(void* ptr, int value, std::size_t bytes) = 0;
    virtual Status Free(void* ptr) = 0;
    virtual Status DeviceSynchronize() = 0;
    // The last error of the calling thread, which is cleared unless it is sticky.
    virtual Status GetLastError() = 0;
    // A launch beyond the device's limits fails as the runtime's does (an invalid
    // configuration, read from the last error); splitting a large grid is the caller's
    // part (LaunchGrid).
    virtual void Launch(const LaunchSpec& spec) = 0;
    // Releases every allocation of the current device and clears its errors.
    virtual Status DeviceReset() = 0;
    // The enumerator name of a status, "unrecognized error code" for unknown ones.
    virtual const char* ErrorName(Status status) const = 0;
};

// The process's back end: the CUDA runtime in the GPU builds; in the CPU-only build an
// emulated device with no device at all (nothing there calls it).
Backend& backend();

// Installs a back end for its lifetime and puts the previous one back afterwards
// (tests). Not for use while device work runs on other threads.
class ScopedBackend {
public:
    explicit ScopedBackend(std::shared_ptr<Backend> b);
    ~ScopedBackend();
    ScopedBackend(const ScopedBackend&) = delete;
    ScopedBackend& operator=(const ScopedBackend&) = delete;

private:
    std::shared_ptr<Backend> _previous;
};

// The enumerator names of the statuses above, as the CUDA runtime spells them.
const char* KnownErrorName(Status status);

}  // namespace gpu
