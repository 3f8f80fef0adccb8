/*
 * Reads a genetic map and the cross data belonging to it from MapMaker-style text files, and stops
 * with the place of the error when the input does not fit. The map is read first: its order list
 * gives the marker names, and the chromosome blocks refer to that list by index. The data reader
 * then checks its counts against the map, files the genotypes by chromosome, individual and marker
 * position, and reads the traits from the words that follow. Both work on lines held in memory, so
 * a line in a message is the index plus one.
 */
#include "io/MapMakerFile.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <functional>
#include <unordered_map>

#include "io/InputPlace.h"
#include "io/TextLines.h"
#include "io/Tokens.h"
#include "io/TraitBody.h"

namespace {

std::string num(long long v) { return std::to_string(v); }

// Where a keyword stands: its line and the text of the line after it.
struct Found {
    // Counted from 0, so messages add 1.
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
            // Whole words are compared, so a keyword with its value joined on, as "*UNITS:1", is
            // not found. The keyword must be passed in upper case.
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
    // The lines are held by reference and must outlive this object.
    TokenLines(const std::vector<std::string>& lines, std::size_t first) : _lines(lines), _i(first) {}
    bool next(std::vector<std::string>& tokens) {
        while (_i < _lines.size()) {
            // The index moves on before the tokens are looked at, so after a successful read it
            // equals the line just read counted from 1, which line() returns.
            tokens = tokens_of(_lines[_i++], kValueDelims);
            if (!tokens.empty()) return true;
        }
        return false;
    }
    // count values that fill whole lines; false when the file ends first. The line of
    // each value (counted from 1) goes to value_lines.
    bool values(std::size_t count, std::vector<std::string>& out, const std::string& too_many, const std::string& path,
                std::vector<std::size_t>& value_lines) {
        out.clear();
        value_lines.clear();
        std::vector<std::string> t;
        // A count of 0 reads no line at all, which a chromosome of one marker relies on for its
        // distances.
        while (out.size() < count) {
            if (!next(t)) return false;
            // The values must end where a line ends. The token named is the first one too many:
            // with 5 wanted, 3 held and 4 on the line, it is t[2].
            if (out.size() + t.size() > count) throw at_place(too_many, {path, _i, 0, t[count - out.size()]});
            out.insert(out.end(), t.begin(), t.end());
            value_lines.insert(value_lines.end(), t.size(), _i);
        }
        return true;
    }
    // The line after the one last read (counted from 0), which is that line counted from 1.
    std::size_t line() const { return _i; }

private:
    const std::vector<std::string>& _lines;
    std::size_t _i;
};

const char* const kNoChromosomes = "Cannot find the key word \"*Chromosomes\" in map file!";

// The order list; returns the line after the one that ends it. A marker named twice is
// refused: the chromosomes take their markers by position in this list.
std::size_t read_order_list(const std::vector<std::string>& lines, const std::string& path,
                            std::vector<std::string>& names) {
    // Built once because two ends lead to it: no keyword, or a list that the file ends before
    // closing.
    const kels::Error missing = at_place("Cannot find the key word \"*OrderInfo:\" in map file!", {path});
    Found f;
    if (!find_keyword(lines, 0, "*ORDERINFO:", f)) throw missing;
    std::unordered_map<std::string, std::size_t> seen;  // name -> its line
    for (std::size_t i = f.line; i < lines.size(); ++i) {
        // The first round reads what follows the keyword on its own line, later rounds whole
        // lines.
        const std::string& s = i == f.line ? f.rest : lines[i];
        if (!begins_with(s, "*")) continue;
        const auto t = tokens_of(s, kValueDelims);
        // A line that starts with a star and has one token closes the list; a marker line has its
        // name and at least one more token.
        if (t.size() == 1) return i + 1;
        const std::string name = t[0].substr(1);
        // Repeats are sought in upper case, so "mk1" after "MK1" is refused, while the name is
        // stored as written. emplace leaves the first entry in place, so it->second is the line of
        // the earlier one.
        const auto [it, fresh] = seen.emplace(upper_copy(name), i + 1);
        if (!fresh)
            throw at_place("The marker " + shown_text(name) + " is named more than once in map file!",
                           {path, it->second, i + 1, name});
        names.push_back(name);
    }
    throw missing;
}

// Reads the blocks of the chromosomes. A block is a line with a starred name and the marker count
// k, then k marker indices, k - 1 distances and a closing line, as "*c1 3", "0 1 2", "5.2 8.0" and
// the end. map.mk_num and map.unit_factor must be set before the call. after receives the line
// from which the caller searches on.
void read_chromosomes(const std::vector<std::string>& lines, const std::string& path,
                      const std::vector<std::string>& order, MapMakerMap& map, std::size_t& after) {
    const kels::Error no_chromosomes = at_place(kNoChromosomes, {path});
    Found f;
    if (!find_keyword(lines, 0, "*CHROMOSOMES:", f)) throw no_chromosomes;
    const auto at = [&](const std::string& message, std::size_t line, const std::string& token) {
        return at_place(message, {path, line, 0, token});
    };
    const auto head = tokens_of(f.rest, kValueDelims);
    if (head.empty()) throw at_place("No number exists after *Chromosomes!", {path, f.line + 1});
    const int n = leading_int(head[0]);
    if (n < 1) throw at("Invalid chromosome number!", f.line + 1, head[0]);
    map.chr_num = n;
    // The chromosomes are taken one block at a time, so a count larger than the file
    // holds sizes nothing: the file ends first.
    map.mk_names.clear();
    map.dist.clear();

    // Kept over the whole loop, so a marker cannot be placed on two chromosomes either. A marker
    // left out of every block is not noticed here; the data reader finds it when it compares the
    // marker sums.
    std::vector<bool> taken(map.mk_num, false);
    TokenLines in(lines, f.line + 1);
    std::vector<std::string> t;
    std::vector<std::size_t> value_lines;
    for (int c = 1; c <= n; ++c) {
        if (!in.next(t)) throw no_chromosomes;
        if (!begins_with(t[0], "*"))
            throw at("There should be a '*' before the NO." + num(c) + " chromosome!", in.line(), t[0]);
        // A missing count gives k = 0 and is refused by the range test, before t[1] is read. The
        // error then names the chromosome's token instead.
        const int k = t.size() > 1 ? leading_int(t[1]) : 0;
        if (k < 1 || k > map.mk_num || t.size() < 2 || !all_digits(t[1]))
            throw at("Invalid marker number in chromosome " + num(c) + "!", in.line(), t.size() > 1 ? t[1] : t[0]);
        map.chr_names.push_back(t[0].substr(1));
        map.mk_num_chr.push_back(k);
        auto& names = map.mk_names.emplace_back();

        if (!in.values(k, t, "Too many marker indices in chromosome " + num(c) + " of map file!", path, value_lines))
            throw no_chromosomes;
        for (int j = 1; j <= k; ++j) {
            // Indices count from 0 in the order list: index 2 is its third marker. The range test
            // comes before the index is used on taken and order.
            const int index = leading_int(t[j - 1]);
            if (index < 0 || index >= map.mk_num || !all_digits(t[j - 1]))
                throw at("Invalid marker index in marker " + num(j) + " of chromosome " + num(c) + "!",
                         value_lines[j - 1], t[j - 1]);
            if (taken[index])
                throw at("Repeated marker specified in chromosome " + num(c) + "!", value_lines[j - 1], t[j - 1]);
            taken[index] = true;
            names.push_back(order[index]);
        }
        if (!in.values(k - 1, t, "Too many distances in chromosome " + num(c) + " of map file!", path, value_lines))
            throw no_chromosomes;
        auto& row = map.dist.emplace_back();
        // The first marker stands at the chromosome start, so the row gets as many entries as
        // there are markers.
        row.push_back(0.0);
        for (std::size_t j = 0; j < t.size(); ++j) {
            // The distance is converted before it is checked, so the limit of 1e6 holds in
            // centimorgans: 0.052 with factor 100 becomes 5.2.
            double d = leading_double(t[j]) * map.unit_factor;
            // Written as a negated range so that a NaN is refused too. The number in the message
            // is j + 2 because the first distance read belongs to the second marker.
            if (!is_number(t[j]) || !(d >= 0 && d <= 1e6))
                throw at("Invalid distance of the " + num(static_cast<long long>(j) + 2) + "th marker in the " + num(c) +
                             "th chromosome!",
                         value_lines[j], t[j]);
            // two markers of one chromosome are never at the same place
            if (std::fabs(d) < DBL_EPSILON) d = 0.01;
            row.push_back(d);
        }
        if (!in.next(t)) throw no_chromosomes;  // the closing line
    }
    after = in.line();
}

}  // namespace

