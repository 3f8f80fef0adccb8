#include "io/MapMakerFile.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstddef>

#include "io/TextLines.h"
#include "io/Tokens.h"

namespace {

std::string num(long long v) { return std::to_string(v); }

// Where a keyword stands: its line and the text of the line after it.
struct Found {
    std::size_t line;
    std::string rest;
};

// The first whitespace-separated word equal to keyword (upper-cased) from line first on.
bool find_keyword(const std::vector<std::string>& lines, std::size_t first, const std::string& keyword,
                  Found& found) {
    for (std::size_t i = first; i < lines.size(); ++i) {
        const std::string& s = lines[i];
        std::size_t pos = 0;
        while (true) {
            const std::size_t b = s.find_first_not_of(" \t\r\f\v", pos);
            if (b == std::string::npos) break;
            std::size_t e = s.find_first_of(" \t\r\f\v", b);
            if (e == std::string::npos) e = s.size();
            if (upper_copy(s.substr(b, e - b)) == keyword) {
                found = {i, s.substr(e)};
                return true;
            }
            pos = e;
        }
    }
    return false;
}

// Walks the lines that have tokens, so lists wrapped over several lines read as one.
class TokenLines {
public:
    TokenLines(const std::vector<std::string>& lines, std::size_t first) : _lines(lines), _i(first) {}
    bool next(std::vector<std::string>& tokens) {
        while (_i < _lines.size()) {
            tokens = tokens_of(_lines[_i++], kValueDelims);
            if (!tokens.empty()) return true;
        }
        return false;
    }
    // count values that fill whole lines; false when the file ends first.
    bool values(std::size_t count, std::vector<std::string>& out, const std::string& too_many) {
        out.clear();
        std::vector<std::string> t;
        while (out.size() < count) {
            if (!next(t)) return false;
            if (out.size() + t.size() > count) throw too_many;
            out.insert(out.end(), t.begin(), t.end());
        }
        return true;
    }
    std::size_t line() const { return _i; }

private:
    const std::vector<std::string>& _lines;
    std::size_t _i;
};

const char* const kNoChromosomes = "Cannot find the key word \"*Chromosomes\" in map file!";

// The order list; returns the line after the one that ends it.
std::size_t read_order_list(const std::vector<std::string>& lines, std::vector<std::string>& names) {
    const char* const missing = "Cannot find the key word \"*OrderInfo:\" in map file!";
    Found f;
    if (!find_keyword(lines, 0, "*ORDERINFO:", f)) throw missing;
    for (std::size_t i = f.line; i < lines.size(); ++i) {
        const std::string& s = i == f.line ? f.rest : lines[i];
        if (!begins_with(s, "*")) continue;
        const auto t = tokens_of(s, kValueDelims);
        if (t.size() == 1) return i + 1;
        names.push_back(t[0].substr(1));
    }
    throw missing;
}

void read_chromosomes(const std::vector<std::string>& lines, const std::vector<std::string>& order, MapMakerMap& map,
                      std::size_t& after) {
    Found f;
    if (!find_keyword(lines, 0, "*CHROMOSOMES:", f)) throw kNoChromosomes;
    const auto head = tokens_of(f.rest, kValueDelims);
    if (head.empty()) throw "No number exists after *Chromosomes!";
    const int n = leading_int(head[0]);
    if (n < 1) throw "Invalid chromosome number!";
    map.chr_num = n;
    map.mk_names.assign(n, {});
    map.dist.assign(n, {});

    std::vector<bool> taken(map.mk_num, false);
    TokenLines in(lines, f.line + 1);
    std::vector<std::string> t;
    for (int c = 1; c <= n; ++c) {
        if (!in.next(t)) throw kNoChromosomes;
        if (!begins_with(t[0], "*")) throw "There should be a '*' before the NO." + num(c) + " chromosome!";
        const int k = t.size() > 1 ? leading_int(t[1]) : 0;
        if (k < 1) throw "Invalid marker number in chromosome " + num(c) + "!";
        map.chr_names.push_back(t[0].substr(1));
        map.mk_num_chr.push_back(k);

        if (!in.values(k, t, "Too many marker indices in chromosome " + num(c) + " of map file!")) throw kNoChromosomes;
        for (int j = 1; j <= k; ++j) {
            const int index = leading_int(t[j - 1]);
            if (index < 0 || index >= map.mk_num)
                throw "Invalid marker index in marker " + num(j) + " of chromosome " + num(c) + "!";
            if (taken[index]) throw "Repeated marker specified in chromosome " + num(c) + "!";
            taken[index] = true;
            map.mk_names[c - 1].push_back(order[index]);
        }
        if (!in.values(k - 1, t, "Too many distances in chromosome " + num(c) + " of map file!"))
            throw kNoChromosomes;
        auto& row = map.dist[c - 1];
        row.push_back(0.0);
        for (const auto& v : t) {
            double d = leading_double(v) * map.unit_factor;
            // two markers of one chromosome are never at the same place
            if (std::fabs(d) < DBL_EPSILON) d = 0.01;
            row.push_back(d);
        }
        if (!in.next(t)) throw kNoChromosomes;  // the closing line
    }
    after = in.line();
}

}  // namespace

