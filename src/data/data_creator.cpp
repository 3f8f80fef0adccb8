#include "data/data_creator.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>
#include <utility>

#include "base/ByteOrderMark.h"
#include "base/Error.h"
#include "data/data_BC.h"
#include "data/data_BxFy.h"
#include "data/data_DH.h"
#include "data/data_EwayRI.h"
#include "data/data_EwayRI_sib.h"
#include "data/data_F2.h"
#include "data/data_FwayDH.h"
#include "data/data_FwayIF2.h"
#include "data/data_FwayRI.h"
#include "data/data_FwayRIX.h"
#include "data/data_FwayRI_sib.h"
#include "data/data_IF2.h"
#include "data/RunRequest.h"
#include "data/data_MV.h"
#include "data/data_RI.h"
#include "data/data_RIBC.h"
#include "data/data_RIX.h"
#include "data/data_RI_sib.h"
#include "data/data_Silkworm_BC1.h"
#include "data/data_Silkworm_F2.h"
#include "data/data_Silkworm_FB4.h"
#include "io/InputPlace.h"
#include "io/MapMakerFile.h"
#include "io/QtlCartFile.h"
#include "io/TextLines.h"
#include "io/Tokens.h"

namespace {

// A source format no reader has: the file and the format asked for.
kels::Error invalid_format(int src_form, const std::string& path) {
    InputPlace place{path};
    place.asked = source_format_text(src_form);
    return at_place("Invalid format of data file!", place);
}

// The words of a stream equal to one of a few keywords, found in one pass from its start:
// where each begins and ends, and whether it ends the stream. The sniffers search a data
// file for keywords it mostly lacks, each from the start: they take the places from here.
class KeywordPlaces {
public:
    KeywordPlaces(std::istream& in, std::vector<std::string> keywords) : _keywords(std::move(keywords)) {
        _places.resize(_keywords.size());
        rewind_input(in);
        for (std::size_t k; in.good() && (k = seek_words(in, _keywords)) < _keywords.size();) {
            const bool last = in.eof();
            in.clear();
            const std::streamoff end = in.tellg();
            if (end < 0) return;
            _places[k].push_back({static_cast<std::uint64_t>(end) - _keywords[k].size(),
                                  static_cast<std::uint64_t>(end), last});
            if (last) break;
        }
        _complete = true;
    }
    // Whether the places of the keyword were all found (it is one of these and the pass
    // reached the stream's end).
    bool knows(const std::string& keyword) const {
        return _complete && std::find(_keywords.begin(), _keywords.end(), keyword) != _keywords.end();
    }
    // Moves the stream past the first of the keyword's words from its place, which is
    // between words, as seek_word does; false when there is none.
    bool seek(std::istream& in, const std::string& keyword) const {
        if (!in.good()) {
            in.setstate(std::ios::failbit);
            return false;
        }
        const std::streamoff here = in.tellg();
        const auto& places = _places[static_cast<std::size_t>(
            std::find(_keywords.begin(), _keywords.end(), keyword) - _keywords.begin())];
        for (const Place& p : places) {
            if (static_cast<std::streamoff>(p.begin) < here) continue;
            in.seekg(static_cast<std::streamoff>(p.end));
            if (p.last) in.setstate(std::ios::eofbit);
            return true;
        }
        in.setstate(std::ios::eofbit | std::ios::failbit);
        return false;
    }

private:
    struct Place {
        std::uint64_t begin, end;
        bool last;
    };
    std::vector<std::string> _keywords;
    std::vector<std::vector<Place>> _places;
    bool _complete = false;
};

// The file as upper-cased words, one at a time: a file opened for the sniffer, or a
// stream the sniffers share, read from its start (with the places of some keywords).
class Words {
public:
    explicit Words(const std::string& path) : _path(path), _own(std::make_unique<std::ifstream>()), _in(*_own) {
        open_input(*_own, path, "Can not open the data file \"" + path + "\" !");
    }
    Words(std::istream& in, const std::string& path, const KeywordPlaces* places = nullptr)
        : _path(path), _in(in), _places(places) {
        rewind_input(_in);
    }
    // The line of the word just read.
    std::size_t line() { return current_line(_in, _path); }
    const std::string& path() const { return _path; }
    // The message with the place of the word just read, and that word as the token.
    kels::Error at(const std::string& message, const std::string& token, const std::string& asked = "") {
        InputPlace place{_path, line(), 0, token};
        place.asked = asked;
        return at_place(message, place);
    }
    // The message with the file named.
    kels::Error in_file(const std::string& message) const { return at_place(message, {_path}); }
    bool next(std::string& word) {
        if (!read_word(_in, word)) return false;
        to_upper(word);
        return true;
    }
    // Moves past the first word equal to keyword; false when the file has none.
    bool seek(const std::string& keyword) {
        if (_places && _places->knows(keyword) && at_word_start()) return _places->seek(_in, keyword);
        return seek_word(_in, keyword);
    }
    std::string rest_of_line() {
        std::string line;
        std::getline(_in, line);
        return line;
    }
    std::istream& stream() { return _in; }

private:
    // Whether the stream stands at the start of its text (past a byte-order mark) or after
    // white space (a word begins here).
    bool at_word_start() {
        if (!_in.good()) return true;
        const std::streamoff here = _in.tellg();
        if (here <= 0) return here == 0;
        const std::streamoff mark = static_cast<std::streamoff>(kels::kByteOrderMark.size());
        std::string before(static_cast<std::size_t>(std::min(here, mark)), '\0');
        _in.seekg(here - static_cast<std::streamoff>(before.size()));
        _in.read(before.data(), static_cast<std::streamsize>(before.size()));
        _in.clear();
        _in.seekg(here);
        const char c = before.back();
        return c == ' ' || (c >= '\t' && c <= '\r') || (here == mark && before == kels::kByteOrderMark);
    }

