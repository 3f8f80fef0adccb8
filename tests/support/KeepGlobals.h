#pragma once
// Restores process-wide settings when a test ends: keeps the values the given
// variables hold at construction and writes them back on destruction.
//   support::KeepGlobals<int, int> keep{g_CudaDeviceCount, THREAD_NUM};

#include <tuple>

namespace support {

template <class... T>
class KeepGlobals {
public:
    explicit KeepGlobals(T&... vars) : _vars(vars...), _saved(vars...) {}
    ~KeepGlobals() { _vars = _saved; }
    KeepGlobals(const KeepGlobals&) = delete;
    KeepGlobals& operator=(const KeepGlobals&) = delete;

private:
    std::tuple<T&...> _vars;
    std::tuple<T...> _saved;
};

}  // namespace support
