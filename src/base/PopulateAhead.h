#pragma once
// Maps the pages of a large table that other threads are about to fill, ahead of them,
// on a thread of its own. The first write to each page of a fresh table stops the
// writing thread while the system finds and clears a page for it; on a virtual machine
// that is a trip to the host, and such trips made by several threads at once wait for
// one another (clearing 20 MB took longer on six threads than on one). One thread
// mapping the pages in order, from the front, while the writers parse and compute,
// takes those stops off the writers' path.
//
// The table's bytes are left as they are (the pages are only made present and
// writable: madvise MADV_POPULATE_WRITE), so the writers may write anywhere meanwhile.
// Nothing is started for a run on one thread (its one thread does all the work) or for a
// small table; where the system cannot populate pages the thread ends at once and the
// writers map the pages as before.

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <system_error>
#include <thread>

namespace kels {

class PopulateAhead {
public:
    // Tables smaller than this are left to their writers.
    static constexpr std::size_t kLeast = std::size_t{2} << 20;

    PopulateAhead() = default;
    // Starts mapping the pages of bytes at begin when the run has more than one thread.
    PopulateAhead(void* begin, std::size_t bytes, int run_threads) {
#ifdef MADV_POPULATE_WRITE
        if (run_threads <= 1 || bytes < kLeast) return;
        auto state = std::make_unique<State>();
        const std::uintptr_t first = reinterpret_cast<std::uintptr_t>(begin) / kPage * kPage;
        const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(begin) + bytes + kPage - 1) / kPage * kPage;
        try {
            state->thread = std::thread([first, end, halt = &state->stop] {
                for (std::uintptr_t x = first; x < end && !halt->load(std::memory_order_relaxed);) {
                    const std::uintptr_t next = std::min(end, (x / kStep + 1) * kStep);
                    if (madvise(reinterpret_cast<void*>(x), next - x, MADV_POPULATE_WRITE) != 0) return;
                    x = next;
                }
            });
        } catch (const std::system_error&) {
            return;  // no thread to be had: the writers map the pages
        }
        _state = std::move(state);
#else
        (void)begin, (void)bytes, (void)run_threads;
#endif
    }
    PopulateAhead(PopulateAhead&&) noexcept = default;
    PopulateAhead& operator=(PopulateAhead&& other) noexcept {
        stop();
        _state = std::move(other._state);
        return *this;
    }
    PopulateAhead(const PopulateAhead&) = delete;
    PopulateAhead& operator=(const PopulateAhead&) = delete;
    ~PopulateAhead() { stop(); }

    // Whether a thread was started.
    bool started() const { return _state != nullptr; }
    // Stops at the next step (at most 2 MiB on) and returns when the thread has ended.
    void stop() {
        if (_state) _state->stop.store(true, std::memory_order_relaxed);
        wait();
    }
    // Returns when every page is mapped (or the system refused to).
    void wait() {
        if (!_state) return;
        _state->thread.join();
        _state.reset();
    }

private:
    static constexpr std::uintptr_t kPage = 4096, kStep = std::uintptr_t{2} << 20;
    struct State {
        std::atomic<bool> stop{false};
        std::thread thread;
    };
    std::unique_ptr<State> _state;
};

}  // namespace kels
