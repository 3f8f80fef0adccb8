/*
 * Reads a genetic map and the cross data that belong to it from two text files, each loaded whole
 * as lines and walked by line index. The map comes first: its header gives the totals, these check
 * the marker counts, and the counts shape the distance table and the name lists. The cross reader
 * takes that finished map, because the markers fix the length of a record and the meaning of each
 * word in it. Helpers hand the index where they stopped to the next one, so the blocks must stand
 * in the expected order. A fault is thrown with its place in the file.
 */
#include "io/QtlCartFile.h"

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <unordered_map>

#include "io/InputPlace.h"
#include "io/TextLines.h"
#include "io/Tokens.h"
#include "io/TraitBody.h"

namespace {

std::string num(long long v) { return std::to_string(v); }

// The lines of a file with its path, so that a message can say where it stands.
struct File {
    // Both members refer to the caller's objects, so a File may live only as long as the path and
    // the lines it was made from.
    const std::string& path;
    const std::vector<std::string>& lines;
    // The message with the place of line i (counted from 0) and, when given, its token.
    kels::Error at(const std::string& message, std::size_t i) const { return at_place(message, {path, i + 1}); }
    kels::Error at(const std::string& message, std::size_t i, const std::string& token) const {
        return at_place(message, {path, i + 1, 0, token});
    }
    kels::Error in_file(const std::string& message) const { return at_place(message, {path}); }
};

// A header line's key is its first token, compared whole: "-n" is not "-Names", nor
// "-c" "-cross".
bool has_key(const std::vector<std::string>& upper_tokens, const char* key) {
    return !upper_tokens.empty() && upper_tokens[0] == key;
}

// The line that opens the trait names, written "-Names of the traits..." or "-Names of
// traits..." in the files in circulation.
bool is_trait_names_line(const std::vector<std::string>& t) {
    if (t.size() < 3 || t[0] != "-NAMES" || t[1] != "OF") return false;
    // The word after "OF" may be "THE" or already the traits. "-Names of the" with nothing behind
    // it has three words and w = 3, so the bound in the next line turns it down before t[3] is
    // read.
    const std::size_t w = t[2] == "THE" ? 3 : 2;
    return w < t.size() && begins_with(t[w], "TRAITS");
}

// A block keyword line such as "-b MarkerNames": its first two tokens, upper-cased.
bool is_block_line(const std::string& line, const char* dash, const std::vector<std::string>& names) {
    // The line is upper-cased here but dash and names are not, so callers must pass them in
    // capitals. The dash must also be the very first character: an indented keyword opens or
    // closes no block.
    const auto t = tokens_of(upper_copy(line), kValueDelims);
    return t.size() >= 2 && begins_with(line, "-") && t[0] == dash &&
           std::find(names.begin(), names.end(), t[1]) != names.end();
}

// ------------------------------------------------------------------ map file

// Header lines up to the "Marker" line; returns that line's index.
std::size_t read_map_header(const File& f, QtlCartMap& map) {
    const auto& lines = f.lines;
    // Only "-c" and "-i" are required. Without "-f" or "-U" the map keeps the values it was
    // constructed with.
    bool has_c = false, has_i = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // The keys are matched in capitals while messages quote the line as written. Both copies
        // are split by the same delimiters, so t[1] and w[1] are the same word.
        const std::string u = upper_copy(lines[i]);
        const auto t = tokens_of(u, kValueDelims);
        // the values as written, for the messages
        const auto w = tokens_of(lines[i], kValueDelims);
        if (has_key(t, "-F")) {
            if (t.size() < 2) throw f.at("No map function found after \"-f\" in map file", i);
            const int fn = leading_int(t[1]);
            // 1 Haldane, 2 Kosambi; the other functions of the program have no place here
            if (fn == 1) map.map_func_txt = "H", map.map_func = 0;
            else if (fn == 2) map.map_func_txt = "K", map.map_func = 2;
            else
                throw f.at("The map function " + shown_text(w[1]) +
                               " after \"-f\" in map file is not supported: use 1 (Haldane) or 2 (Kosambi)!",
                           i, w[1]);
        } else if (has_key(t, "-U")) {
            if (t.size() < 2) throw f.at("No distance unit found after \"-U\" in map file", i);
            if (t[1] == "C") map.unit_factor = 1.0;
            else if (t[1] == "M") map.unit_factor = 100.0;
            else throw f.at("Incorrect distance unit in the map file!", i, w[1]);
            map.unit = t[1];
        } else if (has_key(t, "-C")) {
            if (t.size() < 2) throw f.at("No number found after \"-c\" in map file", i);
            map.chr_num = leading_int(t[1]);
            if (map.chr_num < 1) throw f.at("Invalid chromosome number after \"-c\" in map file!", i, w[1]);
            has_c = true;
        } else if (has_key(t, "-I")) {
            if (t.size() < 2) throw f.at("No number found after \"-i\" in map file", i);
            map.mk_num = leading_int(t[1]);
            if (map.mk_num < 1) throw f.at("Invalid total marker number after \"-i\" in map file!", i, w[1]);
            has_i = true;
        } else if (begins_with(u, "MARKER")) {
            // Both totals must stand above the "Marker" line, for the search ends here and the
            // later steps use them without another test.
            if (!has_c) throw f.in_file("Can not find the keyword \"-c\" in map file!");
            if (!has_i) throw f.in_file("Can not find the keyword \"-i\" in map file!");
            return i;
        }
    }
    throw f.in_file("Can not find the key word \"Marker\" in map file!");
}

