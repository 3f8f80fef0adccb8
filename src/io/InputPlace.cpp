#include "io/InputPlace.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

#include "base/Error.h"

std::string shown_text(const std::string& text) {
    constexpr std::size_t kShown = 60;
    return text.size() <= kShown ? text : text.substr(0, kShown) + "...";
}

std::string InputPlace::suffix() const {
    std::string parts;
    const auto add = [&](const std::string& part) { parts += (parts.empty() ? "" : ", ") + part; };
    if (!file.empty()) add("file \"" + file + "\"");
    if (line > 0 && other_line > 0 && other_line != line)
        add("lines " + std::to_string(std::min(line, other_line)) + " and " + std::to_string(std::max(line, other_line)));
    else if (line > 0)
        add("line " + std::to_string(line));
    if (token) add("token \"" + shown_text(*token) + "\"");
    return parts.empty() ? std::string() : " (" + parts + ")";
}

kels::Error at_place(const std::string& message, const InputPlace& place) {
    // A message that ends its line keeps its line end after the place.
    const std::string text = !message.empty() && message.back() == '\n'
                                 ? message.substr(0, message.size() - 1) + place.suffix() + "\n"
                                 : message + place.suffix();
    return kels::Error(text, place.file, place.line);
}

std::size_t line_at_offset(const std::string& path, std::uint64_t offset) {
    std::ifstream in(path, std::ios::binary);
    std::size_t line = 1;
    std::vector<char> buf(1 << 16);
    while (offset > 0 && in) {
        in.read(buf.data(), static_cast<std::streamsize>(std::min<std::uint64_t>(offset, buf.size())));
        const auto got = static_cast<std::size_t>(in.gcount());
        if (got == 0) break;
        line += static_cast<std::size_t>(std::count(buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(got), '\n'));
        offset -= got;
    }
    return line;
}

std::uint64_t file_size_of(const std::string& path) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    return ec ? 0 : static_cast<std::uint64_t>(size);
}

std::size_t current_line(std::istream& in, const std::string& path) {
    const auto state = in.rdstate();
    in.clear();
    const std::streamoff pos = in.tellg();
    in.setstate(state);
    return line_at_offset(path, pos < 0 ? file_size_of(path) : static_cast<std::uint64_t>(pos));
}

void open_input(std::ifstream& in, const std::string& path, const std::string& open_message) {
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) throw kels::Error(open_message + " (file \"" + path + "\": a folder)");
    in.open(path);
    if (!in) throw kels::Error(open_message);
}
