#pragma once
// A block of device memory on the calling thread's current device, owned by this
// object. Every device call goes through check_cuda with the call site the caller
// names, so a failure is reported as written at that place and ends the process.
// The block is released when the object dies (or at Release, where the order of
// releases matters); a release that fails is reported like any other call.

#include <cstddef>
#include <utility>

#include "gpu/Backend.h"
#include "gpu/CudaCheck.h"

namespace gpu {

template <class T>
class DeviceBuffer {
public:
    DeviceBuffer() = default;
    // Allocates count elements; release names the call site of the later release.
    DeviceBuffer(std::size_t count, const CallSite& allocate, const CallSite& release)
        : _count(count), _release(release) {
        void* p = nullptr;
        check_cuda(backend().Malloc(&p, bytes()), allocate);
        _ptr = static_cast<T*>(p);
    }
    ~DeviceBuffer() { Release(); }
    DeviceBuffer(DeviceBuffer&& o) noexcept { *this = std::move(o); }
    DeviceBuffer& operator=(DeviceBuffer&& o) noexcept {
        if (this != &o) {
            Release();
            _ptr = std::exchange(o._ptr, nullptr);
            _count = std::exchange(o._count, 0);
            _release = o._release;
        }
        return *this;
    }
    DeviceBuffer(const DeviceBuffer&) = delete;
    DeviceBuffer& operator=(const DeviceBuffer&) = delete;

    T* get() const { return _ptr; }
    std::size_t size() const { return _count; }
    std::size_t bytes() const { return _count * sizeof(T); }

    void Zero(const CallSite& site) { check_cuda(backend().Memset(_ptr, 0, bytes()), site); }
    // Copies the whole block from or to the host.
    void Upload(const T* host, const CallSite& site) {
        check_cuda(backend().Memcpy(_ptr, host, bytes(), CopyKind::HostToDevice), site);
    }
    void Download(T* host, const CallSite& site) const {
        check_cuda(backend().Memcpy(host, _ptr, bytes(), CopyKind::DeviceToHost), site);
    }
    void CopyFrom(const DeviceBuffer& other, const CallSite& site) {
        check_cuda(backend().Memcpy(_ptr, other._ptr, bytes(), CopyKind::DeviceToDevice), site);
    }
    void Release() {
        if (_ptr) check_cuda(backend().Free(std::exchange(_ptr, nullptr)), _release);
        _count = 0;
    }

private:
    T* _ptr = nullptr;
    std::size_t _count = 0;
    CallSite _release{"", 0, {}};
};

}  // namespace gpu
