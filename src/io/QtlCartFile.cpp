#include "io/QtlCartFile.h"

#include <algorithm>
#include <cctype>
#include <cfloat>

#include "io/TextLines.h"
#include "io/Tokens.h"

namespace {

std::string num(long long v) { return std::to_string(v); }

bool all_digits(const std::string& s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](unsigned char ch) { return std::isdigit(ch); });
}

// A header line's key is its first token, compared whole: "-n" is not "-Names", nor
// "-c" "-cross".
bool has_key(const std::vector<std::string>& upper_tokens, const char* key) {
    return !upper_tokens.empty() && upper_tokens[0] == key;
}

// The line that opens the trait names, written "-Names of the traits..." or "-Names of
// traits..." in the files in circulation.
bool is_trait_names_line(const std::vector<std::string>& t) {
    if (t.size() < 3 || t[0] != "-NAMES" || t[1] != "OF") return false;
    const std::size_t w = t[2] == "THE" ? 3 : 2;
    return w < t.size() && begins_with(t[w], "TRAITS");
}

// A block keyword line such as "-b MarkerNames": its first two tokens, upper-cased.
bool is_block_line(const std::string& line, const char* dash, const std::vector<std::string>& names) {
    const auto t = tokens_of(upper_copy(line), kValueDelims);
    return t.size() >= 2 && begins_with(line, "-") && t[0] == dash &&
           std::find(names.begin(), names.end(), t[1]) != names.end();
}

// ------------------------------------------------------------------ map file

// Header lines up to the "Marker" line; returns that line's index.
std::size_t read_map_header(const std::vector<std::string>& lines, QtlCartMap& map) {
    bool has_c = false, has_i = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string u = upper_copy(lines[i]);
        const auto t = tokens_of(u, kValueDelims);
        if (has_key(t, "-F")) {
            if (t.size() < 2) throw "No map function found after \"-f\" in map file";
            const int f = leading_int(t[1]);
            // 1 Haldane, 2 Kosambi; the other functions of the program have no place here
            if (f == 1) map.map_func_txt = "H", map.map_func = 0;
            else if (f == 2) map.map_func_txt = "K", map.map_func = 2;
            else
                throw "The map function " + t[1] +
                      " after \"-f\" in map file is not supported: use 1 (Haldane) or 2 (Kosambi)!";
        } else if (has_key(t, "-U")) {
            if (t.size() < 2) throw "No distance unit found after \"-U\" in map file";
            if (t[1] == "C") map.unit_factor = 1.0;
            else if (t[1] == "M") map.unit_factor = 100.0;
            else throw "Incorrect distance unit in the map file!";
            map.unit = t[1];
        } else if (has_key(t, "-C")) {
            if (t.size() < 2) throw "No number found after \"-c\" in map file";
            map.chr_num = leading_int(t[1]);
            if (map.chr_num < 1) throw "Invalid chromosome number after \"-c\" in map file!";
            has_c = true;
        } else if (has_key(t, "-I")) {
            if (t.size() < 2) throw "No number found after \"-i\" in map file";
            map.mk_num = leading_int(t[1]);
            if (map.mk_num < 1) throw "Invalid total marker number after \"-i\" in map file!";
            has_i = true;
        } else if (begins_with(u, "MARKER")) {
            if (!has_c) throw "Can not find the keyword \"-c\" in map file!";
            if (!has_i) throw "Can not find the keyword \"-i\" in map file!";
            return i;
        }
    }
    throw "Can not find the key word \"Marker\" in map file!";
}

void read_marker_counts(const std::vector<std::string>& lines, std::size_t from, QtlCartMap& map) {
    for (std::size_t i = from; i < lines.size(); ++i) {
        if (!begins_with(upper_copy(lines[i]), "-NUMBER")) continue;
        const auto t = tokens_of(lines[i], kValueDelims);
        const int k = static_cast<int>(t.size()) - 2;
        if (k < map.chr_num)
            throw num(map.chr_num - std::max(k, 0)) + " marker number(s) absent after \"-Number\" in map file!";
        if (k > map.chr_num) throw "Too many marker number specified after \"-Numbers\" in map file!";
        for (int c = 0; c < k; ++c) {
            const int v = leading_int(t[c + 2]);
            if (v < 2) throw "The " + num(c + 1) + "th marker number after \"-Numbers\" is invalid in map file!";
            map.mk_num_chr.push_back(v);
        }
        return;
    }
    throw "Can not find the keyword \"-Number\" in map file!";
}