// Reads the map in an order the steps depend on: the list gives the marker count and names, the
// unit gives the factor for distances, and the blocks use both. The map function is looked for
// behind the last block.
MapMakerMap read_mapmaker_map(const std::string& path) {
    std::vector<std::string> lines;
    read_input_lines(path, lines, "Can not open the map file \"" + path + "\" !");
    MapMakerMap map;
    std::vector<std::string> order;
    const std::size_t after_list = read_order_list(lines, path, order);
    map.mk_num = static_cast<int>(order.size());

    Found f;
    // The search starts after the order list, so a marker line there cannot be taken for the
    // keyword.
    if (!find_keyword(lines, after_list, "*UNITS:", f))
        throw at_place("Cannot find the key word \"*Units\" in data file!", {path});
    const auto unit = tokens_of(f.rest, kValueDelims);
    if (unit.empty()) throw at_place("There is no number after \"*Units:\"!", {path, f.line + 1});
    const double u = leading_double(unit[0]);
    // The number is the unit expressed in morgans. 1 gives factor 100, so a distance of 0.25
    // becomes 25 cM, and 0.01 gives factor 1. Other units are refused.
    if (std::fabs(u - 1.0) < DBL_EPSILON) map.unit = "M", map.unit_factor = 100.0;
    else if (std::fabs(u - 0.01) < DBL_EPSILON) map.unit = "CM", map.unit_factor = 1.0;
    else throw at_place("Invalid distance unit specified in map file!", {path, f.line + 1, 0, unit[0]});

    std::size_t after_blocks = 0;
    read_chromosomes(lines, path, order, map, after_blocks);
    // Rows are brought to the length of the longest chromosome. With 3 and 5 markers the first row
    // ends in two entries of -10. At least one chromosome has been read by now, so there is a
    // maximum to take.
    const int L = *std::max_element(map.mk_num_chr.begin(), map.mk_num_chr.end());
    for (int c = 0; c < map.chr_num; ++c) {
        map.dist[c].resize(L);
        std::fill(map.dist[c].begin() + map.mk_num_chr[c], map.dist[c].end(), -10.0);
    }

    if (!find_keyword(lines, after_blocks, "*MAPFUNC:", f))
        throw at_place("Cannot find the key word \"*MapFunc\" in data file!", {path});
    const auto func = tokens_of(f.rest, kValueDelims);
    if (func.empty()) throw at_place("There is no number after \"*MapFunc:\"!", {path, f.line + 1});
    // 0 selects "H"; other values select "K".
    if (leading_int(func[0]) == 0) map.map_func_txt = "H", map.map_func = 0;
    else map.map_func_txt = "K", map.map_func = 2;
    return map;
}