// Fills mk_num_chr from the first line that starts with "-Number", in any case. Once it returns
// there is exactly one count per chromosome, so a huge "-c" that the file does not back with as
// many words never gets to size the tables.
void read_marker_counts(const File& f, std::size_t from, QtlCartMap& map) {
    const auto& lines = f.lines;
    for (std::size_t i = from; i < lines.size(); ++i) {
        if (!begins_with(upper_copy(lines[i]), "-NUMBER")) continue;
        const auto t = tokens_of(lines[i], kValueDelims);
        // The first two words of the line are not counts: with three chromosomes the line must
        // have five words. A line with the keyword alone gives k = -1, which the message below
        // raises to 0 so as not to report one absent number too many.
        const int k = static_cast<int>(t.size()) - 2;
        if (k < map.chr_num)
            throw f.at(num(map.chr_num - std::max(k, 0)) + " marker number(s) absent after \"-Number\" in map file!", i);
        if (k > map.chr_num)
            throw f.at("Too many marker number specified after \"-Numbers\" in map file!", i,
                       t[static_cast<std::size_t>(map.chr_num) + 2]);
        for (int c = 0; c < k; ++c) {
            const int v = leading_int(t[c + 2]);
            // Two markers are the least a chromosome may have, so the largest count taken later is
            // at least 2.
            if (v < 2 || !is_number(t[c + 2]))
                throw f.at("The " + num(c + 1) + "th marker number after \"-Numbers\" is invalid in map file!", i,
                           t[c + 2]);
            map.mk_num_chr.push_back(v);
        }
        return;
    }
    throw f.in_file("Can not find the keyword \"-Number\" in map file!");
}