// The distance rows after the line that follows the "Marker" line.
void read_distance_table(const std::vector<std::string>& lines, std::size_t marker_line, QtlCartMap& map) {
    const int n = map.chr_num;
    const int L = *std::max_element(map.mk_num_chr.begin(), map.mk_num_chr.end());
    map.dist.assign(n, std::vector<double>(L + 1, -10.0));
    int r = 0;  // rows read
    for (std::size_t i = marker_line + 2; i < lines.size(); ++i) {
        if (begins_with(lines[i], "--")) break;
        const auto t = tokens_of(lines[i], kValueDelims);
        ++r;
        int m = 3;
        for (int c = 0; c < n; ++c)
            if (map.mk_num_chr[c] >= r - 1) ++m;
        const int count = static_cast<int>(t.size());
        if (count < m) throw num(m - count) + " distance(s) absent in line " + num(r + 1) + " in map file!";
        if (count > m) {
            const auto zeros = std::count(t.begin() + std::min(3, count), t.end(), "0.0000");
            if (count - zeros != m) throw "Too many distances specified in line " + num(r + 1) + " in map file!";
        }
        int k = 3;
        for (int c = 0; c < n; ++c) {
            if (map.mk_num_chr[c] < r - 1) continue;
            double d = leading_double(t[k++]) * map.unit_factor;
            // two markers of one chromosome are never at the same place
            if (r >= 2 && d < DBL_EPSILON) d = 0.01;
            if (r - 1 < map.mk_num_chr[c]) map.dist[c][r - 1] = d;  // the chromosome-end row is dropped
        }
    }
    // Every marker needs its row; a short table would leave markers without a place.
    if (r < L) throw "The distance table of the map file ends after " + num(r) + " row(s); " + num(L) +
                     " marker row(s) are needed!";
}

// The "-b MarkerNames" block: "chromosome marker name" lines.
std::size_t read_marker_names(const std::vector<std::string>& lines, std::size_t from, QtlCartMap& map) {
    std::size_t i = from;
    while (i < lines.size() && !is_block_line(lines[i], "-B", {"MARKERNAMES"})) ++i;
    if (i == lines.size()) throw "Cannot find the marker names start keyword \"-b MarkerNames\" in map file!";
    map.mk_names.assign(map.chr_num, {});
    bool ended = false;
    int names = 0;
    for (++i; i < lines.size(); ++i) {
        if (is_block_line(lines[i], "-E", {"MARKERNAMES", "MARKNAMES"})) {
            ended = true;
            ++i;
            break;
        }
        const auto t = tokens_of(lines[i], kValueDelims);
        if (t.empty()) continue;
        const int c = t.size() >= 3 ? leading_int(t[0]) : 0;
        if (c < 1 || c > map.chr_num)
            throw "The line " + num(i + 1) + " of the marker names in map file needs a chromosome number from 1 to " +
                  num(map.chr_num) + ", a marker number and a name!";
        map.mk_names[c - 1].push_back(t[2]);
        if (++names > map.mk_num) break;
    }
    for (int c = 0; c < map.chr_num; ++c) {
        const int k = static_cast<int>(map.mk_names[c].size());
        if (k < map.mk_num_chr[c])
            throw "Less marker names in chromosome " + num(c + 1) + "than the number defined before!";
        if (k > map.mk_num_chr[c])
            throw "More marker names in chromosome " + num(c + 1) + "than the number defined before!";
    }
    if (!ended) throw "Cannot find the marker names end keyword \"-e MarkerNames\" in map file!";
    return i;
}

void read_chromosome_names(const std::vector<std::string>& lines, std::size_t from, QtlCartMap& map) {
    std::size_t i = from;
    while (i < lines.size() && !is_block_line(lines[i], "-B", {"CHROMOSOMENAMES"})) ++i;
    if (i == lines.size()) {
        for (int c = 1; c <= map.chr_num; ++c) map.chr_names.push_back("Ch" + num(c));
        return;
    }
    bool ended = false;
    for (++i; i < lines.size(); ++i) {
        if (is_block_line(lines[i], "-E", {"CHROMOSOMENAMES"})) {
            ended = true;
            break;
        }
        const auto t = tokens_of(upper_copy(lines[i]), kValueDelims);
        if (t.empty()) continue;
        if (t.size() < 2)
            throw "The line " + num(i + 1) + " of the chromosome names in map file needs a number and a name!";
        map.chr_names.push_back(t[1]);
    }
    const int j = static_cast<int>(map.chr_names.size());
    if (j < map.chr_num) throw num(map.chr_num - j) + " chromosome name(s) absent in data file!";
    if (j > map.chr_num) throw "Too many chromosome names specified in data file!";
    if (!ended) throw "Can not find the keyword \"-e ChromosomeNames\" in map file!";
}

