#pragma once
// A text of the input as every message of both programs shows it: its first 60
// characters, followed by "..." when it is longer, so that a huge name, token, key or
// switch never makes a huge message. A UTF-8 character is never cut in two: the count
// is of characters (a byte that does not continue a UTF-8 sequence starts one).
// File paths are shown whole: the system bounds them, and a cut path names no file.

#include <cstddef>
#include <string>
#include <string_view>

namespace kels {

inline constexpr std::size_t kShownCharacters = 60;

inline std::string shown_text(std::string_view text) {
    std::size_t characters = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool continues = (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80;
        if (!continues && characters++ == kShownCharacters) return std::string(text.substr(0, i)) + "...";
    }
    return std::string(text);
}

}  // namespace kels