// The distance rows after the line that follows the "Marker" line.
void read_distance_table(const File& f, std::size_t marker_line, QtlCartMap& map) {
    // Works on the line indexes alone and needs the counts of read_marker_counts. The table ends
    // at a line starting with "--" or at the end of the file.
    const auto& lines = f.lines;
    const int n = map.chr_num;
    const int L = *std::max_element(map.mk_num_chr.begin(), map.mk_num_chr.end());
    // Every marker needs its row; a short table would leave markers without a place. The
    // rows are counted before the table is sized by the marker counts.
    std::size_t end = marker_line + 2;
    while (end < lines.size() && !begins_with(lines[end], "--")) ++end;
    // Counts the lines from marker_line + 2 up to end: with the "Marker" line at index 10 and the
    // closing line at 17, the rows are 12 to 16 and this gives 5.
    const long long available = static_cast<long long>(end) - static_cast<long long>(marker_line) - 2;
    if (available < L)
        throw f.at("The distance table of the map file ends after " + num(std::max(available, 0LL)) + " row(s); " +
                       num(L) + " marker row(s) are needed!",
                   std::min(end, lines.size() - 1));
    // One entry more than the largest count, all preset to -10. Entries past a chromosome's own
    // markers are never written, so that value marks them as unused.
    map.dist.assign(n, std::vector<double>(static_cast<std::size_t>(L) + 1, -10.0));
    int r = 0;  // rows read
    for (std::size_t i = marker_line + 2; i < end; ++i) {
        const auto t = tokens_of(lines[i], kValueDelims);
        ++r;
        // Three leading words, then one for each chromosome that has not passed its closing row. A
        // chromosome with v markers fills v + 1 rows: with counts 3 and 2, rows 1 to 3 need five
        // words and row 4 needs four.
        int m = 3;
        for (int c = 0; c < n; ++c)
            if (map.mk_num_chr[c] >= r - 1) ++m;
        const int count = static_cast<int>(t.size());
        if (count < m) throw f.at(num(m - count) + " distance(s) absent in line " + num(r + 1) + " in map file!", i);
        if (count > m) {
            const auto zeros = std::count(t.begin() + std::min(3, count), t.end(), "0.0000");
            if (count - zeros != m)
                throw f.at("Too many distances specified in line " + num(r + 1) + " in map file!", i);
        }
        int k = 3;
        for (int c = 0; c < n; ++c) {
            if (map.mk_num_chr[c] < r - 1) continue;
            const std::string& token = t[k++];
            double d = leading_double(token) * map.unit_factor;
            // The range is tested after conversion to centimorgans, and its negated form refuses a
            // NaN too. Values of the closing row are checked as well, although they are not kept.
            if (!is_number(token) || !(d >= 0 && d <= 1e6))
                throw f.at("Invalid distance of the " + num(r) + "th marker in the " + num(c + 1) + "th chromosome!",
                           i, token);
            // two markers of one chromosome are never at the same place
            if (r >= 2 && d < DBL_EPSILON) d = 0.01;
            // Besides dropping the closing row, this bound keeps the index inside the table when
            // the file has more rows than the longest chromosome needs.
            if (r - 1 < map.mk_num_chr[c]) map.dist[c][r - 1] = d;  // the chromosome-end row is dropped
        }
    }
}

// The "-b MarkerNames" block: "chromosome marker name" lines.
std::size_t read_marker_names(const File& f, std::size_t from, QtlCartMap& map) {
    const auto& lines = f.lines;
    std::size_t i = from;
    while (i < lines.size() && !is_block_line(lines[i], "-B", {"MARKERNAMES"})) ++i;
    if (i == lines.size()) throw f.in_file("Cannot find the marker names start keyword \"-b MarkerNames\" in map file!");
    // One list per chromosome, filled in the order of the lines; the marker number in the second
    // column is required but not compared with that order.
    map.mk_names.assign(map.chr_num, {});
    std::unordered_map<std::string, std::size_t> seen;  // name -> its line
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
        // A line with fewer than three words gets chromosome 0 and so fails the same range test as
        // a wrong number.
        const int c = t.size() >= 3 ? leading_int(t[0]) : 0;
        if (c < 1 || c > map.chr_num)
            throw f.at("The line " + num(static_cast<long long>(i) + 1) +
                           " of the marker names in map file needs a chromosome number from 1 to " +
                           num(map.chr_num) + ", a marker number and a name!",
                       i);
        // The data file's genotypes are dealt to the markers by position: a repeated name
        // is most often a line copied over the one it replaced.
        const auto [it, fresh] = seen.emplace(t[2], i + 1);
        if (!fresh)
            throw at_place("The marker name " + shown_text(t[2]) + " is specified more than once in map file!",
                           {f.path, it->second, i + 1, t[2]});
        map.mk_names[c - 1].push_back(t[2]);
        // One name beyond the "-i" total ends the loop early, which keeps a missing end keyword
        // from collecting names without limit. It cannot pass for success: ended is still false,
        // so one of the checks below throws.
        if (++names > map.mk_num) break;
    }
    // The counts are compared before the end keyword is asked for, so a block with both faults is
    // reported by its chromosome.
    for (int c = 0; c < map.chr_num; ++c) {
        const int k = static_cast<int>(map.mk_names[c].size());
        if (k < map.mk_num_chr[c])
            throw f.in_file("Less marker names in chromosome " + num(c + 1) + "than the number defined before!");
        if (k > map.mk_num_chr[c])
            throw f.in_file("More marker names in chromosome " + num(c + 1) + "than the number defined before!");
    }
    if (!ended) throw f.in_file("Cannot find the marker names end keyword \"-e MarkerNames\" in map file!");
    // The index is already one past the end keyword, where the search for the chromosome names
    // begins.
    return i;
}