    std::string _path;
    std::unique_ptr<std::ifstream> _own;
    std::istream& _in;
    const KeywordPlaces* _places = nullptr;
};

// The keywords the sniffers search the whole file for.
const std::vector<std::string> kSniffedKeywords = {"_ORGANISM", "_MULTIWAYCROSS", "_TRAITNUMBER"};

// The population word of a file as the sniffers find it: the word the table is asked
// for and where it stands, as written.
struct PopulationWord {
    std::string word;
    PopulationSource source;
    bool sib_mating = false;  // MapMaker "ri sib"
};

// The data type words of a MapMaker raw file.
PopulationWord mapmaker_cross(Words&& words) {
    if (!words.seek("TYPE")) throw words.in_file("Can not find the key word \"data type\" in data file!");
    std::string first, second;
    if (!(words.stream() >> first))
        throw words.in_file("Can not find the population type after key word \"data type\" in data file!");
    const std::size_t line = words.line();
    // the cross is named by the rest of the "data type" line
    const auto rest = tokens_of(words.rest_of_line(), kValueDelims);
    const MapMakerCross cross = mapmaker_population_word(first, rest.empty() ? "" : rest[0]);
    return {cross.word, {words.path(), line, first}, cross.sib_mating};
}

bool listed(const std::vector<std::string>& list, const std::string& word) {
    return std::find(list.begin(), list.end(), word) != list.end();
}

// ------------------------------------------------------------------ the classes

using Maker = std::unique_ptr<data> (*)(int src_form, int pop_code, std::vector<int> gen);

template <class T>
std::unique_ptr<data> make_two_founder(int src_form, int pop_code, std::vector<int> gen) {
    return std::make_unique<T>(src_form, pop_code, std::move(gen));
}

// The multi-way classes set their own population code.
template <class T>
std::unique_ptr<data> make_multiway(int src_form, int, std::vector<int> gen) {
    return std::make_unique<T>(src_form, std::move(gen));
}

// The population classes, by name.
const std::vector<std::pair<std::string, Maker>>& class_makers() {
    static const std::vector<std::pair<std::string, Maker>> makers = {
        {"data", make_two_founder<data>},
        {"data_DH", make_two_founder<data_DH>},
        {"data_RI", make_two_founder<data_RI>},
        {"data_RI_sib", make_two_founder<data_RI_sib>},
        {"data_BC", make_two_founder<data_BC>},
        {"data_RIBC", make_two_founder<data_RIBC>},
        {"data_Silkworm_BC1", make_two_founder<data_Silkworm_BC1>},
        {"data_F2", make_two_founder<data_F2>},
        {"data_IF2", make_two_founder<data_IF2>},
        {"data_RIX", make_two_founder<data_RIX>},
        {"data_Silkworm_F2", make_two_founder<data_Silkworm_F2>},
        {"data_Silkworm_FB4", make_two_founder<data_Silkworm_FB4>},
        {"data_BxFy", make_two_founder<data_BxFy>},
        {"data_FwayDH", make_multiway<data_FwayDH>},
        {"data_FwayRI", make_multiway<data_FwayRI>},
        {"data_FwayRI_sib", make_multiway<data_FwayRI_sib>},
        {"data_EwayRI", make_multiway<data_EwayRI>},
        {"data_EwayRI_sib", make_multiway<data_EwayRI_sib>},
        {"data_FwayIF2", make_multiway<data_FwayIF2>},
        {"data_FwayRIX", make_multiway<data_FwayRIX>},
    };
    return makers;
}

}  // namespace

