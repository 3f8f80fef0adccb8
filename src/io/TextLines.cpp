/*
 * Reads a whole text file into memory as lines and cuts lines into tokens or words.
 * read_input_lines opens the path twice: first through open_input, for its checks and message,
 * then in read_text_lines, which does the reading. The line kept in a LineWord is an index into
 * the vector, so the first line is 0.
 */
#include "io/TextLines.h"

#include <fstream>
#include <sstream>

#include "base/ByteOrderMark.h"
#include "base/Error.h"
#include "io/InputPlace.h"
#include "io/Tokens.h"

bool read_text_lines(const std::string& path, std::vector<std::string>& lines) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    lines.clear();
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // lines is empty only while the first line is handled, so a mark is dropped there and
        // nowhere else.
        if (lines.empty()) line.erase(0, kels::byte_order_mark_length(line));
        lines.push_back(std::move(line));
    }
    return true;
}

void read_input_lines(const std::string& path, std::vector<std::string>& lines, const std::string& open_message) {
    std::ifstream probe;
    open_input(probe, path, open_message);  // refuses a folder
    if (!read_text_lines(path, lines)) throw kels::Error(open_message);
}

std::vector<std::string> tokens_of(const std::string& text, const std::string& delims) {
    std::vector<std::string> out;
    split_tokens(text, out, delims);
    return out;
}

bool begins_with(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

std::vector<LineWord> words_of_lines(const std::vector<std::string>& lines, std::size_t first) {
    std::vector<LineWord> words;
    for (std::size_t i = first; i < lines.size(); ++i) {
        std::istringstream in(lines[i]);
        std::string w;
        while (in >> w) words.push_back({std::move(w), i});
    }
    return words;
}
