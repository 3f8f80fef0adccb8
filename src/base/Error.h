#pragma once
// The error type of the whole program: every message a run ends with is one kels::Error,
// which the entry point prints as it stands. A reader's message about a bad input also
// says where it was found; the text then ends with that place, as the readers write it:
//   Invalid trait number in data file! (file "x.dat", line 12, token "abc")
// and the file and line are kept apart too, for whoever wants them without the text.

#include <cstddef>
#include <stdexcept>
#include <string>
#include <utility>

namespace kels {

class Error : public std::runtime_error {
public:
    explicit Error(const std::string& text) : std::runtime_error(text) {}
    explicit Error(const char* text) : std::runtime_error(text) {}
    // A message about an input file: `text` is the whole message with its place, `file`
    // and `line` (0: not known) the place on their own.
    Error(const std::string& text, std::string file, std::size_t line)
        : std::runtime_error(text), _file(std::move(file)), _line(line) {}

    const std::string& file() const noexcept { return _file; }  // "" when the error is not about an input file
    std::size_t line() const noexcept { return _line; }         // 0 when not known

private:
    std::string _file;
    std::size_t _line = 0;
};

}  // namespace kels
