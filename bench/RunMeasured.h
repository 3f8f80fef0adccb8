#pragma once
// Runs a shell command, or a program straight (without a shell in between), as a child
// process and reports its wall time, CPU time (user and system, all threads), peak
// resident memory and exit status, for the benchmarks that time whole programs.

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

struct Measure {
    double seconds = 0.0;
    long peakKiB = 0;
    int status = 0;
    double cpuSeconds = 0.0;
};

// Waits for the child pid started at start.
inline Measure waitMeasured(pid_t pid, std::chrono::steady_clock::time_point start) {
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const auto cpu = [](const timeval& t) { return static_cast<double>(t.tv_sec) + 1e-6 * static_cast<double>(t.tv_usec); };
    return {seconds, usage.ru_maxrss, WIFEXITED(status) ? WEXITSTATUS(status) : -1,
            cpu(usage.ru_utime) + cpu(usage.ru_stime)};
}

inline Measure runMeasured(const std::string& command) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    return waitMeasured(pid, start);
}

// A program run straight: its arguments (the first found on the PATH), the folder it runs
// in, variables set in its environment, and the file its output goes to.
struct Program {
    std::vector<std::string> argv;
    std::string dir;
    std::vector<std::pair<std::string, std::string>> env;
    std::string out = "/dev/null";
};

inline Measure runMeasured(const Program& p) {
    // Everything the child needs is made before the fork.
    std::vector<std::string> envText;
    for (char** e = environ; *e; ++e) {
        bool replaced = false;
        for (const auto& kv : p.env) replaced |= std::strncmp(*e, (kv.first + "=").c_str(), kv.first.size() + 1) == 0;
        if (!replaced) envText.emplace_back(*e);
    }
    for (const auto& [k, v] : p.env) envText.push_back(k + "=" + v);
    std::vector<std::string> args = p.argv;
    std::vector<char*> envp, argv;
    for (std::string& e : envText) envp.push_back(e.data());
    for (std::string& a : args) argv.push_back(a.data());
    envp.push_back(nullptr);
    argv.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        const int fd = open(p.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0 || chdir(p.dir.c_str()) != 0) _exit(127);
        dup2(fd, 1);
        dup2(fd, 2);
        execvpe(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    return waitMeasured(pid, start);
}
