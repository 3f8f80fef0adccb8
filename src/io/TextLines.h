#pragma once
// Line-oriented reading for the file dialects whose keywords count only at the start
// of a line: the whole file as lines, a line's tokens, prefix tests.

#include <string>
#include <vector>

// Reads every line of the file (a last line without a line end counts; a carriage
// return before the line end and a byte-order mark before the first line are dropped). False when the file cannot be opened.
bool read_text_lines(const std::string& path, std::vector<std::string>& lines);
// The same for a file the run reads: a folder, or a file that cannot be opened, throws the
// reader's open message (a folder with the place saying so).
void read_input_lines(const std::string& path, std::vector<std::string>& lines, const std::string& open_message);

// The tokens of a text split with the delimiter set (empty list for an empty text).
std::vector<std::string> tokens_of(const std::string& text, const std::string& delims);

// True when text begins with prefix.
bool begins_with(const std::string& text, const std::string& prefix);

// The whitespace-separated words of lines first..end, each with the number of its line.
struct LineWord {
    std::string text;
    std::size_t line;
};
std::vector<LineWord> words_of_lines(const std::vector<std::string>& lines, std::size_t first);
