#pragma once
// Where an input error happened. The readers append it to their messages, which stay
// word for word as they were:
//   Invalid trait number in data file! (file "x.dat", line 12, token "abc")
// A token is shown cut to its first 60 characters, so that a huge token never makes a
// huge message. Lines are counted in the file from 1, blank lines included.

#include <cstddef>
#include <cstdint>
#include <istream>
#include <optional>
#include <string>

#include "base/Error.h"
#include "base/ShownText.h"

struct InputPlace {
    std::string file;
    std::size_t line = 0;        // 0: not known
    std::size_t other_line = 0;  // a second line the error involves (a repeated name): "lines 3 and 9"
    std::optional<std::string> token = std::nullopt;
    // What the run asked for that the input cannot give (the population and options of
    // a model no engine maps), shown after the place: "; asked: population \"F2\", -at 0".
    std::string asked = {};

    // " (file \"x.dat\", line 12, token \"abc\")"; the parts not known are left out.
    std::string suffix() const;
};

// The message followed by the place.
kels::Error at_place(const std::string& message, const InputPlace& place);

// An input text as messages show it (base/ShownText.h): every reader's message quotes
// names and tokens through it.
using kels::shown_text;

// The line (from 1) of a byte offset of a file: one more than the line feeds before it.
std::size_t line_at_offset(const std::string& path, std::uint64_t offset);

// The line of the stream's current position in the file at path (the last line when the
// stream has failed at the end of the file).
std::size_t current_line(std::istream& in, const std::string& path);
// The same, counting the line feeds from an earlier offset of the stream on, whose line
// is known.
std::size_t current_line(std::istream& in, const std::string& path, std::uint64_t from, std::size_t from_line);

// Byte size of a file; 0 when it cannot be found.
std::uint64_t file_size_of(const std::string& path);

// Moves a stream that stands at its start past a UTF-8 byte-order mark there
// (base/ByteOrderMark.h), so that its first word reads as written; a stream anywhere else
// stays where it is. Offsets stay those of the file.
void skip_byte_order_mark(std::istream& in);
// Puts a stream back to the start of its text, past a byte-order mark, its state cleared.
void rewind_input(std::istream& in);

// Opens a file the run reads, past a byte-order mark. A path that names a folder, or that cannot be opened, throws
// the reader's own open message with the place appended; for a folder the place says so:
//   Can not open the data file "d" ! (file "d": a folder)
void open_input(std::ifstream& in, const std::string& path, const std::string& open_message);