// The block is optional: without it the names become Ch1, Ch2 and so on. With it, names are taken
// in the order of their lines, and the number before each name is required but not used. Since the
// search starts behind the marker names, a block placed above them is not found.
void read_chromosome_names(const File& f, std::size_t from, QtlCartMap& map) {
    const auto& lines = f.lines;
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
        const auto t = tokens_of(lines[i], kValueDelims);
        if (t.empty()) continue;
        if (t.size() < 2)
            throw f.at("The line " + num(static_cast<long long>(i) + 1) +
                           " of the chromosome names in map file needs a number and a name!",
                       i);
        map.chr_names.push_back(upper_copy(t[1]));  // kept upper-cased; messages quote it as written
        if (static_cast<int>(map.chr_names.size()) > map.chr_num)
            throw f.at("Too many chromosome names specified in data file!", i, t[1]);
    }
    const int j = static_cast<int>(map.chr_names.size());
    if (j < map.chr_num) throw f.in_file(num(map.chr_num - j) + " chromosome name(s) absent in data file!");
    if (!ended) throw f.in_file("Can not find the keyword \"-e ChromosomeNames\" in map file!");
}

// ------------------------------------------------------------------ cross file

char genotype_symbol(const std::string& code) {
    static const std::vector<std::pair<std::string, char>> table = {
        {"2", '1'}, {"0", '2'}, {"1", '3'}, {"12", '4'}, {"10", '5'}, {"-1", '.'}};
    // The code is compared as text, so "01" is not "1". A code outside the table gives the zero
    // byte, which differs from the characters '0' and '2' and lets the caller test the result as a
    // condition.
    for (const auto& [c, s] : table)
        if (c == code) return s;
    return 0;
}

// Remembers which keywords were met, so that read_qtlcart_cross can complain about absent ones
// after the whole header has been read. The place of "-n" is kept because its count can be judged
// only once the records are split into words.
struct CrossHeader {
    bool n = false, p = false, cross = false, traits = false;
    int trait_num = 0;
    InputPlace n_place;  // of the "-n" count
};

