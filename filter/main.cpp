#include "filter/Filter.h"

#include <unistd.h>

#include <climits>
#include <cstdlib>

// Threads that wait for work sleep unless the user sets OMP_WAIT_POLICY: between
// filter's many short parallel steps (a batch of rows, a block of lines) spinning idle
// threads take the cores that its reading and writing threads need on a shared machine.
// The OpenMP runtime reads the policy when it loads, so the program starts again once
// with it.
int main(int argc, char* argv[]) {
    char self[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n > 0 && !std::getenv("OMP_WAIT_POLICY") && setenv("OMP_WAIT_POLICY", "passive", 1) == 0) {
        self[n] = '\0';
        execv(self, argv);
    }
    return Gwas::filterMain(argc, argv);
}
