#pragma once
// The text of a marker body, from a stream's place to its end, read a window at a time:
// a regular file at any offset by every thread at once (so that the text is never held
// whole), any other stream (held in memory, a pipe) held whole and read as views.

#include <cstddef>
#include <cstdint>
#include <istream>
#include <string>
#include <string_view>

#include "base/Unwritten.h"

class MarkerBodyText {
public:
    // The stream is left where it stands when it is the regular file path names, else
    // read to its end.
    MarkerBodyText(std::istream& in, const std::string& path);
    ~MarkerBodyText();
    MarkerBodyText(const MarkerBodyText&) = delete;
    MarkerBodyText& operator=(const MarkerBodyText&) = delete;

    std::uint64_t size() const { return _size; }
    // Whether read gives views of the held text (no buffer needed).
    bool held() const { return _fd < 0; }
    // The bytes from at on, len at most (fewer at the end of the text); a file's bytes
    // are read into buffer.
    std::string_view read(std::uint64_t at, std::size_t len, kels::UnwrittenBytes& buffer) const;

private:
    bool open_at(std::istream& in, const std::string& path);

    int _fd = -1;
    std::uint64_t _start = 0, _size = 0;
    std::string _held;
};

// The bytes of the text one at a time from an offset on, through a window of it.
class ByteCursor {
public:
    static constexpr std::size_t kWindow = 256;  // the bytes read at a time

    ByteCursor(const MarkerBodyText& text, std::string_view window, std::uint64_t window_at,
               kels::UnwrittenBytes& spare)
        : _text(text), _window(window), _at(window_at), _spare(spare) {}
    // The byte at offset x (x increasing from call to call); -1 past the end of the text.
    int at(std::uint64_t x) {
        if (x < _at || x >= _at + _window.size()) {
            _window = _text.read(x, kWindow, _spare);
            _at = x;
            if (_window.empty()) return -1;
        }
        return static_cast<unsigned char>(_window[static_cast<std::size_t>(x - _at)]);
    }

private:
    const MarkerBodyText& _text;
    std::string_view _window;
    std::uint64_t _at;
    kels::UnwrittenBytes& _spare;
};
