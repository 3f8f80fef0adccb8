#include "base/SystemLimits.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

TEST(SystemLimits, SomeThreadsCanStart) { EXPECT_GE(kels::MostThreads(), 1.0); }

// Devices and pipes give their content once or without end; a regular file, a folder (its
// own message elsewhere), a missing file (the reader's) and no path at all are not named.
TEST(SystemLimits, IrregularFilesAreDevicesPipesAndSockets) {
    const fs::path dir = fs::temp_directory_path() / ("kels-limits-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::ofstream(dir / "regular.txt") << "x\n";
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    fs::create_symlink(dir / "regular.txt", dir / "link");
    fs::create_symlink("/dev/zero", dir / "link-to-device");
    struct Case {
        std::string path;
        bool irregular;
    };
    for (const Case& c : {Case{"/dev/zero", true}, Case{"/dev/full", true}, Case{(dir / "pipe").string(), true},
                          Case{(dir / "link-to-device").string(), true}, Case{(dir / "regular.txt").string(), false},
                          Case{(dir / "link").string(), false}, Case{dir.string(), false},
                          Case{(dir / "missing").string(), false}, Case{"", false}})
        EXPECT_EQ(kels::NamesIrregularFile(c.path), c.irregular) << c.path;
    fs::remove_all(dir);
}

}  // namespace
