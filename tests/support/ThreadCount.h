#pragma once
// Sets the OpenMP thread count for a scope.

#include <omp.h>

namespace support {

class ThreadCount {
public:
    explicit ThreadCount(int n) : _old(omp_get_max_threads()) { omp_set_num_threads(n); }
    ~ThreadCount() { omp_set_num_threads(_old); }
    ThreadCount(const ThreadCount&) = delete;
    ThreadCount& operator=(const ThreadCount&) = delete;

private:
    int _old;
};

}  // namespace support
