/*
 * Derives output paths from input paths and tells when two paths meet in one file or a path means
 * a folder. The naming functions work on the text alone, with slash and backslash both as
 * separators; same_file and names_folder also query the file system.
 */
#include "driver/Paths.h"

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

std::size_t last_separator(const std::string& path) { return path.find_last_of("\\/"); }

// The position of the '.' that starts the extension, or npos.
std::size_t extension_dot(const std::string& path) {
    const std::size_t dot = path.find_last_of('.');
    const std::size_t sep = last_separator(path);
    // A dot before the last separator belongs to a folder: "runs.v2/data" has no extension.
    if (dot == std::string::npos || (sep != std::string::npos && dot < sep)) return std::string::npos;
    return dot;
}

bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

std::string change_extension(const std::string& path, const std::optional<std::string>& extension) {
    // With no extension the position is npos, so substr keeps the whole path.
    std::string result = path.substr(0, extension_dot(path));
    if (extension) result += '.' + *extension;
    return result;
}

bool is_absolute_path(const std::string& path) {
    if (!path.empty() && path[0] == '/') return true;
    return path.size() >= 3 && is_letter(path[0]) && path[1] == ':' && (path[2] == '\\' || path[2] == '/');
}

std::string folder_of(const std::string& path) {
    const std::size_t sep = last_separator(path);
    return sep == std::string::npos ? std::string() : path.substr(0, sep + 1);
}

std::string report_path(const std::string& outPath, const std::string& inputPath) {
    if (outPath.empty()) return change_extension(inputPath, "pre");
    // A relative report path is taken from the input's folder, not the working directory.
    std::string path = is_absolute_path(outPath) ? outPath : folder_of(inputPath) + outPath;
    const std::size_t dot = extension_dot(path);
    // Both "out" and "out." become "out.pre".
    if (dot == std::string::npos || dot + 1 == path.size()) path = change_extension(path, "pre");
    return path;
}

bool same_file(const std::string& a, const std::string& b) {
    if (a.empty() || b.empty()) return false;
    std::error_code ec;
    // Catches links to one existing file; a file not yet created needs the comparison of resolved
    // paths below.
    if (fs::equivalent(a, b, ec)) return true;
    std::error_code ea, eb;
    const fs::path ca = fs::weakly_canonical(a, ea), cb = fs::weakly_canonical(b, eb);
    return !ea && !eb && ca == cb;
}

bool names_folder(const std::string& path) {
    if (path.empty()) return false;
    // A trailing separator counts even when no such folder exists.
    if (path.back() == '/' || path.back() == '\\') return true;
    std::error_code ec;
    return fs::is_directory(path, ec);
}

