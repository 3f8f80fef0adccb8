#pragma once
// Frees what a step no longer needs on a thread of its own while the run goes on. Giving
// a large table back to the system takes the thread that frees it a while (every page
// unmapped, the other threads' address translations flushed); the step after it need
// not wait. The objects are destroyed on that thread; a release waits for the one
// before it, and the last is waited for when the ReleaseBehind is destroyed, so that
// everything is freed before the run ends. A run given one thread frees them at once
// on its own.

#include <omp.h>

#include <system_error>
#include <thread>
#include <tuple>
#include <utility>

namespace kels {

class ReleaseBehind {
public:
    ReleaseBehind() = default;
    ReleaseBehind(const ReleaseBehind&) = delete;
    ReleaseBehind& operator=(const ReleaseBehind&) = delete;
    ~ReleaseBehind() { wait(); }

    // Takes the objects (moved from) and destroys them, in the order given, on a thread
    // of its own; with one thread for the run, or where no thread can be started, they
    // are destroyed here.
    template <class... T>
    void release(T&&... objects) {
        wait();
        std::tuple<std::decay_t<T>...> held(std::move(objects)...);
        if (omp_get_max_threads() > 1) {
            try {
                _thread = std::thread([held = std::move(held)]() mutable { destroy_all(held); });
                return;
            } catch (const std::system_error&) {
            }
        }
        destroy_all(held);
    }

    // The run's own, for steps that end before anything of theirs could hold it: what is
    // released through it is freed at the latest when the program ends.
    static ReleaseBehind& ForRun() {
        static ReleaseBehind behind;
        return behind;
    }

    // Returns when everything released so far is freed.
    void wait() {
        if (_thread.joinable()) _thread.join();
    }

private:
    template <class T>
    static void destroy(T& object) {
        [[maybe_unused]] T gone = std::move(object);
    }
    template <class Tuple>
    static void destroy_all(Tuple& held) {
        std::apply([](auto&... each) { (destroy(each), ...); }, held);
    }

    std::thread _thread;
};

}  // namespace kels
