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

#include <exception>
#include <optional>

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

// The loop without scratch: body(i).
template <class Body>
void ParallelFor(int count, Body body) {
    ParallelFor(count, [] { return 0; }, [&body](int&, int i) { body(i); });
}
