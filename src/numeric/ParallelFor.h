#pragma once
// A loop over 0 .. count-1 on the OpenMP threads, for the scans, the pair and triplet
// scans and the selectors: each thread makes its own scratch once (setup()) and
// reuses it for every index it runs (body(scratch, i)), so the loop allocates nothing
// per index. The schedule is static, so which thread runs an index never changes the
// result as long as the body writes only slot i of its outputs. An error thrown by
// any thread, in its setup or its body, stops that thread's work and the first one
// caught is thrown again on the calling thread after the loop. threads > 0 runs the
// loop on at most that many threads (one per device, for instance). chunk > 0 hands out
// runs of chunk indices to whichever thread is free (dynamic schedule), for bodies whose
// results do not depend on which thread runs an index or after which other index.

#include <omp.h>

#include <algorithm>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

template <class Setup, class Body>
void ParallelFor(int count, Setup setup, Body body, int threads = 0, int chunk = 0) {
    std::exception_ptr error;
    auto keep = [&error] {
#pragma omp critical(kels_parallel_for_error)
        if (!error) error = std::current_exception();
    };
#pragma omp parallel num_threads(threads > 0 ? threads : omp_get_max_threads())
    {
        std::optional<decltype(setup())> scratch;
        try {
            scratch.emplace(setup());
        } catch (...) {
            keep();
        }
        const auto run = [&](int i) {
            if (!scratch) return;
            try {
                body(*scratch, i);
            } catch (...) {
                keep();
            }
        };
        if (chunk > 0) {
#pragma omp for schedule(dynamic, chunk)
            for (int i = 0; i < count; ++i) run(i);
        } else {
#pragma omp for schedule(static)
            for (int i = 0; i < count; ++i) run(i);
        }
    }
    if (error) std::rethrow_exception(error);
}

// A loop over 0 .. count-1 for bodies that cost less right after the index before them
// (state carried from one index to the next): each thread runs a share of consecutive
// indices in order, and a thread whose share is done takes the upper half of the largest
// share left (the last index of a share too), so that a thread held up by other work
// does not hold up the loop and the threads finish together. Scratch and errors as in
// ParallelFor; the body's results must not depend on which thread runs an index or
// after which other index.
template <class Setup, class Body>
void ParallelShares(int count, Setup setup, Body body) {
    struct alignas(64) Share {
        std::mutex lock;
        int next = 0, end = 0;
    };
    const int most = std::max(omp_get_max_threads(), 1);
    const auto shares = std::make_unique<Share[]>(static_cast<std::size_t>(most));
    std::exception_ptr error;
    auto keep = [&error] {
#pragma omp critical(kels_parallel_for_error)
        if (!error) error = std::current_exception();
    };
#pragma omp parallel num_threads(most)
    {
        const int threads = omp_get_num_threads(), me = omp_get_thread_num();
        Share& own = shares[static_cast<std::size_t>(me)];
        own.next = static_cast<int>(static_cast<long long>(count) * me / threads);
        own.end = static_cast<int>(static_cast<long long>(count) * (me + 1) / threads);
        std::optional<decltype(setup())> scratch;
        try {
            scratch.emplace(setup());
        } catch (...) {
            keep();
        }
#pragma omp barrier
        for (;;) {
            int i = -1;
            {
                const std::lock_guard<std::mutex> hold(own.lock);
                if (own.next < own.end) i = own.next++;
            }
            if (i >= 0) {
                if (!scratch) continue;
                try {
                    body(*scratch, i);
                } catch (...) {
                    keep();
                }
                continue;
            }
            // The upper half of the largest share left; none left: done.
            int victim = -1, left = 0;
            for (int v = 0; v < threads; ++v) {
                const std::lock_guard<std::mutex> hold(shares[static_cast<std::size_t>(v)].lock);
                const int rest = shares[static_cast<std::size_t>(v)].end - shares[static_cast<std::size_t>(v)].next;
                if (rest > left) {
                    left = rest;
                    victim = v;
                }
            }
            if (victim < 0) break;
            Share& other = shares[static_cast<std::size_t>(victim)];
            const std::scoped_lock hold(own.lock, other.lock);
            const int rest = other.end - other.next;
            if (rest < 1) continue;
            own.end = other.end;
            other.end -= (rest + 1) / 2;
            own.next = other.end;
        }
    }
    if (error) std::rethrow_exception(error);
}

// The loop without scratch: body(i).
template <class Body>
void ParallelFor(int count, Body body) {
    ParallelFor(count, [] { return 0; }, [&body](int&, int i) { body(i); });
}