MapMakerMap read_mapmaker_map(const std::string& path) {
    std::vector<std::string> lines;
    if (!read_text_lines(path, lines)) throw "Can not open the map file \"" + path + "\" !";
    MapMakerMap map;
    std::vector<std::string> order;
    const std::size_t after_list = read_order_list(lines, order);
    map.mk_num = static_cast<int>(order.size());

    Found f;
    if (!find_keyword(lines, after_list, "*UNITS:", f)) throw "Cannot find the key word \"*Units\" in data file!";
    const auto unit = tokens_of(f.rest, kValueDelims);
    if (unit.empty()) throw "There is no number after \"*Units:\"!";
    const double u = leading_double(unit[0]);
    if (std::fabs(u - 1.0) < DBL_EPSILON) map.unit = "M", map.unit_factor = 100.0;
    else if (std::fabs(u - 0.01) < DBL_EPSILON) map.unit = "CM", map.unit_factor = 1.0;
    else throw "Invalid distance unit specified in map file!";

    std::size_t after_blocks = 0;
    read_chromosomes(lines, order, map, after_blocks);
    const int L = *std::max_element(map.mk_num_chr.begin(), map.mk_num_chr.end());
    for (int c = 0; c < map.chr_num; ++c) {
        map.dist[c].resize(L);
        std::fill(map.dist[c].begin() + map.mk_num_chr[c], map.dist[c].end(), -10.0);
    }

    if (!find_keyword(lines, after_blocks, "*MAPFUNC:", f)) throw "Cannot find the key word \"*MapFunc\" in data file!";
    const auto func = tokens_of(f.rest, kValueDelims);
    if (func.empty()) throw "There is no number after \"*MapFunc:\"!";
    if (leading_int(func[0]) == 0) map.map_func_txt = "H", map.map_func = 0;
    else map.map_func_txt = "K", map.map_func = 2;
    return map;
}

MapMakerCross mapmaker_population_word(const std::string& first, const std::string& second) {
    const std::string a = upper_copy(first), b = upper_copy(second);
    if (a == "F2" && b == "BACKCROSS") return {"B1", false};
    if (a == "F2" && b == "INTERCROSS") return {"F2", false};
    if (a == "RI" && b == "SELF") return {"RI", false};
    if (a == "RI" && b == "SIB") return {"RI", true};
    return {a, false};
}

namespace {

// The standard genotype types and what each is stored as: A the first parent's
// homozygote, B the second's, H the heterozygote, C "not A" (B or H, the F1P2 class),
// D "not B" (A or H, the F1P1 class), '-' missing; as MapMaker/QTL and R/qtl read them.
const std::string kTypes = "ABHCD-";
const std::string kStored = "12354.";

// Line two: counts and the optional symbol definitions; returns the symbol of each
// standard type of kTypes ('\0' for a type that has none).
std::string read_line_two(const std::vector<std::string>& t, const std::string& line, const MapMakerMap& map,
                          MapMakerData& d, int& traits) {
    if (t.size() < 3) throw "Not enough parameters specified in line two!";
    d.ind_num = leading_int(t[0]);
    if (d.ind_num < 1) throw "Invalid sample number(genotype number) in data file!";
    const int markers = leading_int(t[1]);
    if (markers < 1) throw "Invalid total marker number in data file!";
    int sum = 0;
    for (int k : map.mk_num_chr) sum += k;
    if (markers != map.mk_num || markers != sum)
        throw "The total marker number are not the same in the map and data files!";
    traits = leading_int(t[2]);
    if (traits < 1) throw "Invalid trait number in data file!";
    std::string symbols = kTypes;
    if (upper_copy(line).find("SYMBOLS") == std::string::npos) return symbols;
    // "symbols" then up to six definitions s=T; a type not defined keeps its own letter,
    // unless a definition gives that letter to another type.
    if (t.size() > 10) throw "Too many self-defined marker type specified in data file!";
    std::string defined(kTypes.size(), '\0');
    for (std::size_t i = 4; i < t.size(); ++i) {
        const std::string& def = t[i];
        const auto pos = def.size() >= 3 ? kTypes.find(def[2]) : std::string::npos;
        if (pos == std::string::npos) throw "Invalid self-defined marker type!";
        if (defined.find(def[0]) != std::string::npos && defined[pos] != def[0])
            throw "The symbol " + def.substr(0, 1) + " is defined for two marker types in data file!";
        defined[pos] = def[0];
    }
    for (std::size_t k = 0; k < kTypes.size(); ++k)
        if (defined[k] == '\0' && defined.find(kTypes[k]) == std::string::npos) defined[k] = kTypes[k];
    return defined;
}

}  // namespace

