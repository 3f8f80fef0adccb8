#pragma once
// The UTF-8 byte-order mark that some editors write before the first line of a text
// file. Every reader of both programs skips it there, so that the first keyword, name
// or key of such a file reads as written; anywhere else it is text like any other.

#include <cstddef>
#include <string_view>

namespace kels {

inline constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The length of the mark at the start of text: 0 or 3.
inline std::size_t byte_order_mark_length(std::string_view text) {
    return text.substr(0, kByteOrderMark.size()) == kByteOrderMark ? kByteOrderMark.size() : 0;
}

}  // namespace kels