// Turns the two words after "data type" into the population word used further on, ignoring case.
// The flag is true for RI by SIB alone. An unlisted combination returns its first word in upper
// case and drops the second, so it is not refused here.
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
// Entry k is the stored form of entry k of kTypes: 'H' at index 2 is stored as '3'. The data
// reader goes from a symbol to its index and then here, so the strings must keep the same length
// and order.
const std::string kStored = "12354.";

// Line two: counts and the optional symbol definitions; returns the symbol of each
// standard type of kTypes ('\0' for a type that has none).
std::string read_line_two(const std::vector<std::string>& t, const std::string& line, const MapMakerMap& map,
                          MapMakerData& d, int& traits,
                          const std::function<kels::Error(const std::string&, const std::string&)>& at) {
    if (t.size() < 3) throw at("Not enough parameters specified in line two!", "");
    d.ind_num = leading_int(t[0]);
    if (d.ind_num < 1) throw at("Invalid sample number(genotype number) in data file!", t[0]);
    const int markers = leading_int(t[1]);
    if (markers < 1) throw at("Invalid total marker number in data file!", t[1]);
    int sum = 0;
    for (int k : map.mk_num_chr) sum += k;
    // The count must equal both the order list and the sum over the chromosomes. As no marker is
    // placed twice, equal sums mean that every listed marker has a chromosome.
    if (markers != map.mk_num || markers != sum)
        throw at("The total marker number are not the same in the map and data files!", t[1]);
    traits = leading_int(t[2]);
    if (traits < 1) throw at("Invalid trait number in data file!", t[2]);
    std::string symbols = kTypes;
    // Without the word the standard letters apply. With it a line has at most ten tokens: three
    // counts, the word itself and six definitions, which start at t[4].
    if (upper_copy(line).find("SYMBOLS") == std::string::npos) return symbols;
    // "symbols" then up to six definitions s=T; a type not defined keeps its own letter,
    // unless a definition gives that letter to another type.
    if (t.size() > 10) throw at("Too many self-defined marker type specified in data file!", t[10]);
    // '\0' marks a type that has no symbol yet.
    std::string defined(kTypes.size(), '\0');
    for (std::size_t i = 4; i < t.size(); ++i) {
        const std::string& def = t[i];
        // The symbol is the first character and the type the third, as in "1=A"; the character
        // between them is not looked at. A shorter token is refused before def[2] is read.
        const auto pos = def.size() >= 3 ? kTypes.find(def[2]) : std::string::npos;
        if (pos == std::string::npos) throw at("Invalid self-defined marker type!", def);
        // Giving a symbol twice to the same type passes; giving it to a second type would make a
        // genotype ambiguous.
        if (defined.find(def[0]) != std::string::npos && defined[pos] != def[0])
            throw at("The symbol " + def.substr(0, 1) + " is defined for two marker types in data file!", def);
        defined[pos] = def[0];
    }
    // After the definition "A=H" the letter A means H, so type A does not get its own letter back
    // and stays without a symbol, while B still reads as B.
    for (std::size_t k = 0; k < kTypes.size(); ++k)
        if (defined[k] == '\0' && defined.find(kTypes[k]) == std::string::npos) defined[k] = kTypes[k];
    return defined;
}

}  // namespace