// ------------------------------------------------------------------ cross file

char genotype_symbol(const std::string& code) {
    static const std::vector<std::pair<std::string, char>> table = {
        {"2", '1'}, {"0", '2'}, {"1", '3'}, {"12", '4'}, {"10", '5'}, {"-1", '.'}};
    for (const auto& [c, s] : table)
        if (c == code) return s;
    return 0;
}

struct CrossHeader {
    bool n = false, p = false, cross = false, traits = false;
    int trait_num = 0;
};

std::size_t read_cross_header(const std::vector<std::string>& lines, const QtlCartMap& map, QtlCartCross& x,
                              CrossHeader& h) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string u = upper_copy(lines[i]);
        const auto t = tokens_of(u, kValueDelims);
        if (is_trait_names_line(t)) return i + 1;
        if (has_key(t, "-N")) {
            if (t.size() < 2) throw "No number found after \"-n\" in data file!";
            x.ind_num = leading_int(t[1]);
            if (x.ind_num < 1) throw "Invalid genotype number in data file!";
            h.n = true;
        } else if (has_key(t, "-CROSS")) {
            if (t.size() < 2) throw "No population name found after \"-cross\" in data file!";
            switch (qtlcart_population_word(t[1], x.pop_name)) {
                case QtlCartCrossWord::ok: break;
                case QtlCartCrossWord::bad_backcross: throw "Invalid population type in data file!";
                case QtlCartCrossWord::unknown: throw "Invalid population type in data file for \"Verdalix!\"";
            }
            h.cross = true;
        } else if (has_key(t, "-TRAITS")) {
            if (t.size() < 2) throw "No number found after \"-traits\" in data file!";
            h.trait_num = leading_int(t[1]);
            if (h.trait_num < 1) throw "Invalid trait number in data file!";
            h.traits = true;
        } else if (has_key(t, "-P")) {
            if (t.size() < 2) throw "No number found after \"-p\" in data file!";
            const int p = leading_int(t[1]);
            if (p < 2) throw "Invalid total marker number in data file!";
            int sum = 0;
            for (int k : map.mk_num_chr) sum += k;
            if (p != map.mk_num + 1 || sum != map.mk_num)
                throw "The total marker number are not the same in the map and data files!";
            h.p = true;
        }
    }
    return lines.size();
}

// The trait names up to "#From" or "-otraits"; returns the number of other traits.
int read_trait_names(const std::vector<std::string>& lines, std::size_t& i, QtlCartCross& x, int trait_num) {
    int other = 0;
    for (; i < lines.size(); ++i) {
        const auto t = tokens_of(lines[i], kValueDelims);
        if (t.empty()) continue;
        if (begins_with(lines[i], "#From")) break;
        if (t[0] == "-otraits") {
            other = t.size() > 1 ? std::max(leading_int(t[1]), 0) : 0;
            break;
        }
        if (t.size() != 2) throw "There is something wrong after \"-Names of the traits\" in data file!";
        x.trait_names.push_back(t[1]);
    }
    const int names = static_cast<int>(x.trait_names.size());
    if (names < trait_num) throw num(trait_num - names) + " trait name(s) absent in the data file!";
    if (names > trait_num) throw "Too many trait names specified in data file!";
    return other;
}

// The records after "-s" up to "-e"; returns the line of "-e" (lines.size() without one).
std::size_t read_records(const std::vector<std::string>& lines, std::size_t first, const QtlCartMap& map,
                         int other, QtlCartCross& x) {
    const int n = x.ind_num;
    const int traits = static_cast<int>(x.trait_names.size());
    const int R = 2 + map.mk_num + traits + other;
    x.geno.assign(map.chr_num, {});
    for (int c = 0; c < map.chr_num; ++c) x.geno[c].assign(n, std::string(map.mk_num_chr[c], '0'));
    x.pheno.assign(traits, {});
    x.used_ind.assign(traits, {});
    x.miss.assign(traits, {});
    x.ind_index.assign(n, "");
    std::vector<bool> has_record(n, false);

    const auto words = words_of_lines(lines, first);
    std::size_t w = 0;
    int record = 0;  // records read
    for (; w < words.size() && words[w].text != "-e"; w += R, ++record) {
        const std::string& id = words[w].text;
        // A record is taken whole: its number, its genotypes and its values.
        if (words.size() - w < static_cast<std::size_t>(R) ||
            std::any_of(words.begin() + w, words.begin() + w + R, [](const LineWord& lw) { return lw.text == "-e"; }))
            throw "The record of ind. " + id + " in line " + num(words[w].line + 1) +
                  " of data file ends before its " + num(R) + " words!";
        const int k = all_digits(id) && id.size() < 10 ? leading_int(id) : 0;
        if (k < 1 || k > n)
            throw "The record " + id + " in line " + num(words[w].line + 1) +
                  " of data file has no individual number from 1 to " + num(n) + "!";
        if (has_record[k - 1]) throw "The ind. " + id + " has more than one record in data file!";
        has_record[k - 1] = true;
        x.ind_index[k - 1] = id;
        x.ind_of_obs.push_back(id);
        std::size_t g = w + 2;
        for (int c = 0; c < map.chr_num; ++c) {
            for (int j = 0; j < map.mk_num_chr[c]; ++j, ++g) {
                const char s = genotype_symbol(words[g].text);
                if (!s)
                    throw "Invalid marker type at marker \"" + map.mk_names[c][j] + "\" of ind. " + id +
                          " in data file!";
                x.geno[c][k - 1][j] = s;
            }
        }
        for (int t = 0; t < traits; ++t, ++g) {
            const std::string& v = words[g].text;
            x.pheno[t].push_back(v);
            if (v == ".") x.miss[t].push_back(record);
            else x.used_ind[t].push_back(k - 1);
        }
    }
    for (int k = 0; k < n; ++k)
        if (!has_record[k]) throw "The ind. " + num(k + 1) + " has no record in data file!";
    return w < words.size() ? words[w].line : lines.size();
}

}  // namespace