// ------------------------------------------------------------------ sniffers

namespace {

int organism_of(Words&& words) {
    std::string word;
    if (!words.seek("_ORGANISM") || !words.next(word)) return 2;
    if (word == "SILKWORM") return 0;
    if (word == "ANIMAL") return 3;
    return 2;
}

int multiway_cross_of(Words&& words) {
    if (!words.seek("_MULTIWAYCROSS")) return 0;
    std::string word;
    const int n = words.next(word) ? leading_int(word) : 0;
    switch (n) {
        case 2: return 0;
        case 4: return 1;
        case 8: return 2;
        default: throw words.at("Invalid number after the key word \"_MultiwayCross\" in the data file!", word);
    }
}

int trait_type_of(Words&& words) {
    while (words.seek("_TRAITNUMBER")) {
        std::vector<std::string> tokens;
        split_tokens(words.rest_of_line(), tokens, " \t");
        if (tokens.empty())
            throw words.in_file(
                "data_creator:: No traits found after \"_TraitNumber\" in data file! data_creator::read_trait_type");
        for (std::size_t i = 1; i < tokens.size(); ++i)
            if (tokens[i].find_first_not_of(" ,\t;\n+") != std::string::npos) return 1;
    }
    return 0;
}

PopulationWord population_native_of(Words&& words) {
    if (!words.seek("_POPULATION")) throw words.in_file("Can not find the key word \"_Population\" in data file!");
    std::string word;
    if (!(words.stream() >> word))
        throw words.in_file("Can not find the population type after the key word \"_Population\" in data file!");
    return {word, {words.path(), words.line(), word}};
}

// alg: the run's algorithm, named in the message (-1: none).
PopulationWord population_qtlcart_of(Words&& words, int alg = -1) {
    std::string type;
    if (!words.seek("-CROSS") || !(words.stream() >> type))
        throw words.in_file("Can not find the key word \"-cross\" in data file!");
    std::string word;
    if (qtlcart_population_word(upper_copy(type), word) != QtlCartCrossWord::ok)
        throw words.at("Invalid population type in data file!", type,
                       alg < 0 ? "" : population_text(type) + ", " + algorithm_text(alg));
    return {word, {words.path(), words.line(), type}};
}

}  // namespace

namespace {

// A sniffer's finding in the file at path, with the keywords' places found first, as the
// factory sniffs.
template <class Sniffer>
int sniffed(const std::string& path, Sniffer sniffer) {
    std::ifstream in;
    open_input(in, path, "Can not open the data file \"" + path + "\" !");
    const KeywordPlaces places(in, kSniffedKeywords);
    return sniffer(Words(in, path, &places));
}

}  // namespace

int data_creator::read_organism(const std::string& path) { return sniffed(path, organism_of); }
int data_creator::read_multiway_cross(const std::string& path) { return sniffed(path, multiway_cross_of); }
int data_creator::read_trait_type(const std::string& path) { return sniffed(path, trait_type_of); }

std::string data_creator::read_population_type(int src_form, const std::string& path) {
    switch (src_form) {
        case 0: return read_population_native(path);
        case 1: return read_population_qtlcart(path);
        case 2: return read_population_mapmaker(path);
        default: throw invalid_format(src_form, path);
    }
}

std::string data_creator::read_population_native(const std::string& path) {
    return population_native_of(Words(path)).word;
}
std::string data_creator::read_population_qtlcart(const std::string& path) {
    return population_qtlcart_of(Words(path)).word;
}
std::string data_creator::read_population_mapmaker(const std::string& path) { return mapmaker_cross(Words(path)).word; }

// ------------------------------------------------------------------ the table

