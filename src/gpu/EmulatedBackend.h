#pragma once
// An emulated device: device memory is host memory, a launch loops over the blocks and
// threads of its grid and runs the kernel's host body (a kernel with a barrier runs its
// first phase for every thread of a block before the second). It offers any number of
// devices with a given amount of memory each, checks every copy and fill against the
// live allocations, reports the launch limits of a current NVIDIA device (DeviceLimits:
// 1024 threads a block, block z at most 64, a grid of at most 2^31 - 1 x 65 535 x
// 65 535 blocks, 48 KB of shared memory; a test may set smaller ones) and refuses every
// launch beyond them as the runtime does, and can be told to fail a given call. The
// current device and the last error belong to the calling thread, as in the CUDA runtime.

#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "gpu/Backend.h"

namespace gpu {

class EmulatedBackend : public Backend {
public:
    // The calls that failures can be injected into.
    enum class Call { SetDevice, Limits, MemGetInfo, Malloc, Memcpy, Memset, Free, Launch, Count };

    // devices: how many (0: none); memory: bytes of each device.
    EmulatedBackend(int devices, std::size_t memory);
    ~EmulatedBackend() override;

    // The nth call of that kind from now on (1: the next one) fails with status and
    // does nothing else; a failed launch runs no thread and leaves status as the last
    // error.
    void FailCall(Call call, int nth, Status status);
    // The next launch of the kernel of that name fails with status.
    void FailLaunch(const std::string& kernel, Status status);
    // Sets the free memory of a device (allocations made later count against it).
    void SetMemory(int device, std::size_t bytes);
    // Sets the launch limits every device reports and enforces from now on.
    void SetLimits(const DeviceLimits& limits);

    // What has been done, for tests.
    int Calls(Call call) const;
    std::size_t BytesInUse(int device) const;
    std::size_t PeakBytes(int device) const;
    const std::vector<std::string>& Launches() const { return _launches; }

    Status DeviceCount(int* count) override;
    Status SetDevice(int device) override;
    Status GetDevice(int* device) override;
    Status Limits(DeviceLimits* limits) override;
    Status MemGetInfo(std::size_t* free_bytes, std::size_t* total_bytes) override;
    Status Malloc(void** ptr, std::size_t bytes) override;
    Status Memcpy(void* dst, const void* src, std::size_t bytes, CopyKind kind) override;
    Status Memset(void* ptr, int value, std::size_t bytes) override;
    Status Free(void* ptr) override;
    Status DeviceSynchronize() override;
    Status GetLastError() override;
    void Launch(const LaunchSpec& spec) override;
    Status DeviceReset() override;
    const char* ErrorName(Status status) const override;

private:
    struct Block {
        int device;
        std::size_t bytes;
        std::unique_ptr<unsigned char[]> data;
    };
    struct Device {
        std::size_t memory = 0, in_use = 0, peak = 0;
    };
    struct Failure {
        Call call;
        int countdown;
        Status status;
    };

    int Current();
    void SetLastError(Status s);
    // True (and the injected status in *status) when this call is to fail.
    bool Injected(Call call, Status* status);
    // True when [p, p + bytes) lies inside one live allocation.
    bool InDeviceMemory(const void* p, std::size_t bytes) const;
    Status CheckLaunch(const LaunchSpec& spec) const;

    const long _id;  // tells this back end's per-thread state from an earlier one's
    std::vector<Device> _devices;
    DeviceLimits _limits;
    std::map<const unsigned char*, Block> _blocks;
    std::vector<Failure> _failures;
    std::map<std::string, Status> _launch_failures;
    int _calls[static_cast<int>(Call::Count)] = {};
    std::vector<std::string> _launches;
    mutable std::mutex _mutex;
};

}  // namespace gpu
