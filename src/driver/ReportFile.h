#pragma once
// A run's report file. It is opened (created when missing) without being emptied, so
// that a path that cannot be written stops the run before the analysis; it is emptied
// on a thread of its own while the analysis runs (cutting a written file to nothing is
// a journalled step that can hold a file system for a millisecond or more, and makes it
// write the new text out at the close; a run given one thread empties it at once), and
// written once the analysis is done. An error of the analysis leaves it empty.

#include <fstream>
#include <future>
#include <ostream>
#include <string>

class ReportFile {
public:
    // Throws the message "Can not open report(*.pre) file ..." when the path cannot be
    // opened for writing.
    explicit ReportFile(const std::string& path);
    ReportFile(const ReportFile&) = delete;
    ReportFile& operator=(const ReportFile&) = delete;
    // Waits for the file to be emptied (the text written so far stays).
    ~ReportFile();

    // The report's stream, once the file is empty.
    std::ostream& stream();
    // Writes out what the stream holds and closes the file.
    void close();

private:
    std::string _path;
    std::ofstream _out;
    std::future<bool> _emptied;  // whether the file was cut to nothing
    bool _cut = false;
};
