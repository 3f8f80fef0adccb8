#include "driver/ReportFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include "base/Error.h"
#include "support/TextFile.h"

namespace {

// A report written over an older, longer one holds the new text alone; a run that fails
// after its report was opened, even while writing it, leaves the earlier report as it
// was and nothing beside it; a new path is created.
TEST(ReportFile, HoldsTheNewTextOrTheEarlierOne) {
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
    const auto folder = std::filesystem::temp_directory_path() / "kels_report_failed";
    std::filesystem::create_directories(folder);
    const std::string earlier = (folder / "r.pre").string();
    for (const bool writing : {false, true}) {
        std::ofstream(earlier, std::ios::binary) << old_text;
        try {
            ReportFile report(earlier);
            if (writing) report.stream() << std::string(200000, 'n');
            throw std::runtime_error("the analysis failed");
        } catch (const std::runtime_error&) {
        }
        EXPECT_EQ(file_text(earlier), old_text) << writing;
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1) << writing;
    }
    std::filesystem::remove_all(folder);
    const auto fresh = std::filesystem::temp_directory_path() / "kels_report_fresh.pre";
    std::filesystem::remove(fresh);
    {
        ReportFile report(fresh.string());
        report.stream() << "made";
        report.close();
    }
    EXPECT_EQ(file_text(fresh.string()), "made");
    std::filesystem::remove(fresh);
}

// A device takes the text as it is; a path in no folder is refused at once, with the
// system's reason.
TEST(ReportFile, DevicesAndUnwritablePaths) {
    ReportFile device("/dev/null");
    device.stream() << "gone";
    device.close();
    const std::string missing = (std::filesystem::temp_directory_path() / "kels_no_such_folder" / "x.pre").string();
    try {
        ReportFile report(missing);
        FAIL() << "opened " << missing;
    } catch (const kels::Error& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Can not open report(*.pre) file \"" + missing + "\". No such file or directory.");
    }
}

}  // namespace
