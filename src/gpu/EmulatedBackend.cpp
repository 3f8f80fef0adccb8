/*
 * Plays a set of CUDA devices in host memory, with byte accounting, injected failures and kernels
 * run as ordinary functions. Allocations live in one address-ordered map that tells which device
 * owns each block, and copies and fills are checked against it. The current device and last error
 * belong to the calling thread, while the map, counters, limits and pending failures are shared
 * and guarded by _mutex. A launch is validated under that lock, then runs to completion before
 * Launch returns; its error is left for GetLastError.
 */
#include "gpu/EmulatedBackend.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <utility>
#include <vector>

namespace gpu {

namespace {

// Ids start at 1 because a fresh thread state carries owner 0, which must match no back end.
std::atomic<long> g_next_id{1};

// The per-thread state of the runtime: current device and last error, valid only for
// the back end whose id it carries (a thread that last ran under an earlier back end
// starts again on device 0 without an error).
struct ThreadState {
    long owner = 0;
    int device = 0;
    Status last_error = kSuccess;
};
thread_local ThreadState t_state;

ThreadState& State(long id) {
    // An unknown owner means the state was left by another back end or never used, so both device
    // and error start over.
    if (t_state.owner != id) t_state = ThreadState{id, 0, kSuccess};
    return t_state;
}

}  // namespace

EmulatedBackend::EmulatedBackend(int devices, std::size_t memory)
    : _id(g_next_id.fetch_add(1)), _devices(static_cast<std::size_t>(std::max(devices, 0))) {
    for (Device& d : _devices) d.memory = memory;
}

EmulatedBackend::~EmulatedBackend() = default;

void EmulatedBackend::FailCall(Call call, int nth, Status status) {
    std::lock_guard lock(_mutex);
    // The count runs from now on, not from the first call ever made: nth = 1 fails the next call
    // of that kind.
    _failures.push_back({call, nth, status});
}

void EmulatedBackend::FailLaunch(const std::string& kernel, Status status) {
    std::lock_guard lock(_mutex);
    // One failure is kept per kernel name, so a second request replaces the first; Launch removes
    // it once used.
    _launch_failures[kernel] = status;
}

void EmulatedBackend::SetMemory(int device, std::size_t bytes) {
    std::lock_guard lock(_mutex);
    _devices.at(static_cast<std::size_t>(device)).memory = bytes;
}

void EmulatedBackend::SetLimits(const DeviceLimits& limits) {
    std::lock_guard lock(_mutex);
    _limits = limits;
}

int EmulatedBackend::Calls(Call call) const {
    std::lock_guard lock(_mutex);
    return _calls[static_cast<int>(call)];
}

std::size_t EmulatedBackend::BytesInUse(int device) const {
    std::lock_guard lock(_mutex);
    return _devices.at(static_cast<std::size_t>(device)).in_use;
}

std::size_t EmulatedBackend::PeakBytes(int device) const {
    std::lock_guard lock(_mutex);
    return _devices.at(static_cast<std::size_t>(device)).peak;
}

// Needs no lock, since the state is thread-local; methods already holding _mutex can therefore
// call it.
int EmulatedBackend::Current() { return State(_id).device; }

void EmulatedBackend::SetLastError(Status s) { State(_id).last_error = s; }

// The caller must hold _mutex. Counts the call, then counts down the pending failures of the same
// kind until one fires. That one is removed and ends the scan, so entries behind it do not count
// this call: countdowns of 1 and 2 make the first and the third call fail.
bool EmulatedBackend::Injected(Call call, Status* status) {
    ++_calls[static_cast<int>(call)];
    for (auto it = _failures.begin(); it != _failures.end(); ++it) {
        if (it->call != call || --it->countdown > 0) continue;
        *status = it->status;
        _failures.erase(it);
        return true;
    }
    return false;
}

Status EmulatedBackend::DeviceCount(int* count) {
    *count = static_cast<int>(_devices.size());
    return _devices.empty() ? kErrorNoDevice : kSuccess;
}

Status EmulatedBackend::SetDevice(int device) {
    std::lock_guard lock(_mutex);
    Status s = kSuccess;
    // Injection comes before the argument checks, so a planned failure also hits a call that would
    // have been rejected anyway.
    if (Injected(Call::SetDevice, &s)) return s;
    if (device < 0 || static_cast<std::size_t>(device) >= _devices.size()) return kErrorInvalidDevice;
    State(_id).device = device;
    return kSuccess;
}

Status EmulatedBackend::GetDevice(int* device) {
    *device = Current();
    return _devices.empty() ? kErrorNoDevice : kSuccess;
}

Status EmulatedBackend::Limits(DeviceLimits* limits) {
    std::lock_guard lock(_mutex);
    Status s = kSuccess;
    if (Injected(Call::Limits, &s)) return s;
    if (_devices.empty()) return kErrorNoDevice;
    *limits = _limits;
    return kSuccess;
}

Status EmulatedBackend::MemGetInfo(std::size_t* free_bytes, std::size_t* total_bytes) {
    std::lock_guard lock(_mutex);
    Status s = kSuccess;
    if (Injected(Call::MemGetInfo, &s)) return s;
    if (_devices.empty()) return kErrorNoDevice;
    // SetMemory can shrink a device below what it already holds; free memory is then reported as 0
    // instead of a wrapped unsigned difference.
    const Device& d = _devices[static_cast<std::size_t>(Current())];
    *free_bytes = d.memory > d.in_use ? d.memory - d.in_use : 0;
    *total_bytes = d.memory;
    return kSuccess;
}

Status EmulatedBackend::Malloc(void** ptr, std::size_t bytes) {
    std::lock_guard lock(_mutex);
    *ptr = nullptr;
    Status s = kSuccess;
    if (Injected(Call::Malloc, &s)) return s;
    if (_devices.empty()) return kErrorNoDevice;
    // An empty request succeeds with a null pointer and creates no block.
    if (bytes == 0) return kSuccess;
    const int dev = Current();
    Device& d = _devices[static_cast<std::size_t>(dev)];
    // Compares without adding, so a huge request cannot wrap. With 100 bytes of memory and 60 in
    // use, 50 bytes fail because 60 > 50, and 40 bytes still fit because 60 > 60 is false.
    if (bytes > d.memory || d.in_use > d.memory - bytes) return kErrorMemoryAllocation;
    // Fresh device memory holds no meaningful values; a recognisable pattern shows a
    // kernel that reads what nobody wrote.
    auto data = std::make_unique<unsigned char[]>(bytes);
    std::memset(data.get(), 0xA5, bytes);
    // The address is taken before the array is moved into the map; moving the owner does not move
    // the memory.
    const unsigned char* key = data.get();
    *ptr = data.get();
    _blocks.emplace(key, Block{dev, bytes, std::move(data)});
    d.in_use += bytes;
    d.peak = std::max(d.peak, d.in_use);
    return kSuccess;
}

// Tells whether the whole range lies inside a single block. upper_bound finds the first block
// starting after p, so the one before it is the only candidate. For a block of 100 bytes and p 40
// bytes into it, 60 bytes pass and 61 do not. The caller must hold _mutex.
bool EmulatedBackend::InDeviceMemory(const void* p, std::size_t bytes) const {
    const auto* c = static_cast<const unsigned char*>(p);
    auto it = _blocks.upper_bound(c);
    if (it == _blocks.begin()) return false;
    --it;
    const std::size_t offset = static_cast<std::size_t>(c - it->first);
    return c >= it->first && offset <= it->second.bytes && bytes <= it->second.bytes - offset;
}

Status EmulatedBackend::Memcpy(void* dst, const void* src, std::size_t bytes, CopyKind kind) {
    std::lock_guard lock(_mutex);
    Status s = kSuccess;
    if (Injected(Call::Memcpy, &s)) return s;
    if (bytes == 0) return kSuccess;
    // A device-to-device copy makes both flags true, so both ends are checked; a host pointer is
    // only tested for null.
    const bool dst_dev = kind != CopyKind::DeviceToHost;
    const bool src_dev = kind != CopyKind::HostToDevice;
    if (!dst || !src || (dst_dev && !InDeviceMemory(dst, bytes)) || (src_dev && !InDeviceMemory(src, bytes)))
        return kErrorInvalidValue;
    // memmove keeps the copy defined even when both ranges overlap within one block.
    std::memmove(dst, src, bytes);
    return kSuccess;
}

Status EmulatedBackend::Memset(void* ptr, int value, std::size_t bytes) {
    std::lock_guard lock(_mutex);
    Status s = kSuccess;
    if (Injected(Call::Memset, &s)) return s;
    if (bytes == 0) return kSuccess;
    if (!InDeviceMemory(ptr, bytes)) return kErrorInvalidValue;
    std::memset(ptr, value, bytes);
    return kSuccess;
}

Status EmulatedBackend::Free(void* ptr) {
    std::lock_guard lock(_mutex);
    Status s = kSuccess;
    if (Injected(Call::Free, &s)) return s;
    if (!ptr) return kSuccess;
    auto it = _blocks.find(static_cast<const unsigned char*>(ptr));
    if (it == _blocks.end()) return kErrorInvalidValue;
    // The bytes go back to the device that allocated them, whichever device is current now. This
    // has to precede the erase, which destroys the block's record.
    _devices[static_cast<std::size_t>(it->second.device)].in_use -= it->second.bytes;
    _blocks.erase(it);
    return kSuccess;
}

// There is nothing to wait for, as kernels finish inside Launch. The error is only looked at here;
// GetLastError is what clears it.
Status EmulatedBackend::DeviceSynchronize() { return State(_id).last_error; }

Status EmulatedBackend::GetLastError() {
    ThreadState& st = State(_id);
    return std::exchange(st.last_error, kSuccess);
}

Status EmulatedBackend::CheckLaunch(const LaunchSpec& spec) const {
    const Dim3 g = spec.grid, b = spec.block;
    const DeviceLimits& l = _limits;
    if (g.x == 0 || g.y == 0 || g.z == 0 || b.x == 0 || b.y == 0 || b.z == 0) return kErrorInvalidConfiguration;
    if (g.x > l.grid.x || g.y > l.grid.y || g.z > l.grid.z) return kErrorInvalidConfiguration;
    if (b.x > l.block.x || b.y > l.block.y || b.z > l.block.z) return kErrorInvalidConfiguration;
    // Widening the first factor makes the whole product 64 bits wide.
    if (static_cast<unsigned long long>(b.x) * b.y * b.z > l.threads_per_block) return kErrorInvalidConfiguration;
    if (spec.shared_bytes + spec.static_shared_bytes > l.shared_bytes) return kErrorInvalidValue;
    if (!spec.phases[0]) return kErrorInvalidValue;
    return kSuccess;
}

void EmulatedBackend::Launch(const LaunchSpec& spec) {
    Status s = kSuccess;
    {
        std::lock_guard lock(_mutex);
        // Recorded before any check, so refused launches appear in the list too.
        _launches.emplace_back(spec.name);
        // A failure set by call count wins over one set by kernel name, which then stays pending
        // for a later launch. The lock is released after this block, so kernels of several devices
        // can run at the same time.
        if (!Injected(Call::Launch, &s)) {
            if (_devices.empty()) {
                s = kErrorNoDevice;
            } else if (auto it = _launch_failures.find(spec.name); it != _launch_failures.end()) {
                s = it->second;
                _launch_failures.erase(it);
            } else {
                s = CheckLaunch(spec);
            }
        }
    }
    if (s != kSuccess) {
        SetLastError(s);
        return;
    }
    const Dim3 g = spec.grid, b = spec.block;
    // A split grid is launched in parts; the kernel must see the whole grid's size and its block's
    // place in it, not those of the part.
    const GridPart part = spec.Part();
    const long long blocks = static_cast<long long>(g.x) * g.y * g.z;
    const int phases = spec.phases[1] ? 2 : 1;
    // Blocks are independent, so they may run on several host threads; each writes what
    // its own threads write on a device.
#pragma omp parallel
    {
        // Each host thread has one shared-memory buffer and reuses it for all its blocks, so a
        // kernel has to write shared values before reading them. At least one byte keeps data() a
        // real pointer.
        std::vector<unsigned char> shared(std::max<std::size_t>(spec.shared_bytes + spec.static_shared_bytes, 1));
#pragma omp for schedule(static)
        for (long long k = 0; k < blocks; ++k) {
            ThreadCtx c;
            c.block_dim = b;
            c.grid_dim = part.whole;
            // Unpacks k with x running fastest. For a 4 x 3 x 2 grid, k = 17 gives x = 1, y = 4 %
            // 3 = 1 and z = 4 / 3 = 1, and indeed 1 + 4 + 12 = 17.
            c.block = {part.origin.x + static_cast<unsigned>(k % g.x), part.origin.y + static_cast<unsigned>(k / g.x % g.y),
                       part.origin.z + static_cast<unsigned>(k / g.x / g.y)};
            // All threads of the block finish the first phase before the second starts, which has
            // the effect of a barrier between them; the threads run one after another, so a phase
            // cannot wait for another thread.
            for (int p = 0; p < phases; ++p)
                for (unsigned z = 0; z < b.z; ++z)
                    for (unsigned y = 0; y < b.y; ++y)
                        for (unsigned x = 0; x < b.x; ++x) {
                            c.thread = {x, y, z};
                            spec.phases[p](spec.args, c, shared.data());
                        }
        }
    }
}

Status EmulatedBackend::DeviceReset() {
    std::lock_guard lock(_mutex);
    if (_devices.empty()) return kErrorNoDevice;
    const int dev = Current();
    // Only blocks of the current device go, and erase returns the next valid iterator. Peak use,
    // call counts and pending failures survive a reset.
    for (auto it = _blocks.begin(); it != _blocks.end();) {
        if (it->second.device == dev) {
            _devices[static_cast<std::size_t>(dev)].in_use -= it->second.bytes;
            it = _blocks.erase(it);
        } else {
            ++it;
        }
    }
    State(_id).last_error = kSuccess;
    return kSuccess;
}

const char* EmulatedBackend::ErrorName(Status status) const { return KnownErrorName(status); }

}  // namespace gpu
