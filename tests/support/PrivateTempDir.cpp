// Gives every test process its own temporary folder. CTest runs each test case as
// a process of its own and in parallel; cases that write a file of the same name to
// the temporary folder would otherwise read each other's files.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include <stdlib.h>

namespace {

struct PrivateTempDir {
    std::string dir;
    PrivateTempDir() {
        std::error_code ec;
        std::string pattern = (std::filesystem::temp_directory_path(ec) / "kels-test-XXXXXX").string();
        if (ec) pattern = "/tmp/kels-test-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) return;  // keep the shared folder
        dir = pattern;
        setenv("TMPDIR", dir.c_str(), 1);
    }
    ~PrivateTempDir() {
        if (dir.empty()) return;
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

const PrivateTempDir g_private_temp_dir;

}  // namespace