QtlCartCrossWord qtlcart_population_word(const std::string& type, std::string& word) {
    if (type == "RI0") return word = "DH", QtlCartCrossWord::ok;
    if (type == "RI1") return word = "RI", QtlCartCrossWord::ok;
    // an F2 made by selfing or by intermating the F1 is the same population
    if (type == "SF2" || type == "RF2") return word = "F2", QtlCartCrossWord::ok;
    if (type.size() == 2 && type[0] == 'B') return word = type, QtlCartCrossWord::ok;
    if (type.size() == 3 && type[0] == 'B') {
        if (type[1] != '1' && type[1] != '2') return QtlCartCrossWord::bad_backcross;
        if (!std::isdigit(static_cast<unsigned char>(type[2])) || type[2] == '0') return QtlCartCrossWord::unknown;
        word.clear();
        for (int d = type[2] - '0'; d > 0; --d) word += type.substr(0, 2);
        return QtlCartCrossWord::ok;
    }
    // SFt: the F_t generation, t - 1 selfings after the F1
    if (begins_with(type, "SF") && all_digits(type.substr(2)) && type.size() <= 5) {
        const int t = leading_int(type.substr(2));
        if (t < 2) return QtlCartCrossWord::unknown;
        word.assign(t - 1, 'F');
        return QtlCartCrossWord::ok;
    }
    return QtlCartCrossWord::unknown;
}

QtlCartMap read_qtlcart_map(const std::string& path) {
    std::vector<std::string> lines;
    if (!read_text_lines(path, lines)) throw "Can not open the map file \"" + path + "\" !";
    QtlCartMap map;
    const std::size_t marker_line = read_map_header(lines, map);
    read_marker_counts(lines, marker_line + 1, map);
    read_distance_table(lines, marker_line, map);
    const std::size_t after_names = read_marker_names(lines, marker_line + 1, map);
    read_chromosome_names(lines, after_names, map);
    return map;
}

QtlCartCross read_qtlcart_cross(const std::string& path, const QtlCartMap& map) {
    std::vector<std::string> lines;
    if (!read_text_lines(path, lines)) throw "Can not open the data file \"" + path + "\" !";
    QtlCartCross x;
    CrossHeader h;
    std::size_t i = read_cross_header(lines, map, x, h);
    if (!h.traits && i < lines.size()) throw "Can not find the key word \"-traits\" in data file!";
    const int other = read_trait_names(lines, i, x, h.trait_num);
    while (i < lines.size() && !begins_with(upper_copy(lines[i]), "-S")) ++i;
    if (i >= lines.size()) throw "Can not find the key word \"-s\" in data file!";
    if (!h.n) throw "Can not find the key word \"-n\" in data file!";
    if (!h.p) throw "Can not find the key word \"-p\" in data file!";
    if (!h.cross) throw "Can not find the key word \"-cross\" in data file!";
    if (!h.traits) throw "Can not find the key word \"-traits\" in data file!";
    const std::size_t end = read_records(lines, i + 1, map, other, x);
    std::size_t q = end + 1;
    while (q < lines.size() && !begins_with(upper_copy(lines[q]), "-Q")) ++q;
    if (end >= lines.size() || q >= lines.size()) throw "Can not find the key word \"-e\" in data file!";
    return x;
}
