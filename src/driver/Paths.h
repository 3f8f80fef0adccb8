#pragma once
// Path rules of the mapping program. Paths may be written in Windows form ("D:\d\x.txt")
// or POSIX form ("/data/x.txt"): both '\' and '/' separate folders, and a path that
// begins with a drive letter, ':' and a separator, or with '/', is absolute.

#include <optional>
#include <string>

// The path with its extension replaced by the new one ("x.txt", "pre" -> "x.pre"), or
// removed when there is none. Only a '.' after the last separator starts an extension,
// so "D:\a.b\data" has none and "./Kels" gives "./Kels.cfg".
std::string change_extension(const std::string& path, const std::optional<std::string>& extension);

bool is_absolute_path(const std::string& path);

// The path up to and including its last separator; empty when it has none.
std::string folder_of(const std::string& path);

// The report's path: the input path with the extension "pre" when no report path is
// given; a relative report path is placed in the input file's folder; a report path
// without extension (or ending in '.') gets "pre".
std::string report_path(const std::string& outPath, const std::string& inputPath);

// Whether two paths name the same file: one file on disk (links included), or the same
// path once "." and ".." are resolved, for files that do not exist yet.
bool same_file(const std::string& a, const std::string& b);

// Whether the path names a folder: an existing folder, or a path ending in a separator.
bool names_folder(const std::string& path);

