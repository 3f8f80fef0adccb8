#pragma once
// Runs the real Kels program (KELS_BINARY) in a folder of its own for end-to-end tests:
// the configuration goes to run.cfg there, the report to out.pre, the console to
// stdout.txt.

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace support {

struct KelsRun {
    int status = -1000;  // the exit status (255 after an error)
    std::string console;
    std::string report;  // without its closing time line when it has one
    bool time_line = false;
};

inline std::string ReadAll(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline KelsRun RunKels(const std::filesystem::path& dir, const std::vector<std::string>& args) {
    std::string cmd = "cd '" + dir.string() + "' && '" KELS_BINARY "' -wf no -c run.cfg -o '" +
                      (dir / "out.pre").string() + "'";
    for (const auto& a : args) cmd += " '" + a + "'";
    cmd += " >stdout.txt 2>&1";
    std::ofstream(dir / "run.cfg");
    const int raw = std::system(cmd.c_str());
    KelsRun run;
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1000;
    run.console = ReadAll(dir / "stdout.txt");
    run.report = ReadAll(dir / "out.pre");
    const auto at = run.report.rfind("\nTime used: ");
    if (at != std::string::npos &&
        std::regex_match(run.report.substr(at + 1), std::regex("Time used: [0-9]+:[0-9]+:[0-9]+\n"))) {
        run.report.resize(at + 1);
        run.time_line = true;
    }
    return run;
}

}  // namespace support
