#include "io/NativeMapFile.h"

#include <algorithm>
#include <cfloat>
#include <fstream>

#include "io/Tokens.h"

namespace {

std::string num(long long v) { return std::to_string(v); }

// Pass 1: "_Chromosomes" may stand anywhere in the file; its first occurrence counts.
int read_chromosome_number(std::istream& in) {
    std::string word;
    while (in >> word) {
        if (upper_copy(word) != "_CHROMOSOMES") continue;
        const auto tokens = rest_of_line_tokens(in);
        if (tokens.empty()) throw "No number found after \"_Chromosomes\" in map file";
        const int n = leading_int(tokens[0]);
        if (n <= 0) throw "Invalid chromosome number after \"_Chromosomes\" in map file!";
        return n;
    }
    throw "Can not find the keyword \"_Chromosomes\" in map file!";
}

// Pass 2: the other keywords, up to "*MapBegin*".
void read_header(std::istream& in, NativeMapFile& map, const std::string& path) {
    bool marker_numbers = false;
    std::string word;
    bool begin = false;
    while (in >> word) {
        to_upper(word);
        if (word == "*MAPBEGIN*") {
            begin = true;
            break;
        }
        if (word == "_DISTANCE" || word == "_DISTANCEUNIT") {
            auto tokens = rest_of_line_tokens(in);
            if (tokens.empty()) throw "No distance unit found after \"_DistanceUnit\" in map file";
            to_upper(tokens[0]);
            if (tokens[0] == "CM") map.unit_factor = 1.0;
            else if (tokens[0] == "M") map.unit_factor = 100.0;
            else if (tokens[0] != "BP") throw "Incorrect distance unit in the map file!";
            map.base_pairs = tokens[0] == "BP";
            if (map.base_pairs) map.unit_factor = 1.0;
            map.unit = tokens[0];
        } else if (word == "_MAPFUNCTION") {
            auto tokens = rest_of_line_tokens(in);
            if (tokens.empty()) throw "No map function found after \"_MapFunction\" in map file";
            to_upper(tokens[0]);
            if (tokens[0] == "H") map.map_func = 0;
            else if (tokens[0] == "HW") map.map_func = 1;
            else if (tokens[0] == "K") map.map_func = 2;
            else throw "Invalid map function after \"_MapFunction\" in map file!";
            map.map_func_txt = tokens[0];
        } else if (word == "_MARKERNUMBERS") {
            if (marker_numbers)
                throw "The key word \"_MarkerNumbers\" is specified more than once in map file \"" + path + "\"!";
            marker_numbers = true;
            const auto tokens = rest_of_line_tokens(in);
            const int k = static_cast<int>(tokens.size());
            if (k < map.chr_num)
                throw num(map.chr_num - k) + " marker number(s) absent after \"_MarkerNumbers\" in map file!";
            if (k > map.chr_num) throw "Too many marker number specified after \"_MarkerNumbers\" in map file!";
            for (const auto& token : tokens) map.mk_num_chr.push_back(leading_int(token));
        }
    }
    // A genetic map needs two markers on a chromosome; a map in base pairs (the unit
    // may follow the counts) only one.
    for (std::size_t i = 0; i < map.mk_num_chr.size(); ++i)
        if (map.mk_num_chr[i] < (map.base_pairs ? 1 : 2))
            throw "The " + num(i + 1) + "th marker number after \"_MarkerNumbers\" is invalid in map file!";
    if (!begin) throw "Can not find the key word \"*MAPBEGIN*\" in map file!";
    if (!marker_numbers) throw "Can not find the key word \"_MarkerNumbers\" in map file!";
}

// Body: the names line, then one distance line per marker row, up to "*MapEnd*".
void read_body(std::istream& in, NativeMapFile& map, const std::string& path) {
    const int n = map.chr_num;
    const int rows = *std::max_element(map.mk_num_chr.begin(), map.mk_num_chr.end());
    map.dist.assign(n, std::vector<double>(rows, -10.0));

    std::string line;
    std::vector<std::string> tokens;
    int k = 0;  // counted (non-empty) body lines
    while (true) {
        if (!std::getline(in, line)) throw "Can not find the key word \"*MapEnd*\"!";
        if (split_tokens(line, tokens, kValueDelims) == 0) continue;
        ++k;
        to_upper(tokens[0]);
        if (tokens[0] == "*MAPEND*") break;
        const int count = static_cast<int>(tokens.size());
        if (k == 1) {
            if (count < n + 1) throw num(n + 1 - count) + " chromosome name(s) absent in map file!";
            if (count > n + 1) throw "Too many chromosome names specified in map file!";
            map.chr_names.assign(tokens.begin() + 1, tokens.end());
            continue;
        }
        const int r = k - 1;  // marker row, from 1
        if (r > rows)
            throw "Too many distance lines specified in line " + num(k) + " in map file \"" + path + "\"!";
        int expected = 1;
        for (int c = 0; c < n; ++c)
            if (map.mk_num_chr[c] >= r) ++expected;
        if (count < expected)
            throw num(expected - count) + " distance(s) absent in line " + num(k) + " in map file!";
        if (count > expected) throw "Too many distances specified in line " + num(k) + " in map file!";
        int t = 1;
        for (int c = 0; c < n; ++c) {
            if (map.mk_num_chr[c] < r) continue;
            double d = leading_double(tokens[t++]) * map.unit_factor;
            if (map.base_pairs) {
                if (d < 0)
                    throw "Invalid base-pair position of the " + num(r) + "th marker in the " + num(c + 1) +
                          "th chromosome!";
                map.dist[c][r - 1] = d;
                continue;
            }
            if (d < 0 || d > 200)
                throw "Invalid distance of the " + num(r) + "th marker in the " + num(c + 1) + "th chromosome!";
            // two markers of one chromosome are never at the same place
            if (r >= 2 && d < DBL_EPSILON) d = 0.0001;
            map.dist[c][r - 1] = d;
        }
    }
    if (k == 1) throw num(n) + " chromosome name(s) absent in map file!";
    const int rows_read = k - 2;
    if (rows_read < rows)
        throw "The distance line of the " + num(rows_read + 1) + "th marker row is absent in map file \"" + path +
              "\"!";
}

}  // namespace

NativeMapFile read_native_map_file(const std::string& path) {
    std::ifstream in(path);
    if (!in) throw "Can not open the map file \"" + path + "\" !";
    NativeMapFile map;
    map.chr_num = read_chromosome_number(in);
    in.clear();
    in.seekg(0);
    read_header(in, map, path);
    read_body(in, map, path);
    return map;
}
