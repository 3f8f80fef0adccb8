/*
 * Tries to reopen the stream's file by path and read it at offsets through a descriptor of its
 * own; any stream that fails a check is copied into memory instead. The constructor makes that
 * choice once, and read follows it by the sign of _fd. Nothing changes after construction, so
 * threads can call read together as long as each brings its own buffer.
 */
#include "io/MarkerBodyText.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <fstream>

MarkerBodyText::MarkerBodyText(std::istream& in, const std::string& path) {
    if (auto* file = dynamic_cast<std::filebuf*>(in.rdbuf()); file && file->is_open() && open_at(in, path)) return;
    std::array<char, 1 << 16> piece;
    // The last piece usually falls short, which makes read fail, so gcount decides whether bytes
    // are still to be kept.
    while (in.read(piece.data(), piece.size()) || in.gcount() > 0)
        _held.append(piece.data(), static_cast<std::size_t>(in.gcount()));
    _size = _held.size();
}

MarkerBodyText::~MarkerBodyText() {
    if (_fd >= 0) ::close(_fd);
}

std::string_view MarkerBodyText::read(std::uint64_t at, std::size_t len, kels::UnwrittenBytes& buffer) const {
    if (at >= _size) return {};
    len = static_cast<std::size_t>(std::min<std::uint64_t>(len, _size - at));
    if (_fd < 0) return std::string_view(_held).substr(static_cast<std::size_t>(at), len);
    if (buffer.size() < len) buffer.resize(len);
    std::size_t got = 0;
    while (got < len) {
        // pread takes its offset with the call and moves no shared file position, which lets
        // threads use one descriptor.
        const ssize_t r = ::pread(_fd, buffer.data() + got, len - got, static_cast<off_t>(_start + at + got));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;  // a file cut short meanwhile ends where it stops
        got += static_cast<std::size_t>(r);
    }
    return {buffer.data(), got};
}

// Opens the stream's file for reading at offsets; false when the stream is not the
// regular file the path names (as far as its size tells).
bool MarkerBodyText::open_at(std::istream& in, const std::string& path) {
    const std::istream::pos_type here = in.tellg();
    if (here == std::istream::pos_type(-1)) return false;
    in.seekg(0, std::ios::end);
    const std::istream::pos_type end = in.tellg();
    // Put back before any check can fail, since the fallback copies from this place on.
    in.seekg(here);
    if (end == std::istream::pos_type(-1) || end < here) return false;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        static_cast<std::uint64_t>(st.st_size) != static_cast<std::uint64_t>(end)) {
        ::close(fd);
        return false;
    }
    _fd = fd;
    _start = static_cast<std::uint64_t>(here);
    _size = static_cast<std::uint64_t>(end - here);
    return true;
}