const std::vector<PopulationRow>& data_creator::population_table() {
    const std::vector<int> ten_selfings(10, 0);
    static const std::vector<PopulationRow> table = {
        // SNP algorithm: plain data; homozygous or heterozygous SNP codings
        {1, {"HOM", "DH", "RI", "RIL", "B1", "BC1", "BC", "BC2", "B2", "RIB1", "RIBC1", "RIB2", "RIBC2"}, 0, -1,
         "data", 10, {-1}},
        {1, {"HET", "F2", "IF2DH", "PF2DH", "IF2RI", "PF2RI", "RIX"}, 0, -1, "data", 11, {0}},
        {1, {}, 0, -1, "data", 10, {}},
        // marker-interval algorithm
        {0, {"DH"}, 2, -1, "data_DH", 0, {-1}},
        {0, {"DH"}, 4, -1, "data_FwayDH", -1, {-1}},
        {0, {"RI", "RIL"}, 2, 2, "data_RI", 1, ten_selfings},
        {0, {"RI", "RIL"}, 2, 3, "data_RI_sib", 1, ten_selfings},
        {0, {"RI", "RIL"}, 4, 2, "data_FwayRI", -1, ten_selfings},
        {0, {"RI", "RIL"}, 4, 3, "data_FwayRI_sib", -1, ten_selfings},
        {0, {"RI", "RIL"}, 8, 2, "data_EwayRI", -1, ten_selfings},
        {0, {"RI", "RIL"}, 8, 3, "data_EwayRI_sib", -1, ten_selfings},
        {0, {"B1", "BC1", "BC"}, 0, 2, "data_BC", 2, {1}},
        {0, {"B1", "BC1", "BC"}, 0, 0, "data_Silkworm_BC1", 2, {1}},
        {0, {"B2", "BC2"}, 0, -1, "data_BC", 3, {2}},
        {0, {"F2", "IF2DH", "PF2DH"}, 0, 2, "data_F2", 5, {0}},
        {0, {"F2", "IF2DH", "PF2DH"}, 0, 0, "data_Silkworm_F2", 5, {0}},
        {0, {"IF2RI", "PF2RI"}, 2, -1, "data_IF2", 6, {-2}},
        {0, {"IF2RI", "PF2RI"}, 4, -1, "data_FwayIF2", -1, {-2}},
        {0, {"RIX"}, 2, -1, "data_RIX", 9, {-5}},
        {0, {"RIX"}, 4, -1, "data_FwayRIX", -1, {-5}},
        {0, {"RIBC1", "RIB1"}, 0, -1, "data_RIBC", 7, {-3}},
        {0, {"RIBC2", "RIB2"}, 0, -1, "data_RIBC", 8, {-4}},
        {0, {"FB4"}, 0, 0, "data_Silkworm_FB4", 5, {0}},
        {0, {"FB4"}, 0, -1, "data_BxFy", 4, {}},  // of other organisms: a generation string
        {0, {}, 0, -1, "data_BxFy", 4, {}},
    };
    return table;
}

// The generation string of a BxFy population, read by the class that builds it (so a
// string the class cannot build, such as one with B3 or B4, is refused here).
std::vector<int> data_creator::parse_generations(const std::string& word) {
    std::vector<int> gen = data_BxFy::parse_generations(word);
    if (gen.empty()) throw kels::Error("Invalid population type in data file!");
    return gen;
}

PopulationChoice data_creator::choose(int alg, const std::string& word, int founders, int organism,
                                      const PopulationSource& source) {
    const auto& table = population_table();
    auto fits = [&](const PopulationRow& row) {
        return (row.founders == 0 || row.founders == founders) && (row.organism < 0 || row.organism == organism);
    };
    auto choice = [&](const PopulationRow& row) {
        if (!row.gen.empty()) return PopulationChoice{row.cls, row.pop_code, row.gen};
        try {
            return PopulationChoice{row.cls, row.pop_code, parse_generations(word)};
        } catch (const kels::Error& e) {
            InputPlace place{source.file, source.line};
            place.asked = population_text(source.written.empty() ? word : source.written) + ", " + algorithm_text(alg);
            throw at_place(e.what(), place);
        }
    };
    bool named = false;
    for (const auto& row : table) {
        if (row.alg != alg || !listed(row.words, word)) continue;
        named = true;
        if (fits(row)) return choice(row);
    }
    if (!named)
        for (const auto& row : table)
            if (row.alg == alg && row.words.empty() && fits(row)) return choice(row);
    throw kels::Error("Method for such data is not available!");
}

