#pragma once
// Runs a test on an emulated device: installs it as the process's back end for the
// test's lifetime.

#include <cstddef>
#include <memory>

#include "gpu/EmulatedBackend.h"

namespace gpu_test {

class EmulatedDevice {
public:
    explicit EmulatedDevice(int devices = 1, std::size_t memory = std::size_t{1} << 30)
        : _dev(std::make_shared<gpu::EmulatedBackend>(devices, memory)), _scope(_dev) {}
    gpu::EmulatedBackend* operator->() const { return _dev.get(); }
    gpu::EmulatedBackend& operator*() const { return *_dev; }

private:
    std::shared_ptr<gpu::EmulatedBackend> _dev;
    gpu::ScopedBackend _scope;
};

}  // namespace gpu_test