// Returns the index behind the line that opens the trait names, or lines.size() when there is
// none. Keywords below that line are not seen, so all of them must stand above it. A repeated
// keyword replaces the earlier value.
std::size_t read_cross_header(const File& f, const QtlCartMap& map, QtlCartCross& x, CrossHeader& h) {
    const auto& lines = f.lines;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string u = upper_copy(lines[i]);
        const auto t = tokens_of(u, kValueDelims);
        if (is_trait_names_line(t)) return i + 1;
        // the values as written, for the messages
        const auto w = tokens_of(lines[i], kValueDelims);
        if (has_key(t, "-N")) {
            if (t.size() < 2) throw f.at("No number found after \"-n\" in data file!", i);
            x.ind_num = leading_int(t[1]);
            if (x.ind_num < 1) throw f.at("Invalid genotype number in data file!", i, w[1]);
            h.n = true;
            h.n_place = {f.path, i + 1, 0, w[1]};
        } else if (has_key(t, "-CROSS")) {
            if (t.size() < 2) throw f.at("No population name found after \"-cross\" in data file!", i);
            // On success the population word goes straight into x.pop_name; the two failures
            // differ only in their message.
            switch (qtlcart_population_word(t[1], x.pop_name)) {
                case QtlCartCrossWord::ok: break;
                case QtlCartCrossWord::bad_backcross: throw f.at("Invalid population type in data file!", i, w[1]);
                case QtlCartCrossWord::unknown:
                    throw f.at("Invalid population type in data file for \"Verdalix!\"", i, w[1]);
            }
            h.cross = true;
        } else if (has_key(t, "-TRAITS")) {
            if (t.size() < 2) throw f.at("No number found after \"-traits\" in data file!", i);
            h.trait_num = leading_int(t[1]);
            if (h.trait_num < 1) throw f.at("Invalid trait number in data file!", i, w[1]);
            h.traits = true;
        } else if (has_key(t, "-P")) {
            if (t.size() < 2) throw f.at("No number found after \"-p\" in data file!", i);
            const int p = leading_int(t[1]);
            if (p < 2) throw f.at("Invalid total marker number in data file!", i, w[1]);
            long long sum = 0;
            for (int k : map.mk_num_chr) sum += k;
            // The data file counts one more than the markers: with "-i 50" in the map, "-p" must
            // be 51. The per-chromosome counts must add up to 50 too, because read_records takes
            // its record length from the total but deals out the genotypes by those counts. The
            // sum is made in long long so that a total near the largest int does not overflow.
            if (p != map.mk_num + 1LL || sum != map.mk_num)
                throw f.at("The total marker number are not the same in the map and data files!", i, w[1]);
            h.p = true;
        }
    }
    return lines.size();
}

// The trait names up to "#From" or "-otraits"; returns the number of other traits.
int read_trait_names(const File& f, std::size_t& i, QtlCartCross& x, int trait_num) {
    const auto& lines = f.lines;
    // The other traits are counted but their values are not stored. The number still matters, for
    // their words lengthen each record.
    int other = 0;
    // i belongs to the caller and stays on the line that ended the names, from where the search
    // for "-s" goes on. Both end marks are compared in the case shown here, unlike the header
    // keywords.
    for (; i < lines.size(); ++i) {
        const auto t = tokens_of(lines[i], kValueDelims);
        if (t.empty()) continue;
        if (begins_with(lines[i], "#From")) break;
        if (t[0] == "-otraits") {
            other = t.size() > 1 ? std::max(leading_int(t[1]), 0) : 0;
            break;
        }
        // Each name line is exactly two words, and the second is the name; a name with a blank in
        // it is therefore refused.
        if (t.size() != 2) throw f.at("There is something wrong after \"-Names of the traits\" in data file!", i);
        x.trait_names.push_back(t[1]);
        if (static_cast<int>(x.trait_names.size()) > trait_num)
            throw f.at("Too many trait names specified in data file!", i, t[1]);
    }
    const int names = static_cast<int>(x.trait_names.size());
    if (names < trait_num) throw f.in_file(num(trait_num - names) + " trait name(s) absent in the data file!");
    return other;
}