std::unique_ptr<data> data_creator::construct(const PopulationChoice& choice, int src_form) {
    for (const auto& [name, make] : class_makers())
        if (name == choice.cls) return make(src_form, choice.pop_code, choice.gen);
    throw kels::Error("The population class " + choice.cls + " is not available yet!");
}

std::vector<std::string> data_creator::known_classes() {
    std::vector<std::string> names;
    for (const auto& entry : class_makers()) names.push_back(entry.first);
    return names;
}

// ------------------------------------------------------------------ the factory

namespace {

// What the sniffers find, after the organism and founder-line limits.
struct Sniffed {
    std::string word;  // upper-cased
    PopulationSource source;
    int founders;
    int organism;
};

// Each sniffer reads the file from its start.
Sniffed sniff(int src_form, int alg, std::istream& in, const std::string& data_path, const KeywordPlaces& places) {
    int organism = organism_of(Words(in, data_path, &places));
    const int multiway = multiway_cross_of(Words(in, data_path, &places));
    PopulationWord found;
    switch (src_form) {
        case 0: found = population_native_of(Words(in, data_path)); break;
        case 1: found = population_qtlcart_of(Words(in, data_path), alg); break;
        case 2: {
            found = mapmaker_cross(Words(in, data_path));
            if (found.sib_mating) organism = 3;  // RI lines by sib mating, as of animals
            break;
        }
        default: throw invalid_format(src_form, data_path);
    }
    const std::string word = upper_copy(found.word);
    static const std::vector<std::string> silkworm = {"F2", "FB4", "B1", "BC1"};
    static const std::vector<std::string> multiway_words = {"DH", "RI", "RIL", "RIX", "IF2", "IF2RI", "PF2RI"};
    if (organism == 0 && !listed(silkworm, word)) throw kels::Error("Method for such data is not available!");
    if (multiway > 0 && !listed(multiway_words, word)) throw kels::Error("Method for such data is not available!");
    return {word, found.source, multiway == 0 ? 2 : multiway == 1 ? 4 : 8, organism};
}

}  // namespace

PopulationChoice data_creator::select(int src_form, int alg, const std::string& data_path) {
    std::ifstream in;
    open_input(in, data_path, "Can not open the data file \"" + data_path + "\" !");
    const Sniffed s = sniff(src_form, alg, in, data_path, KeywordPlaces(in, kSniffedKeywords));
    return choose(alg, s.word, s.founders, s.organism, s.source);
}

std::unique_ptr<data> data_creator::create(const RunSettings& settings, int src_form, const std::string& map_path,
                                           const std::string& gno_path, const std::string& data_path) {
    // The file is opened once for the sniffers. The phenotype file of a genotype/phenotype
    // pair (the data path) is small: it is read once, and the sniffers and the loader read
    // it from memory; a data file holds the marker body too and is read by its reader.
    const bool pair = !gno_path.empty();
    std::ifstream file;
    open_input(file, data_path,
               (pair ? "Can not open the phenotype file \"" : "Can not open the data file \"") + data_path + "\" !");
    std::istringstream phenotype;
    if (pair) {
        // Taken whole, a byte-order mark included: the readers skip it as in the file.
        file.seekg(0);
        phenotype.str(std::string(std::istreambuf_iterator<char>(file), {}));
        file.close();
    }
    std::istream& in = pair ? static_cast<std::istream&>(phenotype) : file;
    const KeywordPlaces places(in, kSniffedKeywords);
    const Sniffed s = sniff(src_form, settings.algorithm, in, data_path, places);
    const int trait_type = trait_type_of(Words(in, data_path, &places));
    if (settings.algorithm != 0 && settings.algorithm != 1) return nullptr;
    std::unique_ptr<data> pop =
        construct(choose(settings.algorithm, s.word, s.founders, s.organism, s.source), src_form);
    pop->set_run_settings(settings);
    file.close();
    pop->load(map_path, gno_path, data_path, pair ? &phenotype : nullptr);
    if (trait_type == 1) {
        if (s.word == "RIX") return std::make_unique<data_MV_RIX>(pop, data_path);
        return std::make_unique<data_MV>(pop, data_path);
    }
    return pop;
}
