#pragma once
// Runs a shell command as a child process and reports its wall time, CPU time (user and
// system, all threads), peak resident memory and exit status, for the benchmarks that
// time whole programs.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

struct Measure {
    double seconds = 0.0;
    long peakKiB = 0;
    int status = 0;
    double cpuSeconds = 0.0;
};

inline Measure runMeasured(const std::string& command) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const auto cpu = [](const timeval& t) { return static_cast<double>(t.tv_sec) + 1e-6 * static_cast<double>(t.tv_usec); };
    return {seconds, usage.ru_maxrss, WIFEXITED(status) ? WEXITSTATUS(status) : -1,
            cpu(usage.ru_utime) + cpu(usage.ru_stime)};
}