// Reads the data file in the order of its text: population, counts and symbols, genotypes by
// marker, then values by trait. The map must be the one the data were scored on, since counts and
// marker names are checked against it.
MapMakerData read_mapmaker_data(const std::string& path, const MapMakerMap& map) {
    std::vector<std::string> lines;
    read_input_lines(path, lines, "Can not open the data file \"" + path + "\" !");
    MapMakerData d;
    std::size_t i = 0;
    while (i < lines.size() && !begins_with(upper_copy(lines[i]), "DATA TYPE")) ++i;
    if (i == lines.size()) throw at_place("Can not find the key word \"data type\" in data file!", {path});
    const auto type = tokens_of(lines[i], kValueDelims);
    if (type.size() < 3) throw at_place("No population name found after \"data type\" in data file!", {path, i + 1});
    d.pop_name = mapmaker_population_word(type[2], type.size() > 3 ? type[3] : "").word;

    std::vector<std::string> t;
    // Blank lines before line two are skipped. If the file ends first, t is left empty and
    // read_line_two reports too few parameters.
    for (++i; i < lines.size(); ++i)
        if (!(t = tokens_of(lines[i], kValueDelims)).empty()) break;
    int traits = 0;
    const std::size_t line_two = i;
    const auto at_line_two = [&](const std::string& message, const std::string& token) {
        return token.empty() ? at_place(message, {path, line_two + 1}) : at_place(message, {path, line_two + 1, 0, token});
    };
    const std::string symbols = read_line_two(t, i < lines.size() ? lines[i] : "", map, d, traits, at_line_two);
    const int n = d.ind_num;

    // The rest is read as a stream of words that remember their lines, so line breaks within
    // genotypes or trait values carry no meaning.
    const auto words = words_of_lines(lines, i + 1);
    const auto at = [&](const std::string& message, std::size_t w) {
        // An index past the last word gives a message with the file alone.
        return w < words.size() ? at_place(message, {path, words[w].line + 1, 0, words[w].text}) : at_place(message, {path});
    };
    // Each marker's genotypes take a character per individual, and each trait a word per
    // individual and one for its name: counts the file cannot hold are refused before
    // anything is sized by them.
    std::size_t characters = 0;
    for (const auto& word : words) characters += word.text.size();
    // The product is taken in double because it can pass the range of int: 100000 individuals at
    // 50000 markers make 5e9.
    if (static_cast<double>(n) * map.mk_num > static_cast<double>(characters))
        throw at_line_two("Invalid sample number(genotype number) in data file! The file cannot hold the genotypes of " +
                              num(n) + " individuals at " + num(map.mk_num) + " markers.",
                          t[0]);
    if (static_cast<double>(traits) > static_cast<double>(words.size()))
        throw at_line_two("Invalid trait number in data file! The file cannot hold " + num(traits) + " traits.", t[2]);

    // Where each marker of the map stands: chromosome and position.
    d.geno.assign(map.chr_num, {});
    // '0' is a filler that none of the stored types uses. The checks below require n genotypes for
    // every marker of the map, so none is left when the reading succeeds.
    for (int c = 0; c < map.chr_num; ++c) d.geno[c].assign(n, std::string(map.mk_num_chr[c], '0'));
    std::vector<std::vector<bool>> named(map.chr_num);
    for (int c = 0; c < map.chr_num; ++c) named[c].assign(map.mk_num_chr[c], false);
    std::vector<std::vector<std::size_t>> named_at(map.chr_num);  // the line naming each marker
    for (int c = 0; c < map.chr_num; ++c) named_at[c].assign(map.mk_num_chr[c], 0);

    // w is shared by both loops: the trait loop goes on at the word where the genotype loop
    // stopped.
    std::size_t w = 0, name_word = 0;
    // j counts the markers named so far, count the genotypes of the present one; chr and pos are
    // its place on the map.
    int j = 0, count = 0, chr = -1, pos = -1;
    std::string name;
    auto check_count = [&] {
        if (j > 0 && count != n)
            throw at("The marker " + shown_text(name) + " has " + num(count) + " genotype(s) in data file, but there are " +
                         num(n) + " individuals!",
                     name_word);
    };
    // The loop ends as soon as the last marker has its n genotypes, so the next starred word is
    // read as a trait name. If that marker is short, the starred word still enters the loop and
    // check_count refuses it.
    for (; w < words.size() && !(j == map.mk_num && count == n); ++w) {
        const std::string& word = words[w].text;
        if (begins_with(word, "*")) {
            check_count();
            ++j;
            name = word.substr(1);
            name_word = w;
            chr = -1;
            for (int c = 0; c < map.chr_num && chr < 0; ++c) {
                // Names are compared here with their case, unlike the check for repeats in the
                // order list.
                const auto it = std::find(map.mk_names[c].begin(), map.mk_names[c].end(), name);
                if (it != map.mk_names[c].end()) chr = c, pos = static_cast<int>(it - map.mk_names[c].begin());
            }
            if (chr < 0) throw at("The NO. " + num(j) + " marker name cannot be found in map file!", w);
            if (named[chr][pos])
                throw at_place("The marker " + shown_text(name) + " is named more than once in data file!",
                               {path, named_at[chr][pos], words[w].line + 1, word});
            named[chr][pos] = true;
            named_at[chr][pos] = words[w].line + 1;
            count = 0;
            continue;
        }
        // Words before the first marker name are passed over.
        if (j == 0) continue;
        // Genotypes may be run together or spaced: "AB H-" gives four individuals.
        for (const char ch : word) {
            // symbols can contain '\0' for a type without a symbol, so a zero byte in the file
            // must not be looked up, or it would match that type.
            const auto k = ch == '\0' ? std::string::npos : symbols.find(ch);
            if (k == std::string::npos) throw at("Invalid marker type exist at marker " + num(j), w);
            // Checked before the write below, where count is an index and n would lie past the
            // last individual.
            if (count == n)
                throw at("The marker " + shown_text(name) + " has more than " + num(n) + " genotype(s) in data file, but there are " +
                             num(n) + " individuals!",
                         w);
            d.geno[chr][count][pos] = kStored[k];
            // The individuals have no names in this format and are numbered from 1 while the first
            // marker is read. Each has one record, so both lists are the same.
            if (j == 1) d.ind_index.push_back(num(count + 1)), d.ind_of_obs.push_back(num(count + 1));
            ++count;
        }
    }
    // The last marker has no starred word after it to set off the check when the file ends there.
    check_count();
    // A map marker the data file never names would keep no genotypes.
    for (int c = 0; c < map.chr_num; ++c)
        for (int k = 0; k < map.mk_num_chr[c]; ++k)
            if (!named[c][k])
                throw at_place("The map marker " + shown_text(map.mk_names[c][k]) + " has no genotypes in data file!",
                               {path});

    d.pheno.assign(traits, {});
    d.used_ind.assign(traits, {});
    d.miss.assign(traits, {});
    int trait = -1;
    std::size_t trait_word = 0;
    auto check_values = [&] {
        if (trait >= 0 && static_cast<int>(d.pheno[trait].size()) != n)
            throw at("The trait " + shown_text(d.trait_names[trait]) + " has " + num(d.pheno[trait].size()) +
                         " value(s) in data file, but there are " + num(n) + " individuals!",
                     trait_word);
    };
    for (; w < words.size(); ++w) {
        const std::string& word = words[w].text;
        if (begins_with(word, "*")) {
            check_values();
            // Starred words after the last expected trait end the reading, and what follows them
            // is ignored.
            if (trait + 1 == traits) break;
            d.trait_names.push_back(word.substr(1));
            ++trait;
            trait_word = w;
            continue;
        }
        if (trait < 0) continue;
        // The number of values held is the index of the next individual, counted from 0.
        const int ind = static_cast<int>(d.pheno[trait].size());
        if (ind == n)
            throw at("The trait " + shown_text(d.trait_names[trait]) + " has more than " + num(n) +
                         " value(s) in data file, but there are " + num(n) + " individuals!",
                     w);
        if (word == "-") {
            // A missing value still takes its place in pheno, so that entries keep matching
            // individuals. The values 3.1, -, 4.0 give pheno "3.1", ".", "4.0", used_ind 0, 2 and
            // miss 1.
            d.miss[trait].push_back(ind), d.pheno[trait].push_back(".");
            continue;
        }
        // A value that is neither a number nor the missing mark is no value to read as 0.
        if (!is_trait_number(word))
            throw at("Invalid value \"" + shown_text(word) + "\" of trait \"" + shown_text(d.trait_names[trait]) +
                         "\" of ind. " +
                         num(ind + 1) + " in data file!",
                     w);
        d.used_ind[trait].push_back(ind), d.pheno[trait].push_back(word);
    }
    check_values();
    // trait is the index of the last trait found: with 3 expected and one read it is 0, and 3 - 0
    // - 1 = 2 are reported absent.
    if (trait + 1 < traits)
        throw at_place(num(traits - trait - 1) + " of the " + num(traits) + " traits are absent in data file!", {path});
    return d;
}
