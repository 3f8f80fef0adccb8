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

// Bounds of runs of consecutive indices 0 .. count-1 for a dynamic schedule over the
// threads: runs of about count / (8 threads) at first, so that a thread held up by other
// work does not hold up the loop, but not under least (for bodies whose first index of a
// run costs more) while the loop has twice that for every thread; shortening towards the
// end (to a single index) so that the threads finish together. Run k is
// [bounds[k], bounds[k + 1]).
inline std::vector<int> TaperedRuns(int count, int threads, int least = 1) {
    const int t = std::max(threads, 1);
    const int longest = std::max({1, count / (8 * t), std::min(least, count / (2 * t))});
    std::vector<int> bounds{0};
    for (int a = 0; a < count;) {
        a += std::clamp((count - a) / (2 * t), 1, longest);
        bounds.push_back(a);
    }
    return bounds;
}

// The loop without scratch: body(i).
template <class Body>
void ParallelFor(int count, Body body) {
    ParallelFor(count, [] { return 0; }, [&body](int&, int i) { body(i); });
}