MapMakerData read_mapmaker_data(const std::string& path, const MapMakerMap& map) {
    std::vector<std::string> lines;
    if (!read_text_lines(path, lines)) throw "Can not open the data file \"" + path + "\" !";
    MapMakerData d;
    std::size_t i = 0;
    while (i < lines.size() && !begins_with(upper_copy(lines[i]), "DATA TYPE")) ++i;
    if (i == lines.size()) throw "Can not find the key word \"data type\" in data file!";
    const auto type = tokens_of(lines[i], kValueDelims);
    if (type.size() < 3) throw "No population name found after \"data type\" in data file!";
    d.pop_name = mapmaker_population_word(type[2], type.size() > 3 ? type[3] : "").word;

    std::vector<std::string> t;
    for (++i; i < lines.size(); ++i)
        if (!(t = tokens_of(lines[i], kValueDelims)).empty()) break;
    int traits = 0;
    const std::string symbols = read_line_two(t, i < lines.size() ? lines[i] : "", map, d, traits);
    const int n = d.ind_num;

    // Where each marker of the map stands: chromosome and position.
    d.geno.assign(map.chr_num, {});
    for (int c = 0; c < map.chr_num; ++c) d.geno[c].assign(n, std::string(map.mk_num_chr[c], '0'));
    std::vector<std::vector<bool>> named(map.chr_num);
    for (int c = 0; c < map.chr_num; ++c) named[c].assign(map.mk_num_chr[c], false);

    const auto words = words_of_lines(lines, i + 1);
    std::size_t w = 0;
    int j = 0, count = 0, chr = -1, pos = -1;
    std::string name;
    auto check_count = [&] {
        if (j > 0 && count != n)
            throw "The marker " + name + " has " + num(count) + " genotype(s) in data file, but there are " +
                  num(n) + " individuals!";
    };
    for (; w < words.size() && !(j == map.mk_num && count == n); ++w) {
        const std::string& word = words[w].text;
        if (begins_with(word, "*")) {
            check_count();
            ++j;
            name = word.substr(1);
            chr = -1;
            for (int c = 0; c < map.chr_num && chr < 0; ++c) {
                const auto it = std::find(map.mk_names[c].begin(), map.mk_names[c].end(), name);
                if (it != map.mk_names[c].end()) chr = c, pos = static_cast<int>(it - map.mk_names[c].begin());
            }
            if (chr < 0) throw "The NO. " + num(j) + " marker name cannot be found in map file!";
            if (named[chr][pos]) throw "The marker " + name + " is named more than once in data file!";
            named[chr][pos] = true;
            count = 0;
            continue;
        }
        if (j == 0) continue;
        for (const char ch : word) {
            const auto k = ch == '\0' ? std::string::npos : symbols.find(ch);
            if (k == std::string::npos) throw "Invalid marker type exist at marker " + num(j);
            if (count == n)
                throw "The marker " + name + " has more than " + num(n) + " genotype(s) in data file, but there are " +
                      num(n) + " individuals!";
            d.geno[chr][count][pos] = kStored[k];
            if (j == 1) d.ind_index.push_back(num(count + 1)), d.ind_of_obs.push_back(num(count + 1));
            ++count;
        }
    }
    check_count();
    // A map marker the data file never names would keep no genotypes.
    for (int c = 0; c < map.chr_num; ++c)
        for (int k = 0; k < map.mk_num_chr[c]; ++k)
            if (!named[c][k]) throw "The map marker " + map.mk_names[c][k] + " has no genotypes in data file!";

    d.pheno.assign(traits, {});
    d.used_ind.assign(traits, {});
    d.miss.assign(traits, {});
    int trait = -1;
    auto check_values = [&] {
        if (trait >= 0 && static_cast<int>(d.pheno[trait].size()) != n)
            throw "The trait " + d.trait_names[trait] + " has " + num(d.pheno[trait].size()) +
                  " value(s) in data file, but there are " + num(n) + " individuals!";
    };
    for (; w < words.size(); ++w) {
        const std::string& word = words[w].text;
        if (begins_with(word, "*")) {
            check_values();
            if (trait + 1 == traits) break;
            d.trait_names.push_back(word.substr(1));
            ++trait;
            continue;
        }
        if (trait < 0) continue;
        const int ind = static_cast<int>(d.pheno[trait].size());
        if (ind == n)
            throw "The trait " + d.trait_names[trait] + " has more than " + num(n) +
                  " value(s) in data file, but there are " + num(n) + " individuals!";
        if (word == "-") d.miss[trait].push_back(ind), d.pheno[trait].push_back(".");
        else d.used_ind[trait].push_back(ind), d.pheno[trait].push_back(word);
    }
    check_values();
    if (trait + 1 < traits)
        throw num(traits - trait - 1) + " of the " + num(traits) + " traits are absent in data file!";
    return d;
}
