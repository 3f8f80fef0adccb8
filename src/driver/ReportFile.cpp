#include "driver/ReportFile.h"

#include <fcntl.h>
#include <omp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <system_error>

#include "base/Error.h"

namespace {

// Cuts the file to nothing through a descriptor of its own, whose close also ends the
// file system's duty to write the file out at a close (there is nothing to write yet).
// Anything but a regular file (a device, a pipe) has no length to cut. False when the
// file could not be cut.
bool empty_file(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    const bool cut = ::fstat(fd, &st) == 0 && (!S_ISREG(st.st_mode) || ::ftruncate(fd, 0) == 0);
    ::close(fd);
    return cut;
}

}  // namespace

ReportFile::ReportFile(const std::string& path) : _path(path), _out(path, std::ios::app) {
    if (!_out) throw kels::Error("Can not open report(*.pre) file \"" + path + "\".");
    // The stream appends, so once the file is empty its text starts at the beginning.
    // A run given one thread empties it here.
    try {
        if (omp_get_max_threads() > 1) _emptied = std::async(std::launch::async, [path] { return empty_file(path); });
    } catch (const std::system_error&) {
    }
    if (!_emptied.valid()) _cut = empty_file(path);
}

ReportFile::~ReportFile() {
    if (_emptied.valid()) _emptied.wait();
}

std::ostream& ReportFile::stream() {
    if (_emptied.valid()) _cut = _emptied.get();
    if (!_cut) {
        // Emptied as the stream is opened anew, as a report used to be.
        _out.close();
        _out.open(_path, std::ios::trunc);
        _cut = true;
    }
    return _out;
}

void ReportFile::close() {
    stream();
    _out.close();
}
