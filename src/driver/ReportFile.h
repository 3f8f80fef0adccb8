#pragma once
// A run's report file, written whole or not at all (kels::OutputFile): the text goes to
// a temporary file beside the report, renamed over it once the report is complete, so
// an earlier report stays as it was until then and a run that fails or is stopped
// leaves it so. Opening checks at once that the report can be written, so that a path
// that cannot be written stops the run before the analysis.

#include <optional>
#include <ostream>
#include <string>

#include "base/OutputFile.h"

class ReportFile {
public:
    // Throws the message "Can not open report(*.pre) file ..." with the system's reason
    // when the report cannot be written there.
    explicit ReportFile(const std::string& path);

    // The report's stream.
    std::ostream& stream();
    // Writes out the report and puts it in place; throws "Can not write report(*.pre)
    // file ..." with the system's reason when it cannot, leaving the earlier report.
    void close();

private:
    std::string _path;
    std::optional<kels::OutputFile> _file;
};
