/*
 * Reads a genetic map from text into one struct, in two passes over the same stream. The first
 * pass looks for the chromosome number alone, because the second checks the marker counts against
 * it wherever it stands. The stream is then rewound and the other keywords are read up to the
 * start of the body. The body reader goes on from the very position where the header pass stopped
 * and uses the checked counts to know how many distances a row must hold. A fault leaves by
 * exception, so a caller gets a complete map or none.
 */
#include "io/NativeMapFile.h"

#include <algorithm>
#include <cfloat>
#include <fstream>

#include "io/InputPlace.h"
#include "io/Tokens.h"

namespace {

std::string num(long long v) { return std::to_string(v); }

// The place of a keyword just read, and of one of its values.
struct Where {
    // A reference, so a Where must not outlive the path string; each one here is a local of the
    // function that was given the path.
    const std::string& path;
    std::size_t line;
    kels::Error operator()(const std::string& message) const { return at_place(message, {path, line}); }
    kels::Error operator()(const std::string& message, const std::string& token) const {
        return at_place(message, {path, line, 0, token});
    }
};

// Pass 1: "_Chromosomes" may stand anywhere in the file; its first occurrence counts.
int read_chromosome_number(std::istream& in, const std::string& path) {
    std::string word;
    while (in >> word) {
        if (upper_copy(word) != "_CHROMOSOMES") continue;
        // The line is asked for before the rest of it is read; the other way round the stream
        // would already have left the keyword and the message could name a wrong place.
        const Where at{path, current_line(in, path)};
        const auto tokens = rest_of_line_tokens(in);
        if (tokens.empty()) throw at("No number found after \"_Chromosomes\" in map file");
        const int n = leading_int(tokens[0]);
        if (n <= 0) throw at("Invalid chromosome number after \"_Chromosomes\" in map file!", tokens[0]);
        return n;
    }
    throw at_place("Can not find the keyword \"_Chromosomes\" in map file!", {path});
}

// Pass 2: the other keywords, up to "*MapBegin*". Gives the line of "*MapBegin*".
std::size_t read_header(std::istream& in, NativeMapFile& map, const std::string& path) {
    bool marker_numbers = false;
    std::vector<InputPlace> count_places;  // of each marker number
    // A genetic map needs two markers on a chromosome; a map in base pairs (the unit
    // may follow the counts) only one.
    const auto check_counts = [&] {
        // A word that is no number was stored as 0 and fails here under either unit. With counts 5
        // and 1, the second is refused for a map in centimorgans and accepted for one in base
        // pairs.
        for (std::size_t i = 0; i < map.mk_num_chr.size(); ++i)
            if (map.mk_num_chr[i] < (map.base_pairs ? 1 : 2))
                throw at_place("The " + num(static_cast<long long>(i) + 1) +
                                   "th marker number after \"_MarkerNumbers\" is invalid in map file!",
                               count_places[i]);
    };
    std::string word;
    while (in >> word) {
        to_upper(word);
        if (word == "*MAPBEGIN*") {
            check_counts();
            // Without a "_MarkerNumbers" line the list of counts is empty and the check above
            // passes, so the absence needs a test of its own.
            if (!marker_numbers)
                throw at_place("Can not find the key word \"_MarkerNumbers\" in map file!", {path});
            // The stream is left right behind the word "*MapBegin*", not at the next line, and
            // read_body depends on that.
            return current_line(in, path);
        }
        const bool keyword =
            word == "_DISTANCE" || word == "_DISTANCEUNIT" || word == "_MAPFUNCTION" || word == "_MARKERNUMBERS";
        // Other words are passed over one by one, "_Chromosomes" and its number among them, since
        // the first pass has taken them.
        if (!keyword) continue;
        const Where at{path, current_line(in, path)};
        if (word == "_DISTANCE" || word == "_DISTANCEUNIT") {
            const auto tokens = rest_of_line_tokens(in);
            if (tokens.empty()) throw at("No distance unit found after \"_DistanceUnit\" in map file");
            const std::string unit = upper_copy(tokens[0]);
            if (unit == "CM") map.unit_factor = 1.0;
            else if (unit == "M") map.unit_factor = 100.0;
            else if (unit != "BP") throw at("Incorrect distance unit in the map file!", tokens[0]);
            // Set at each unit line, so the last one counts. The factor goes back to 1 for base
            // pairs because an earlier line may have made it 100.
            map.base_pairs = unit == "BP";
            if (map.base_pairs) map.unit_factor = 1.0;
            map.unit = unit;
        } else if (word == "_MAPFUNCTION") {
            const auto tokens = rest_of_line_tokens(in);
            if (tokens.empty()) throw at("No map function found after \"_MapFunction\" in map file");
            const std::string function = upper_copy(tokens[0]);
            if (function == "H") map.map_func = 0;
            else if (function == "HW") map.map_func = 1;
            else if (function == "K") map.map_func = 2;
            else throw at("Invalid map function after \"_MapFunction\" in map file!", tokens[0]);
            map.map_func_txt = function;
        } else if (word == "_MARKERNUMBERS") {
            // A second line would append to the same list and leave more counts than chromosomes.
            if (marker_numbers)
                throw at("The key word \"_MarkerNumbers\" is specified more than once in map file \"" + path + "\"!");
            marker_numbers = true;
            const auto tokens = rest_of_line_tokens(in);
            const int k = static_cast<int>(tokens.size());
            if (k < map.chr_num)
                throw at(num(map.chr_num - k) + " marker number(s) absent after \"_MarkerNumbers\" in map file!");
            if (k > map.chr_num)
                throw at("Too many marker number specified after \"_MarkerNumbers\" in map file!",
                         tokens[static_cast<std::size_t>(map.chr_num)]);
            for (const auto& token : tokens) {
                map.mk_num_chr.push_back(is_number(token) ? leading_int(token) : 0);
                count_places.push_back({path, at.line, 0, token});
            }
        }
    }
    check_counts();
    throw at_place("Can not find the key word \"*MAPBEGIN*\" in map file!", {path});
}

// Body: the names line, then one distance line per marker row, up to "*MapEnd*". The
// rows are built as the lines come, so a marker number larger than the body can hold
// never sizes memory.
// Far beyond any genome, and finite: positions are summed and compared.
constexpr double kLargestPosition = 1e15;

// Needs one marker count per chromosome, as read_header leaves them: the largest count is taken
// without a test for an empty list, and the counts are indexed by chromosome throughout.
void read_body(std::istream& in, NativeMapFile& map, const std::string& path, std::size_t begin_line) {
    const int n = map.chr_num;
    const int rows = *std::max_element(map.mk_num_chr.begin(), map.mk_num_chr.end());
    map.dist.assign(n, {});

    std::string line;
    std::vector<std::string> tokens;
    int k = 0;                        // counted (non-empty) body lines
    std::size_t file_line = begin_line - 1;  // the rest of the "*MapBegin*" line is the first
    while (true) {
        if (!std::getline(in, line)) throw at_place("Can not find the key word \"*MapEnd*\"!", {path});
        ++file_line;
        if (split_tokens(line, tokens, kValueDelims) == 0) continue;
        ++k;
        // The first word alone is upper-cased, to find the end mark in any case; chromosome names
        // keep their spelling.
        to_upper(tokens[0]);
        if (tokens[0] == "*MAPEND*") break;
        const Where at{path, file_line};
        const int count = static_cast<int>(tokens.size());
        if (k == 1) {
            if (count < n + 1) throw at(num(n + 1 - count) + " chromosome name(s) absent in map file!");
            if (count > n + 1) throw at("Too many chromosome names specified in map file!", tokens[n + 1]);
            map.chr_names.assign(tokens.begin() + 1, tokens.end());
            continue;
        }
        const int r = k - 1;  // marker row, from 1
        if (r > rows)
            throw at("Too many distance lines specified in line " + num(k) + " in map file \"" + path + "\"!");
        // One for the row's first word, whose text is not used, and one for each chromosome that
        // still has a marker. With counts 3 and 2, rows 1 and 2 need three words and row 3 needs
        // two.
        int expected = 1;
        for (int c = 0; c < n; ++c)
            if (map.mk_num_chr[c] >= r) ++expected;
        if (count < expected) throw at(num(expected - count) + " distance(s) absent in line " + num(k) + " in map file!");
        if (count > expected) throw at("Too many distances specified in line " + num(k) + " in map file!", tokens[expected]);
        int t = 1;
        for (int c = 0; c < n; ++c) {
            if (map.mk_num_chr[c] < r) {
                // Each row adds an entry to each chromosome, so the vectors stay equally long and
                // entry r - 1 belongs to row r.
                map.dist[c].push_back(-10.0);  // the chromosome has ended
                continue;
            }
            const std::string& token = tokens[t++];
            double d = leading_double(token) * map.unit_factor;
            if (map.base_pairs) {
                if (!is_number(token) || !(d >= 0 && d <= kLargestPosition))
                    throw at("Invalid base-pair position of the " + num(r) + "th marker in the " + num(c + 1) +
                                 "th chromosome!",
                             token);
                map.dist[c].push_back(d);
                continue;
            }
            // The limit applies after conversion to centimorgans: 2 Morgans become 200 and pass,
            // 2.5 become 250 and fail. Written as a negated range, the test refuses a NaN too.
            if (!is_number(token) || !(d >= 0 && d <= 200))
                throw at("Invalid distance of the " + num(r) + "th marker in the " + num(c + 1) + "th chromosome!",
                         token);
            // two markers of one chromosome are never at the same place
            if (r >= 2 && d < DBL_EPSILON) d = 0.0001;
            map.dist[c].push_back(d);
        }
    }
    if (k == 1) throw at_place(num(n) + " chromosome name(s) absent in map file!", {path, file_line});
    // k has also counted the names line and the end mark, so k = 5 means three marker rows.
    // Surplus rows were refused in the loop; a shortage can be seen only here.
    const int rows_read = k - 2;
    if (rows_read < rows)
        throw at_place("The distance line of the " + num(rows_read + 1) + "th marker row is absent in map file \"" +
                           path + "\"!",
                       {path, file_line});
}

}  // namespace

NativeMapFile read_native_map_file(const std::string& path) {
    std::ifstream in;
    open_input(in, path, "Can not open the map file \"" + path + "\" !");
    NativeMapFile map;
    // Must come first: read_header compares the number of marker counts with chr_num, which is 0
    // until then.
    map.chr_num = read_chromosome_number(in, path);
    rewind_input(in);
    const std::size_t begin_line = read_header(in, map, path);
    read_body(in, map, path, begin_line);
    return map;
}
