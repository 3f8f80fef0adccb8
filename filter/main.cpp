#include "filter/Filter.h"

#include <unistd.h>

#include <cstdlib>

// Threads that wait for work sleep unless the user sets OMP_WAIT_POLICY: between
// filter's many short parallel steps (a batch of rows, a block of lines) spinning idle
// threads take the cores that its reading and writing threads need on a shared machine.
// The OpenMP runtime reads the policy when it loads, so the program starts again once
// with it (execv returns only when it fails: then the run goes on as it is).
int main(int argc, char* argv[]) {
    if (!std::getenv("OMP_WAIT_POLICY") && setenv("OMP_WAIT_POLICY", "passive", 1) == 0)
        execv("/proc/self/exe", argv);
    return Gwas::filterMain(argc, argv);
}