// The records after "-s" up to "-e"; returns the line of "-e" (lines.size() without one).
std::size_t read_records(const File& f, std::size_t first, const QtlCartMap& map, int other, const CrossHeader& h,
                         QtlCartCross& x) {
    const int n = x.ind_num;
    const int traits = static_cast<int>(x.trait_names.size());
    // The number of words in one record: two leading words, the genotypes, the named traits and
    // the other traits. With 10 markers, 2 traits and 1 other trait it is 15.
    const long long R = 2LL + map.mk_num + traits + other;
    // Records are counted in words, not lines, so one record may run over several lines. Each word
    // keeps its line index for the messages.
    const auto words = words_of_lines(f.lines, first);
    // Every individual has a record: a count the file cannot hold is refused before
    // anything is sized by it.
    if (static_cast<std::size_t>(n) > words.size())
        throw at_place("Invalid genotype number in data file! The file cannot hold the records of " + num(n) +
                           " individuals.",
                       h.n_place);
    x.geno.assign(map.chr_num, {});
    // The '0' is a placeholder: genotype_symbol never gives it, and as each individual must have
    // one complete record, none is left at the end.
    for (int c = 0; c < map.chr_num; ++c) x.geno[c].assign(n, std::string(map.mk_num_chr[c], '0'));
    x.pheno.assign(traits, {});
    x.used_ind.assign(traits, {});
    x.miss.assign(traits, {});
    x.ind_index.assign(n, "");
    std::vector<bool> has_record(n, false);

    std::size_t w = 0;
    int record = 0;  // records read
    // Steps by whole records, so "-e" is looked for where a record would start. An "-e" further
    // inside a record means that it was cut short, which the check below reports.
    for (; w < words.size() && words[w].text != "-e"; w += R, ++record) {
        const std::string& id = words[w].text;
        const auto at = [&](const std::string& message, std::size_t k) {
            return at_place(message, {f.path, words[k].line + 1, 0, words[k].text});
        };
        // A record is taken whole: its number, its genotypes and its values.
        if (words.size() - w < static_cast<std::size_t>(R) ||
            std::any_of(words.begin() + w, words.begin() + w + R, [](const LineWord& lw) { return lw.text == "-e"; }))
            throw at("The record of ind. " + shown_text(id) + " in line " + num(words[w].line + 1) +
                         " of data file ends before its " + num(R) + " words!",
                     w);
        // At most nine digits are accepted, so the largest number, 999999999, fits an int. Any
        // other text becomes 0 and fails the range test that follows.
        const int k = all_digits(id) && id.size() < 10 ? leading_int(id) : 0;
        if (k < 1 || k > n)
            throw at("The record " + shown_text(id) + " in line " + num(words[w].line + 1) +
                         " of data file has no individual number from 1 to " + num(n) + "!",
                     w);
        if (has_record[k - 1]) throw at("The ind. " + shown_text(id) + " has more than one record in data file!", w);
        // Genotypes and ind_index are stored by the individual's number, while ind_of_obs and the
        // trait values follow the order of the records; the two orders agree only when the file is
        // sorted by number.
        has_record[k - 1] = true;
        x.ind_index[k - 1] = id;
        x.ind_of_obs.push_back(id);
        // Skips the number and the second word, which is not read. From here g runs through the
        // markers chromosome by chromosome and then on into the trait values.
        std::size_t g = w + 2;
        for (int c = 0; c < map.chr_num; ++c) {
            for (int j = 0; j < map.mk_num_chr[c]; ++j, ++g) {
                const char s = genotype_symbol(words[g].text);
                if (!s)
                    throw at("Invalid marker type at marker \"" + shown_text(map.mk_names[c][j]) + "\" of ind. " +
                                 shown_text(id) + " in data file!",
                             g);
                x.geno[c][k - 1][j] = s;
            }
        }
        for (int t = 0; t < traits; ++t, ++g) {
            const std::string& v = words[g].text;
            // A value that is neither a number nor the missing mark is no value to read as 0.
            if (v != "." && !is_trait_number(v))
                throw at("Invalid value \"" + shown_text(v) + "\" of trait \"" + shown_text(x.trait_names[t]) +
                             "\" of ind. " + shown_text(id) + " in data file!",
                         g);
            x.pheno[t].push_back(v);
            // miss holds the position of the record and used_ind the individual's number less one.
            // If the first record is individual 3, a missing value adds 0 to miss and a present
            // one adds 2 to used_ind.
            if (v == ".") x.miss[t].push_back(record);
            else x.used_ind[t].push_back(k - 1);
        }
    }
    // Repeated records were refused above, so passing this test means exactly n records were read.
    for (int k = 0; k < n; ++k)
        if (!has_record[k]) throw f.in_file("The ind. " + num(k + 1) + " has no record in data file!");
    // Running out of words without an "-e" gives lines.size(), which the caller takes as the sign
    // that it is absent.
    return w < words.size() ? words[w].line : f.lines.size();
}

}  // namespace

