/*
 * Serves a reader that takes a header's keywords one at a time. at_keyword records the line that
 * later errors name, so it has to run for each keyword before its values are taken. Keys marked
 * along the way are what require checks at the end.
 */
#include "data/HeaderKeys.h"

#include "io/InputPlace.h"
#include "io/Tokens.h"

void HeaderKeys::at_keyword() { line = current_line(_in, _path); }

kels::Error HeaderKeys::at(const std::string& message) const { return at_place(message, {_path, line}); }

kels::Error HeaderKeys::at_token(const std::string& message, const std::string& token) const {
    return at_place(message, {_path, line, 0, token});
}

std::vector<std::string> HeaderKeys::values(const std::string& key, const std::string& missing_what) {
    auto tokens = rest_of_line_tokens(_in);
    if (tokens.empty()) throw at("No " + missing_what + " found after \"" + key + "\" in " + _kind + "!");
    // Marking follows the empty check, so a key without a value does not count as seen.
    mark(key);
    return tokens;
}

int HeaderKeys::count_of(const std::string& token, const char* what) const {
    const int n = leading_int(token);
    if (n < 1) throw at_token(std::string("Invalid ") + what + " number in " + _kind + "!", token);
    return n;
}

int HeaderKeys::count(const std::string& key, const char* what) { return count_of(values(key, "number")[0], what); }

void HeaderKeys::require(const std::vector<std::string>& keys) const {
    // A key that was not found has no line, so the error names the file alone.
    for (const auto& key : keys)
        if (!seen(key)) throw at_place("Can not find the key word \"" + key + "\" in " + _kind + "!", {_path});
}

void HeaderKeys::check_population_words(const std::vector<std::string>& tokens) const {
    // Token 0 is the name. "F2 t 3d" passes, while "F2 3D" is refused because 3D counts only in
    // third place.
    for (std::size_t i = 1; i < tokens.size(); ++i) {
        const std::string word = upper_copy(tokens[i]);
        if ((i == 1 && word == "T") || (i == 2 && word == "3D")) continue;
        throw at_token("Invalid word after the population name in " + _kind +
                           "! Only \"T\" (triplets) and then \"3D\" (every triplet) may follow it.",
                       tokens[i]);
    }
}

bool HeaderKeys::is_yes(const std::vector<std::string>& tokens) { return upper_copy(tokens[0]) == "YES"; }
