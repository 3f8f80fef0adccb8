#pragma once
// Refuses a name given twice (compared without regard to case): names are matched that
// way, and a repeated marker name is most often a line copied over the one it replaced.
// The names are checked in bulk, in their order: a check takes the names given since
// the last one and throws at the first that repeats an earlier name, naming both lines.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class UniqueNames {
public:
    // what: "Marker" or "Individual"; kind: the file's kind ("data file"); path: its path.
    UniqueNames(const std::string& what, const std::string& kind, const std::string& path)
        : _what(what), _kind(kind), _path(path) {}
    // Checks the names up to the count of lines (name i given on lines[i]).
    void check(const std::vector<std::string>& names, const std::vector<std::size_t>& lines);

    // FNV-1a of the upper-cased name.
    static std::uint64_t key(const std::string& name) {
        std::uint64_t h = 1469598103934665603ull;
        for (char c : name) h = (h ^ static_cast<unsigned char>(upper(c))) * 1099511628211ull;
        return h;
    }
    // The key of name i (of the next check), found beside its parse.
    void keyed(std::size_t i, std::uint64_t key) {
        if (_key.size() == i) _key.push_back(key);
    }

private:
    static char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
    std::uint32_t* free_slot(std::size_t j, const std::vector<std::string>& names);

    std::string _what, _kind, _path;
    std::size_t _checked = 0;
    std::vector<std::uint64_t> _key;  // by name
    // Open addressing, at most half full: name index + 1 (names are counted in ints), 0 free.
    std::vector<std::uint32_t> _slot;
};
