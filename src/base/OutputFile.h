#pragma once
// A file the programs write (every file of Kels and of filter), whole or not at all.
// The text goes to a temporary file beside the target (in its folder, so that the
// rename stays on one file system), which commit() renames over the target: until then
// the target keeps what it held, and an OutputFile destroyed uncommitted (an error of
// the run) removes its temporary, so a failed run leaves every file as it found it.
// Every write is checked; the first failure is kept with the system's reason and
// reported by close() or commit(), so a full disk never passes for a written file. A
// target that exists and is no regular file (a device, a pipe) has nothing to keep
// whole: it is written as it is, with the same checks.

#include <memory>
#include <ostream>
#include <string>

namespace kels {

// A file that could not be written, for the program's own error to report.
struct OutputFailure {
    std::string path;
    std::string name;  // as messages name the file
    bool made;         // whether the file was made (false: it could not be)
    int error;         // the system's error number
    std::string reason() const;  // the system's text for it
};

class OutputFile {
public:
    // Throws the program's error for a failure (both programs share this class; each
    // reports in its own words). It must not return.
    using Raise = void (*)(const OutputFailure&);
    // The mapping program's: kels::Error "Can not open <name> "<path>"." (or "Can not
    // write") and the system's reason.
    [[noreturn]] static void RaiseError(const OutputFailure& failure);

    // Makes the temporary (or opens a device or pipe). `name` names the file in
    // messages ("report(*.pre) file"). Raises a failure when it cannot be made, or when
    // the target is a file the user may not write.
    OutputFile(std::string path, std::string name, Raise raise = RaiseError);
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    // Removes the temporary unless the file was committed.
    ~OutputFile();

    std::ostream& stream() { return _stream; }
    const std::string& path() const { return _path; }
    // Whether the text goes through a temporary file (false for a device or a pipe).
    bool has_temporary() const { return !_temporary.empty(); }

    // Writes out what the stream holds and closes the file. On a failure (now or in an
    // earlier call) removes the temporary, so that the target keeps what it held, and
    // raises the failure.
    void close();
    // close(), then renames the temporary over the target: the target holds the whole
    // new text. Raises a failure as close() does.
    void commit();

    // From now on SIGINT, SIGTERM and SIGHUP remove the process's temporary files before
    // it ends by the signal. A signal the process ignores, or handles itself, is left so.
    static void RemoveTemporariesOnSignals();

private:
    class Buffer;
    [[noreturn]] void fail(bool made, int error);
    void discard() noexcept;

    std::string _path, _name;
    Raise _raise;
    std::string _target;     // _path with a link followed, so that the link stays a link
    std::string _temporary;  // empty when _path is written as it is
    std::unique_ptr<Buffer> _buffer;
    std::ostream _stream{nullptr};
    int _slot = -1;  // its place among the temporaries a signal removes
    bool _closed = false, _committed = false;
    int _failure = 0;  // the system's error that failed the file, which close() and commit() report again
};

}  // namespace kels
