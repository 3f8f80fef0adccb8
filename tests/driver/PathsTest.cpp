/*
 * Pins down path handling as plain text: changing the last extension, placing a report relative to
 * its input, and telling absolute paths and folders apart. No files are created here, and
 * drive-letter and slash spellings are expected to work on whatever system runs the tests. The
 * first two jobs are table-driven, with each row carrying its inputs and the exact string
 * expected, while a final test checks the remaining two functions directly.
 */
#include "driver/Paths.h"

#include <gtest/gtest.h>

#include "support/CaseName.h"

namespace {

struct ExtensionCase {
    std::string path;
    std::optional<std::string> extension;
    std::string expected;
};
// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// its type. A null extension prints as "-".
void PrintTo(const ExtensionCase& c, std::ostream* os) { *os << c.path << ' ' << c.extension.value_or("-"); }

class ChangeExtension : public ::testing::TestWithParam<ExtensionCase> {};

TEST_P(ChangeExtension, ReplacesTheLastExtension) {
    const auto& c = GetParam();
    EXPECT_EQ(change_extension(c.path, c.extension), c.expected);
}

// A null extension removes the last one and nothing more: "x.tar.gz" becomes "x.tar", while "x"
// has none to lose and stays the same.
INSTANTIATE_TEST_SUITE_P(
    Paths, ChangeExtension,
    ::testing::Values(ExtensionCase{"D:\\d\\x.txt", "pre", "D:\\d\\x.pre"}, ExtensionCase{"data", "pre", "data.pre"},
                      ExtensionCase{"Kels.exe", "cfg", "Kels.cfg"}, ExtensionCase{"x.tar.gz", std::nullopt, "x.tar"},
                      ExtensionCase{"x", std::nullopt, "x"},
                      // A '.' in a folder name starts no extension.
                      ExtensionCase{"./Kels", "cfg", "./Kels.cfg"},
                      ExtensionCase{"D:\\a.b\\data", "pre", "D:\\a.b\\data.pre"},
                      ExtensionCase{"/opt/k.1/bin/Kels", "cfg", "/opt/k.1/bin/Kels.cfg"},
                      ExtensionCase{"../run/x.pno", "pre", "../run/x.pre"}),
    support::CaseNames([](const ExtensionCase& c) {
        return support::Label(support::Spelled(c.path), "to", c.extension.value_or("none"));
    }));

struct ReportCase {
    std::string out, input, expected;
};
void PrintTo(const ReportCase& c, std::ostream* os) { *os << '"' << c.out << "\" " << c.input; }

class ReportPath : public ::testing::TestWithParam<ReportCase> {};
// Both fields go into the name because GoogleTest needs unique names within an instantiation, and
// the same out value recurs with different inputs.
const auto kReportNames = support::CaseNames([](const ReportCase& c) {
    return support::Label(support::Spelled(c.out), "beside", support::Spelled(c.input));
});

TEST_P(ReportPath, FollowsTheInputFile) {
    const auto& c = GetParam();
    EXPECT_EQ(report_path(c.out, c.input), c.expected);
}

// An empty out borrows the input's name, a relative one lands in the input's folder, and an
// absolute one stays where it is. The extension "pre" is added only where out has none; "res."
// counts as having none and becomes "res.pre", not "res..pre".
INSTANTIATE_TEST_SUITE_P(
    Windows, ReportPath,
    ::testing::Values(ReportCase{"", "D:\\d\\x.txt", "D:\\d\\x.pre"}, ReportCase{"res", "D:\\d\\x.txt", "D:\\d\\res.pre"},
                      ReportCase{"res.", "D:\\d\\x.txt", "D:\\d\\res.pre"},
                      ReportCase{"E:\\r\\out.txt", "D:\\d\\x.txt", "E:\\r\\out.txt"},
                      ReportCase{"E:\\r\\out", "D:\\d\\x.txt", "E:\\r\\out.pre"},
                      ReportCase{"", "data", "data.pre"}, ReportCase{"res", "x.txt", "res.pre"},
                      ReportCase{"", "D:\\a.b\\data", "D:\\a.b\\data.pre"},
                      ReportCase{"sub\\r", "D:\\d\\x.pno", "D:\\d\\sub\\r.pre"},
                      ReportCase{"D:\\d.x\\res", "D:\\d\\x.txt", "D:\\d.x\\res.pre"}),
    kReportNames);

// "E:/r/out" is absolute even beside a POSIX input, so "/data/" is not put before it.
INSTANTIATE_TEST_SUITE_P(
    Posix, ReportPath,
    ::testing::Values(ReportCase{"", "/data/x.txt", "/data/x.pre"}, ReportCase{"res", "/data/x.txt", "/data/res.pre"},
                      ReportCase{"/r/out", "/data/x.txt", "/r/out.pre"},
                      ReportCase{"sub/r.txt", "/data/x.txt", "/data/sub/r.txt"},
                      ReportCase{"E:/r/out", "/data/x.txt", "E:/r/out.pre"},
                      ReportCase{"res", "../in.d/x", "../in.d/res.pre"},
                      ReportCase{"", "/data.d/x", "/data.d/x.pre"}),
    kReportNames);

// A drive needs a letter, a colon and a separator, so "D:x" and "1:\x" are both relative. The
// folder keeps its closing separator, of whichever kind comes last, so a file name can be appended
// directly.
TEST(Paths, AbsoluteAndFolder) {
    EXPECT_TRUE(is_absolute_path("D:\\x"));
    EXPECT_TRUE(is_absolute_path("d:/x"));
    EXPECT_TRUE(is_absolute_path("/x"));
    EXPECT_FALSE(is_absolute_path("D:x"));
    EXPECT_FALSE(is_absolute_path("1:\\x"));
    EXPECT_FALSE(is_absolute_path("x/y"));
    EXPECT_FALSE(is_absolute_path(""));
    EXPECT_EQ(folder_of("D:\\d/e\\x.txt"), "D:\\d/e\\");
    EXPECT_EQ(folder_of("x.txt"), "");
}

}  // namespace
