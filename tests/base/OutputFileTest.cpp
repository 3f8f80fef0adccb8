#include "base/OutputFile.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>

#include "base/Error.h"
#include "support/TextFile.h"

namespace fs = std::filesystem;

namespace {

const std::string kName = "report(*.pre) file";
// More than the file's buffer holds, so that part of it reaches the file before the end.
const std::string kLong(200000, 'n');

class OutputFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / "output-file";
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    std::string at(const std::string& name) const { return (dir / name).string(); }
    void write(const std::string& name, const std::string& text) const {
        std::ofstream(at(name), std::ios::binary) << text;
    }
    // What the folder holds: a temporary left behind shows here.
    std::set<std::string> names() const {
        std::set<std::string> all;
        for (const auto& e : fs::directory_iterator(dir)) all.insert(e.path().filename().string());
        return all;
    }

    fs::path dir;
};

// Until the commit the target keeps its earlier text, also while the new one is being
// written; the commit puts the whole new text there (a longer earlier text leaves no
// tail), keeps the earlier file's permissions, writes a link's file and leaves the link.
TEST_F(OutputFileTest, CommitPutsTheWholeTextInPlace) {
    write("r.pre", std::string(300000, 'o'));
    fs::permissions(at("r.pre"), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    {
        kels::OutputFile file(at("r.pre"), kName);
        file.stream() << kLong;
        file.stream().flush();
        EXPECT_EQ(file_text(at("r.pre")), std::string(300000, 'o'));
        EXPECT_EQ(names().size(), 2u);  // the target and the temporary beside it
        file.commit();
    }
    EXPECT_EQ(file_text(at("r.pre")), kLong);
    EXPECT_EQ(fs::status(at("r.pre")).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

    {
        kels::OutputFile file(at("new.pre"), kName);
        file.stream() << "made";
        file.commit();
    }
    EXPECT_EQ(file_text(at("new.pre")), "made");

    fs::create_symlink("new.pre", dir / "link.pre");
    {
        kels::OutputFile file(at("link.pre"), kName);
        file.stream() << "through the link";
        file.commit();
    }
    EXPECT_TRUE(fs::is_symlink(dir / "link.pre"));
    EXPECT_EQ(file_text(at("new.pre")), "through the link");
    EXPECT_EQ(names(), (std::set<std::string>{"r.pre", "new.pre", "link.pre"}));
}

// A file given up before its commit (an error of the run) leaves the earlier file as it
// was, a new path without a file, and no temporary.
TEST_F(OutputFileTest, UncommittedFileLeavesTheEarlierOne) {
    write("r.pre", "earlier report\n");
    try {
        kels::OutputFile file(at("r.pre"), kName);
        file.stream() << kLong;
        kels::OutputFile fresh(at("fresh.pre"), kName);
        fresh.stream() << kLong;
        throw std::runtime_error("the analysis failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(file_text(at("r.pre")), "earlier report\n");
    EXPECT_EQ(names(), (std::set<std::string>{"r.pre"}));
}

// What a child process wrote to the pipe, and how it ended.
struct ChildEnd {
    int status;
    std::string text;
};

ChildEnd in_child(const std::function<std::string()>& body) {
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0) return {-1, "no pipe"};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipe_fds[0]);
        const std::string text = body();
        const ssize_t sent = ::write(pipe_fds[1], text.data(), text.size());
        ::_exit(sent == static_cast<ssize_t>(text.size()) ? 0 : 1);
    }
    ::close(pipe_fds[1]);
    std::string text;
    char buf[4096];
    for (ssize_t n; (n = ::read(pipe_fds[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(n));
    ::close(pipe_fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return {status, text};
}

// The message of the kels::Error that f throws, or "no error".
std::string error_of(const std::function<void()>& f) {
    try {
        f();
    } catch (const kels::Error& e) {
        return e.what();
    }
    return "no error";
}

// A write that fails names the file and the system's reason and leaves no cut file: a
// full device, and a file that outgrows what the process may write (as on a full disk,
// where the text was cut at 4 096 bytes). A file that cannot be made is refused at once.
TEST_F(OutputFileTest, FailuresNameTheFileAndTheReason) {
    EXPECT_EQ(error_of([] {
                  kels::OutputFile full("/dev/full", kName);
                  EXPECT_FALSE(full.has_temporary());
                  full.stream() << "a report\n";
                  full.commit();
              }),
              "Can not write report(*.pre) file \"/dev/full\". No space left on device.");

    write("r.pre", "earlier report\n");
    const ChildEnd end = in_child([&] {
        ::signal(SIGXFSZ, SIG_IGN);  // the write fails instead of ending the process
        const rlimit limit{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        return error_of([&] {
            kels::OutputFile file(at("r.pre"), kName);
            file.stream() << kLong;
            file.commit();
        });
    });
    EXPECT_EQ(end.status, 0);
    EXPECT_EQ(end.text, "Can not write report(*.pre) file \"" + at("r.pre") + "\". File too large.");
    EXPECT_EQ(file_text(at("r.pre")), "earlier report\n");
    EXPECT_EQ(names(), (std::set<std::string>{"r.pre"}));

    const std::string missing = at("none/r.pre");
    EXPECT_EQ(error_of([&] { kels::OutputFile file(missing, kName); }),
              "Can not open report(*.pre) file \"" + missing + "\". No such file or directory.");
    // A program reports in its own words.
    const auto own_words = [](const kels::OutputFailure& f) {
        throw kels::Error(f.name + (f.made ? " not written: " : " not made: ") + f.reason());
    };
    EXPECT_EQ(error_of([&] { kels::OutputFile file(missing, "map", own_words); }),
              "map not made: No such file or directory");
    EXPECT_EQ(error_of([&] {
                  kels::OutputFile file("/dev/full", "map", own_words);
                  file.stream() << "x";
                  file.close();
              }),
              "map not written: No space left on device");
    if (::geteuid() != 0) {  // root may write any file
        fs::permissions(at("r.pre"), fs::perms::owner_read);
        EXPECT_EQ(error_of([&] { kels::OutputFile file(at("r.pre"), kName); }),
                  "Can not open report(*.pre) file \"" + at("r.pre") + "\". Permission denied.");
    }
}

// SIGTERM, SIGINT and SIGHUP remove the temporaries and end the process by the signal;
// a signal the process ignored stays ignored.
TEST_F(OutputFileTest, SignalsRemoveTheTemporaries) {
    write("r.pre", "earlier report\n");
    const struct {
        int signal;
        bool ignored;
    } cases[] = {{SIGTERM, false}, {SIGINT, false}, {SIGHUP, false}, {SIGINT, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.signal);
        const ChildEnd end = in_child([&] {
            if (c.ignored) ::signal(c.signal, SIG_IGN);
            kels::OutputFile::RemoveTemporariesOnSignals();
            kels::OutputFile file(at("r.pre"), kName);
            file.stream() << kLong;
            file.stream().flush();
            ::raise(c.signal);
            return std::string("went on");
        });
        if (c.ignored) {
            EXPECT_EQ(end.status, 0);
            EXPECT_EQ(end.text, "went on");
        } else {
            EXPECT_TRUE(WIFSIGNALED(end.status) && WTERMSIG(end.status) == c.signal) << end.status;
        }
        EXPECT_EQ(file_text(at("r.pre")), "earlier report\n");
        EXPECT_EQ(names(), (std::set<std::string>{"r.pre"}));
    }
}

}  // namespace
