#pragma once
// The keywords of a native header (data file, phenotype file, multi-way data file) as
// a reader takes them one by one: the line of the keyword at hand, its values, the
// keys seen, and the messages with their place in the file:
//   No number found after "_Genotypes" in data file! (file "x.dat", line 4)

#include <cstddef>
#include <istream>
#include <set>
#include <string>
#include <vector>

#include "base/Error.h"

class HeaderKeys {
public:
    // kind: the file as messages name it ("data file", "phenotype file").
    HeaderKeys(std::istream& in, const std::string& path, const std::string& kind)
        : _in(in), _path(path), _kind(kind) {}

    std::size_t line = 0;  // of the keyword at hand (from 1; 0 before the first)

    // The stream has just read a keyword: its line becomes the one messages name.
    void at_keyword();
    kels::Error at(const std::string& message) const;
    kels::Error at_token(const std::string& message, const std::string& token) const;
    // The rest of the keyword's line, which must hold a value; marks the key as seen.
    std::vector<std::string> values(const std::string& key, const std::string& missing_what);
    // A count: the leading integer of its token, at least 1.
    int count_of(const std::string& token, const char* what) const;
    // The count after a key.
    int count(const std::string& key, const char* what);
    void mark(const std::string& key) { _seen.insert(key); }
    bool seen(const std::string& key) const { return _seen.count(key) > 0; }
    // The words of a "_Population" line, NAME [T [3D]]: refuses any other word after the
    // name, so that a misspelt triplet request is not passed over.
    void check_population_words(const std::vector<std::string>& tokens) const;
    // Throws for the first of the keys that was not seen.
    void require(const std::vector<std::string>& keys) const;

    // Whether a switch's first value is "yes" (any letter case).
    static bool is_yes(const std::vector<std::string>& tokens);

private:
    std::istream& _in;
    const std::string& _path;
    const std::string _kind;
    std::set<std::string> _seen;
};
