#pragma once
// The option library's error type: a message (a kels::Error, as every message of the
// program) and a code. Each code is a single bit so
// that callers can name sets of codes as a mask and decide which of them end an operation.

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

#include "base/Error.h"

namespace cfg {

enum error_code : int {
    err_other = 0,            // a file that cannot be written, prompting for no or an unbound variable
    err_unrecognized = 1,     // unrecognised key or switch
    err_assigned = 2,         // the option was already assigned
    err_value_required = 4,   // no value given and the option has no default
    err_no_codec = 8,         // no decoder or encoder for the option's type
    err_codec_failed = 16,    // the decoder or encoder failed
    err_no_prompt = 64,       // the option has no prompt text
};

// Further bits of the masks handed to the library's operations.
enum mask_bit : unsigned {
    overwrite = 0x8000,     // an assignment may overwrite an option that is already assigned
    with_help = 0x80000,    // the encoder also delivers each option's help text
    ask_again = 0x1000,     // a prompt asks again after any error
};

// The masks of the library's callers.
inline constexpr unsigned mask_command_line = 0x801C;
inline constexpr unsigned mask_config_file = 0x1C;
inline constexpr unsigned mask_config_writer = 0x8000C;
inline constexpr unsigned mask_prompt = 0x107C;

// True when an error of this code ends an operation run under this mask (code 0 never does).
constexpr bool is_fatal(int code, unsigned mask) { return (static_cast<unsigned>(code) & mask) != 0; }

class exception : public kels::Error {
public:
    // The message is the format with each "%s" replaced by the next item.
    exception(int code, std::string_view format, std::initializer_list<std::string_view> items = {});
    explicit exception(std::string_view format, std::initializer_list<std::string_view> items = {})
        : exception(err_other, format, items) {}

    int code() const noexcept { return _code; }

    // The same error raised by an entry of a configuration file: its message followed by
    // the entry's place, " (file \"run.cfg\", line 3)".
    exception at(const std::string& file, std::size_t line) const;

private:
    exception(int code, const std::string& text, const std::string& file, std::size_t line)
        : kels::Error(text, file, line), _code(code) {}
    int _code;
};

}  // namespace cfg