// Turns a cross code into the population word; type must be in capitals already. word is written
// only on success, so after a failure it still holds what it held before.
QtlCartCrossWord qtlcart_population_word(const std::string& type, std::string& word) {
    if (type == "RI0") return word = "DH", QtlCartCrossWord::ok;
    if (type == "RI1") return word = "RI", QtlCartCrossWord::ok;
    // an F2 made by selfing or by intermating the F1 is the same population
    if (type == "SF2" || type == "RF2") return word = "F2", QtlCartCrossWord::ok;
    if (type.size() == 2 && type[0] == 'B') return word = type, QtlCartCrossWord::ok;
    if (type.size() == 3 && type[0] == 'B') {
        // Three characters starting with B are a backcross to parent 1 or 2, repeated as the last
        // digit says: B13 gives B1B1B1. A wrong parent has its own result, whereas a last
        // character outside 1 to 9 is merely unknown.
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

// The order of the calls is fixed: the header sets chr_num, the counts are checked against it, and
// both the distance table and the marker names are checked against the counts. The chromosome
// names are searched from where the marker names ended.
QtlCartMap read_qtlcart_map(const std::string& path) {
    std::vector<std::string> lines;
    read_input_lines(path, lines, "Can not open the map file \"" + path + "\" !");
    const File f{path, lines};
    QtlCartMap map;
    const std::size_t marker_line = read_map_header(f, map);
    read_marker_counts(f, marker_line + 1, map);
    read_distance_table(f, marker_line, map);
    const std::size_t after_names = read_marker_names(f, marker_line + 1, map);
    read_chromosome_names(f, after_names, map);
    return map;
}

// Needs a map completed by read_qtlcart_map, whose counts and marker names are indexed here
// without being checked again.
QtlCartCross read_qtlcart_cross(const std::string& path, const QtlCartMap& map) {
    std::vector<std::string> lines;
    read_input_lines(path, lines, "Can not open the data file \"" + path + "\" !");
    const File f{path, lines};
    QtlCartCross x;
    CrossHeader h;
    std::size_t i = read_cross_header(f, map, x, h);
    // The number of traits must be known before the names are read. Without a trait names line i
    // is already at the end, and the missing "-s" is reported instead.
    if (!h.traits && i < lines.size()) throw f.in_file("Can not find the key word \"-traits\" in data file!");
    const int other = read_trait_names(f, i, x, h.trait_num);
    while (i < lines.size() && !begins_with(upper_copy(lines[i]), "-S")) ++i;
    if (i >= lines.size()) throw f.in_file("Can not find the key word \"-s\" in data file!");
    // These checks must come before read_records, which takes its sizes from "-n" and relies on
    // the agreement of marker totals that "-p" has established.
    if (!h.n) throw f.in_file("Can not find the key word \"-n\" in data file!");
    if (!h.p) throw f.in_file("Can not find the key word \"-p\" in data file!");
    if (!h.cross) throw f.in_file("Can not find the key word \"-cross\" in data file!");
    if (!h.traits) throw f.in_file("Can not find the key word \"-traits\" in data file!");
    const std::size_t end = read_records(f, i + 1, map, other, h, x);
    // After the "-e" of the records a line starting with "-q" must still follow. When read_records
    // found no "-e", end is lines.size() and q lies beyond it, so the loop does not run and the
    // test below throws.
    std::size_t q = end + 1;
    while (q < lines.size() && !begins_with(upper_copy(lines[q]), "-Q")) ++q;
    if (end >= lines.size() || q >= lines.size()) throw f.in_file("Can not find the key word \"-e\" in data file!");
    return x;
}
