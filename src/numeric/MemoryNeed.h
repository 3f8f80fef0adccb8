#pragma once
// The memory a step of the run needs, checked against what the machine has before the
// step allocates it, so that a run too large for the machine ends with a message saying
// how much it needs, what makes the need and how to lower it, instead of failing
// somewhere inside an allocation. Every large table of the engines and selectors is
// checked here.

#include <string>

namespace MemoryNeed {

// Bytes the process can have now: the machine's available memory and free swap (from
// /proc/meminfo, or its physical memory where that is not known), less where the
// process's address-space limit or its control group's memory limit leaves less.
double available_bytes();

// A byte count for people: "512 bytes", "1.5 kB", "176.0 TB" (powers of 1024).
std::string bytes_text(double bytes);

// The tables of one step: those it holds once and those each of its threads holds.
struct Need {
    std::string what;         // the step and the sizes that make its tables ("The 1D scan with ...")
    double shared = 0.0;      // bytes held once
    double per_thread = 0.0;  // bytes each thread holds
    int threads = 1;          // the threads that hold them
    std::string lower;        // what lowers the need, as advice ("lower _Permutation_times")

    double bytes() const;
};

// Throws "<what> needs <bytes> of memory, more than this machine has available
// (<available>); <lower>." when the need exceeds what is available. When the tables of
// the threads are what does not fit (the step would fit on one thread), the message
// names the thread count as the cause and the most threads that fit.
void require(const Need& need);
void require(const Need& need, double available);

// Throws "OMP_NUM_THREADS asks for <threads> threads, more than this system lets a
// process start (<most>); set OMP_NUM_THREADS to <most> or fewer." when threads exceeds
// most (kels::MostThreads() by default): the OpenMP runtime fails, or crashes, starting
// them.
void require_threads(int threads);
void require_threads(int threads, double most);

}  // namespace MemoryNeed
