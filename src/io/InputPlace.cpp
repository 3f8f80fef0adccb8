/*
 * Words the place of an input error and finds the line a stream has reached, so that the readers
 * can report both. suffix lists the known parts and at_place adds them to a message. Lines are
 * found by counting line feeds, in a newly opened file for line_at_offset and through the caller's
 * own stream for current_line, which then restores position and state. open_input and rewind_input
 * both end in skip_byte_order_mark.
 */
#include "io/InputPlace.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

#include "base/ByteOrderMark.h"
#include "base/Error.h"

std::string InputPlace::suffix() const {
    std::string parts;
    const auto add = [&](const std::string& part) { parts += (parts.empty() ? "" : ", ") + part; };
    if (!file.empty()) add("file \"" + file + "\"");
    if (line > 0 && other_line > 0 && other_line != line)
        add("lines " + std::to_string(std::min(line, other_line)) + " and " + std::to_string(std::max(line, other_line)));
    else if (line > 0)
        add("line " + std::to_string(line));
    if (token) add("token \"" + shown_text(*token) + "\"");
    if (!asked.empty()) parts += (parts.empty() ? "asked: " : "; asked: ") + asked;
    return parts.empty() ? std::string() : " (" + parts + ")";
}

kels::Error at_place(const std::string& message, const InputPlace& place) {
    // A message that ends its line keeps its line end after the place.
    const std::string text = !message.empty() && message.back() == '\n'
                                 ? message.substr(0, message.size() - 1) + place.suffix() + "\n"
                                 : message + place.suffix();
    return kels::Error(text, place.file, place.line);
}

namespace {

// The line feeds among the next count characters of a stream (fewer at its end).
std::size_t line_feeds(std::istream& in, std::uint64_t count) {
    std::size_t feeds = 0;
    // At most 65536 characters are held at a time, however far the offset lies.
    std::vector<char> buf(static_cast<std::size_t>(std::min<std::uint64_t>(count, 1 << 16)));
    while (count > 0 && in) {
        in.read(buf.data(), static_cast<std::streamsize>(std::min<std::uint64_t>(count, buf.size())));
        // A last, short read puts the stream in a failed state, yet its characters are still
        // counted before the loop ends.
        const auto got = static_cast<std::size_t>(in.gcount());
        if (got == 0) break;
        feeds += static_cast<std::size_t>(std::count(buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(got), '\n'));
        count -= got;
    }
    return feeds;
}

}  // namespace

std::size_t line_at_offset(const std::string& path, std::uint64_t offset) {
    std::ifstream in(path, std::ios::binary);
    return 1 + line_feeds(in, offset);
}

std::uint64_t file_size_of(const std::string& path) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    return ec ? 0 : static_cast<std::uint64_t>(size);
}

std::size_t current_line(std::istream& in, const std::string& path) { return current_line(in, path, 0, 1); }

std::size_t current_line(std::istream& in, const std::string& path, std::uint64_t from, std::size_t from_line) {
    // tellg gives -1 on a failed stream, so the state is set aside and cleared before the position
    // is asked for.
    const auto state = in.rdstate();
    in.clear();
    const std::streamoff pos = in.tellg();
    if (pos < 0) {
        in.setstate(state);
        return line_at_offset(path, file_size_of(path));
    }
    // The line feeds before the place are counted through the stream itself, read again
    // from the earlier offset (the file is not opened anew), and the stream is put back.
    in.seekg(static_cast<std::streamoff>(from));
    const std::size_t line = from_line + line_feeds(in, static_cast<std::uint64_t>(pos) - from);
    // Counting may have run into the end of the file, and a seek on a failed stream does not move
    // it.
    in.clear();
    in.seekg(pos);
    in.setstate(state);
    return line;
}

void skip_byte_order_mark(std::istream& in) {
    if (in.tellg() != std::streampos(0)) return;
    std::string mark(kels::kByteOrderMark.size(), '\0');
    in.read(mark.data(), static_cast<std::streamsize>(mark.size()));
    if (static_cast<std::size_t>(in.gcount()) == mark.size() && mark == kels::kByteOrderMark) return;
    // A text shorter than the mark leaves the stream failed, so the state is cleared before going
    // back.
    in.clear();
    in.seekg(0);
}

void rewind_input(std::istream& in) {
    in.clear();
    in.seekg(0);
    skip_byte_order_mark(in);
}

void open_input(std::ifstream& in, const std::string& path, const std::string& open_message) {
    std::error_code ec;
    // On some systems a folder opens as a stream and fails first on reading, so it is looked for
    // beforehand. With the error code a missing path does not throw here but goes on to the open
    // below.
    if (std::filesystem::is_directory(path, ec)) throw kels::Error(open_message + " (file \"" + path + "\": a folder)");
    in.open(path);
    if (!in) throw kels::Error(open_message);
    skip_byte_order_mark(in);
}
