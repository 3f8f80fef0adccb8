#include "base/OutputFile.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <streambuf>
#include <system_error>
#include <utility>
#include <vector>

#include "base/Error.h"

namespace kels {
namespace {

// The temporaries a signal removes. The handler may run on any thread at any moment, so
// it reads only lock-free atomics, and a path is not freed while a handler may read it.
static_assert(std::atomic<const char*>::is_always_lock_free);
constexpr std::size_t kPlaces = 64;  // files open at once; more are written, but not removed on a signal
std::atomic<const char*> g_temporaries[kPlaces];
std::atomic<bool> g_signalled{false};
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

int enrol(const char* path) noexcept {
    for (std::size_t k = 0; k < kPlaces; ++k) {
        const char* none = nullptr;
        if (g_temporaries[k].compare_exchange_strong(none, path)) return static_cast<int>(k);
    }
    return -1;
}

void withdraw(int place) noexcept {
    if (place < 0) return;
    g_temporaries[place].store(nullptr);
    // A handler that has begun may still read the path: it ends the process, so wait for that.
    while (g_signalled.load()) ::pause();
}

void remove_temporaries(int signal) {
    g_signalled.store(true);
    for (auto& path : g_temporaries)
        if (const char* p = path.load()) ::unlink(p);
    // The handler was reset to the default, so the process ends by the signal once this returns.
    ::raise(signal);
}

}  // namespace

// Checked writes to a file descriptor: the first failure is kept, and every write after it fails.
class OutputFile::Buffer : public std::streambuf {
public:
    Buffer() : _space(std::size_t(1) << 16) { setp(_space.data(), _space.data() + _space.size()); }
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;
    ~Buffer() override { close(); }

    void attach(int fd) noexcept { _fd = fd; }
    // Writes out the rest and closes the descriptor; the first error of the writes and the close, or 0.
    int close() noexcept {
        drain();
        if (_fd >= 0 && ::close(_fd) != 0 && _error == 0) _error = errno;
        _fd = -1;
        return _error;
    }

protected:
    int_type overflow(int_type c) override {
        if (!drain()) return traits_type::eof();
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        *pptr() = traits_type::to_char_type(c);
        pbump(1);
        return c;
    }
    // A large block goes out at once, without a copy.
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        if (n < epptr() - pptr()) {
            std::memcpy(pptr(), s, static_cast<std::size_t>(n));
            pbump(static_cast<int>(n));
            return n;
        }
        return drain() && put(s, static_cast<std::size_t>(n)) ? n : 0;
    }
    int sync() override { return drain() ? 0 : -1; }

private:
    bool drain() noexcept {
        const std::size_t n = static_cast<std::size_t>(pptr() - pbase());
        setp(_space.data(), _space.data() + _space.size());
        return put(_space.data(), n);
    }
    bool put(const char* p, std::size_t n) noexcept {
        while (n > 0 && _error == 0) {
            const ssize_t done = _fd < 0 ? -1 : ::write(_fd, p, n);
            if (done > 0) {
                p += done;
                n -= static_cast<std::size_t>(done);
            } else if (done < 0 && errno != EINTR) {
                _error = _fd < 0 ? EBADF : errno;
            } else if (done == 0) {
                _error = EIO;
            }
        }
        return _error == 0;
    }

    std::vector<char> _space;
    int _fd = -1;
    int _error = 0;
};

std::string OutputFailure::reason() const { return std::system_category().message(error); }

void OutputFile::RaiseError(const OutputFailure& failure) {
    throw Error(std::string(failure.made ? "Can not write " : "Can not open ") + failure.name + " \"" + failure.path +
                "\". " + failure.reason() + ".");
}

OutputFile::OutputFile(std::string path, std::string name, Raise raise)
    : _path(std::move(path)), _name(std::move(name)), _raise(raise), _target(_path),
      _buffer(std::make_unique<Buffer>()) {
    struct stat st {};
    const bool exists = ::stat(_path.c_str(), &st) == 0;
    int fd = -1;
    if (exists && !S_ISREG(st.st_mode)) {
        fd = ::open(_path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) fail(false, errno);
    } else {
        // A file the user may not write stays as it is, as when it was written in place.
        if (exists && ::access(_path.c_str(), W_OK) != 0) fail(false, errno);
        struct stat link {};
        if (::lstat(_path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
            std::error_code ec;
            const auto real = std::filesystem::canonical(_path, ec);
            if (!ec) _target = real.string();
        }
        const std::size_t slash = _target.rfind('/');
        const std::size_t base = slash == std::string::npos ? 0 : slash + 1;
        // The name cut so that the temporary's stays within a file system's limit.
        const std::string stem =
            _target.substr(0, base) + "." + _target.substr(base, 200) + "." + std::to_string(::getpid()) + "-";
        for (unsigned n = 0; fd < 0; ++n) {
            _temporary = stem + std::to_string(n) + ".tmp";
            fd = ::open(_temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd < 0 && errno != EEXIST) {
                const int error = errno;
                _temporary.clear();
                fail(false, error);
            }
        }
        _slot = enrol(_temporary.c_str());
        // The new text keeps the permissions of the file it replaces.
        if (exists) ::fchmod(fd, st.st_mode & 07777);
    }
    _buffer->attach(fd);
    _stream.rdbuf(_buffer.get());
}

OutputFile::~OutputFile() {
    if (!_committed) discard();
}

void OutputFile::discard() noexcept {
    _buffer->close();
    if (!_temporary.empty()) ::unlink(_temporary.c_str());
    withdraw(_slot);
    _slot = -1;
    _temporary.clear();
}

void OutputFile::fail(bool made, int error) {
    if (made) _failure = error;
    discard();
    const OutputFailure failure{_path, _name, made, error};
    _raise(failure);
    RaiseError(failure);  // a raise that returned
}

void OutputFile::close() {
    if (_failure != 0) fail(true, _failure);
    if (_closed) return;
    _closed = true;
    _stream.flush();
    int error = _buffer->close();
    if (error == 0 && !_stream) error = EIO;  // the stream failed without a failed write
    if (error != 0) fail(true, error);
}

void OutputFile::commit() {
    close();
    if (_committed) return;
    if (!_temporary.empty() && ::rename(_temporary.c_str(), _target.c_str()) != 0) fail(true, errno);
    _committed = true;
    withdraw(_slot);
    _slot = -1;
}

void OutputFile::RemoveTemporariesOnSignals() {
    struct sigaction act {};
    act.sa_handler = remove_temporaries;
    act.sa_flags = SA_RESETHAND;
    sigemptyset(&act.sa_mask);
    for (const int s : kSignals) sigaddset(&act.sa_mask, s);
    for (const int s : kSignals) {
        struct sigaction old {};
        if (::sigaction(s, nullptr, &old) == 0 && !(old.sa_flags & SA_SIGINFO) && old.sa_handler == SIG_DFL)
            ::sigaction(s, &act, nullptr);
    }
}

}  // namespace kels
