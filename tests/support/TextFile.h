#pragma once
// A text file in the temporary folder, written for one test and removed afterwards.

#include <filesystem>
#include <fstream>
#include <string>

class TextFile {
public:
    TextFile(const std::string& name, const std::string& text)
        : _path((std::filesystem::temp_directory_path() / ("kels_" + name)).string()) {
        std::ofstream(_path, std::ios::binary) << text;
    }
    ~TextFile() { std::filesystem::remove(_path); }
    TextFile(const TextFile&) = delete;
    TextFile& operator=(const TextFile&) = delete;
    const std::string& path() const { return _path; }

private:
    std::string _path;
};

// The text of a file (the fixtures a test varies).
inline std::string file_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// text with the first occurrence of from replaced by to (from must occur).
inline std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const auto pos = text.find(from);
    if (pos == std::string::npos) return "<" + from + " not found>";
    return text.replace(pos, from.size(), to);
}
