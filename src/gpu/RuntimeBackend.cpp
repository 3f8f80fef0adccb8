// The CUDA runtime back end: each operation is the runtime call of the same name. Only
// the runtime is used (the static runtime loads the driver when it is first needed), so
// the program starts and counts 0 devices on a machine without a GPU driver.
#include <cuda_runtime.h>

#include <map>
#include <memory>
#include <mutex>
#include <utility>

#include "gpu/Backend.h"

namespace gpu {

namespace {

static_assert(cudaSuccess == kSuccess && cudaErrorInvalidValue == kErrorInvalidValue &&
                  cudaErrorMemoryAllocation == kErrorMemoryAllocation &&
                  cudaErrorInitializationError == kErrorInitializationError &&
                  cudaErrorInvalidConfiguration == kErrorInvalidConfiguration &&
                  cudaErrorInsufficientDriver == kErrorInsufficientDriver && cudaErrorNoDevice == kErrorNoDevice &&
                  cudaErrorInvalidDevice == kErrorInvalidDevice &&
                  cudaErrorNoKernelImageForDevice == kErrorNoKernelImageForDevice &&
                  cudaErrorIllegalAddress == kErrorIllegalAddress && cudaErrorLaunchFailure == kErrorLaunchFailure,
              "the device interface numbers its statuses as the CUDA runtime does");

cudaMemcpyKind Kind(CopyKind k) {
    switch (k) {
        case CopyKind::HostToDevice: return cudaMemcpyHostToDevice;
        case CopyKind::DeviceToHost: return cudaMemcpyDeviceToHost;
        case CopyKind::DeviceToDevice: return cudaMemcpyDeviceToDevice;
    }
    return cudaMemcpyDefault;
}

class RuntimeBackend : public Backend {
public:
    Status DeviceCount(int* count) override {
        *count = 0;
        const cudaError_t s = cudaGetDeviceCount(count);
        if (s != cudaSuccess) *count = 0;
        return s;
    }
    Status SetDevice(int device) override { return cudaSetDevice(device); }
    Status GetDevice(int* device) override { return cudaGetDevice(device); }
    Status Limits(DeviceLimits* limits) override {
        int device = 0;
        if (const cudaError_t s = cudaGetDevice(&device); s != cudaSuccess) return s;
        std::lock_guard lock(_limits_mutex);
        auto it = _limits.find(device);
        if (it == _limits.end()) {
            cudaDeviceProp prop{};
            if (const cudaError_t s = cudaGetDeviceProperties(&prop, device); s != cudaSuccess) return s;
            DeviceLimits l;
            l.threads_per_block = static_cast<unsigned>(prop.maxThreadsPerBlock);
            l.block = {static_cast<unsigned>(prop.maxThreadsDim[0]), static_cast<unsigned>(prop.maxThreadsDim[1]),
                       static_cast<unsigned>(prop.maxThreadsDim[2])};
            l.grid = {static_cast<unsigned>(prop.maxGridSize[0]), static_cast<unsigned>(prop.maxGridSize[1]),
                      static_cast<unsigned>(prop.maxGridSize[2])};
            l.shared_bytes = prop.sharedMemPerBlock;
            it = _limits.emplace(device, l).first;
        }
        *limits = it->second;
        return cudaSuccess;
    }
    Status MemGetInfo(std::size_t* free_bytes, std::size_t* total_bytes) override {
        return cudaMemGetInfo(free_bytes, total_bytes);
    }
    Status Malloc(void** ptr, std::size_t bytes) override { return cudaMalloc(ptr, bytes); }
    Status Memcpy(void* dst, const void* src, std::size_t bytes, CopyKind kind) override {
        return cudaMemcpy(dst, src, bytes, Kind(kind));
    }
    Status Memset(void* ptr, int value, std::size_t bytes) override { return cudaMemset(ptr, value, bytes); }
    Status Free(void* ptr) override { return cudaFree(ptr); }
    Status DeviceSynchronize() override { return cudaDeviceSynchronize(); }
    Status GetLastError() override {
        if (_pending != kSuccess) return std::exchange(_pending, kSuccess);
        return cudaGetLastError();
    }
    void Launch(const LaunchSpec& spec) override {
        if (!spec.device) {
            _pending = kErrorNoKernelImageForDevice;
            return;
        }
        spec.device(spec.grid, spec.block, spec.shared_bytes, spec.args, spec.Part());
    }
    Status DeviceReset() override { return cudaDeviceReset(); }
    const char* ErrorName(Status status) const override {
        return cudaGetErrorName(static_cast<cudaError_t>(status));
    }

private:
    // The properties of a device do not change while the process runs: asked once each.
    std::mutex _limits_mutex;
    std::map<int, DeviceLimits> _limits;
    // A launch without device code fails like a launch of a kernel the device has no
    // image for; this thread reads it with its next GetLastError.
    static thread_local Status _pending;
};

thread_local Status RuntimeBackend::_pending = kSuccess;

}  // namespace

std::shared_ptr<Backend> MakeDefaultBackend() { return std::make_shared<RuntimeBackend>(); }

}  // namespace gpu
