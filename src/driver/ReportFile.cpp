#include "driver/ReportFile.h"

namespace {

const char* const kName = "report(*.pre) file";

}  // namespace

ReportFile::ReportFile(const std::string& path) : _path(path) {
    _file.emplace(_path, kName);
    // A regular file's temporary is made again when the report is written: a run ended
    // outright during the analysis (by the out-of-memory killer) leaves none behind. A
    // device or pipe stays open.
    if (_file->has_temporary()) _file.reset();
}

std::ostream& ReportFile::stream() {
    if (!_file) _file.emplace(_path, kName);
    return _file->stream();
}

void ReportFile::close() {
    stream();
    _file->commit();
}
