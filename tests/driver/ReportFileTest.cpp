#include "driver/ReportFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "base/Error.h"
#include "support/TextFile.h"

namespace {

// A report written over an older, longer one holds the new text alone; one whose run
// fails before the report is written is left empty; a new path is created.
TEST(ReportFile, HoldsTheNewTextOrNothing) {
    const std::string old_text(100000, 'x');
    {
        TextFile file("report_new.pre", old_text);
        {
            ReportFile report(file.path());
            report.stream() << "new\n";
            report.stream() << "text\n";
            report.close();
        }
        EXPECT_EQ(file_text(file.path()), "new\ntext\n");
    }
    {
        TextFile file("report_failed.pre", old_text);
        try {
            ReportFile report(file.path());
            throw std::runtime_error("the analysis failed");
        } catch (const std::runtime_error&) {
        }
        EXPECT_EQ(file_text(file.path()), "");
    }
    const auto fresh = std::filesystem::temp_directory_path() / "kels_report_fresh.pre";
    std::filesystem::remove(fresh);
    {
        ReportFile report(fresh.string());
        report.stream() << "made";
    }
    EXPECT_EQ(file_text(fresh.string()), "made");
    std::filesystem::remove(fresh);
}

// A device takes the text without being cut; a path in no folder is refused at once.
TEST(ReportFile, DevicesAndUnwritablePaths) {
    ReportFile device("/dev/null");
    device.stream() << "gone";
    device.close();
    const std::string missing = (std::filesystem::temp_directory_path() / "kels_no_such_folder" / "x.pre").string();
    try {
        ReportFile report(missing);
        FAIL() << "opened " << missing;
    } catch (const kels::Error& e) {
        EXPECT_EQ(std::string(e.what()), "Can not open report(*.pre) file \"" + missing + "\".");
    }
}

}  // namespace
