// Marker codes: which character stands for which genotype class.
#include "base/Error.h"
#include "data/data.h"
#include "io/Tokens.h"

// Turns KEY=SYMBOL entries into the symbol table against which the coefficient code matches a
// stored call. The population code decides how many entries are needed and whether F1 must be
// among them, the number of entries then sizes the table, and a last pass over the filled table
// finds absent and shared symbols.
const std::vector<std::string> g_MkCodeKeys = {"P1", "P2", "F1", "F1P1", "F1P2"};
const std::vector<std::string> g_MTCodeKeys = {"P1", "P2", "P3", "P4", "P5", "P6", "P7", "P8", "Conjunction"};

namespace {

// Least number of codes and whether heterozygotes (F1) must be named, by population code.
struct CodeRule {
    int least;
    bool needs_f1;
};

bool code_rule(int pop_code, CodeRule& rule) {
    switch (pop_code) {
        case 0: case 1: case 10:                 // homozygous lines
        case 2: case 3: case 4: case 7: case 8:  // backcrosses, BxFy
            rule = {2, false};
            return true;
        case 5: case 6: case 9: case 11:         // F2-like: heterozygotes are observed
            rule = {3, true};
            return true;
        default:
            return false;
    }
}

// Counts every entry, known key or not. With two entries a homozygous population gets 2 slots, so
// an F1 key is refused, while a backcross gets 3 and may leave F1 blank; four entries open the
// F1P1 and F1P2 slots for either.
std::size_t table_length(int pop_code, std::size_t n) {
    if (n >= 4) return 5;
    switch (pop_code) {
        case 0: case 1: case 10: return n;
        default: return 3;
    }
}

std::string quoted(const std::string& s) { return "\"" + s + "\""; }

}  // namespace

void data::set_marker_codes(const std::vector<std::string>& codes) {
    const std::size_t n = codes.size();
    CodeRule rule{};
    if (!code_rule(_pop_code, rule)) return;  // no two-founder population: nothing to set
    if (static_cast<int>(n) < rule.least)
        throw kels::Error(std::to_string(rule.least - static_cast<int>(n)) +
                          " marker code type is absent. Please check it!\n");
    _mk_sym.assign(table_length(_pop_code, n), '\0');

    // Kept apart from the table because an empty value leaves its slot at '\0': "P1=" followed by
    // "P1=A" still counts as a repeat.
    std::vector<bool> named(_mk_sym.size(), false);
    for (const auto& token : codes) {
        const std::string key = key_of(token);
        std::size_t pos = 0;
        while (pos < g_MkCodeKeys.size() && g_MkCodeKeys[pos] != key) ++pos;
        if (pos == g_MkCodeKeys.size()) continue;  // not a marker-code key
        if (pos >= _mk_sym.size())
            throw kels::Error("Marker code " + quoted(key) + " is not used by this population. Please check it!");
        if (named[pos])
            throw kels::Error("Marker code " + quoted(key) + " is specified more than once. Please check it!");
        named[pos] = true;
        const std::string symbol = value_of(token);
        // Only the first character counts, as the store holds one symbol per call.
        _mk_sym[pos] = symbol.empty() ? '\0' : symbol[0];
        if (_mk_sym[pos] == '.')
            throw kels::Error("Marker code " + quoted(key) +
                              " uses the missing-genotype symbol \".\". Please check it!");
    }
    // '\0' marks an unnamed slot, an error only for a required class. Blank slots never clash,
    // since the comparison starts from a filled one.
    for (std::size_t i = 0; i < _mk_sym.size(); ++i) {
        if (_mk_sym[i] == '\0') {
            if (i < 2 || (i == 2 && rule.needs_f1))
                throw kels::Error("Marker code " + quoted(g_MkCodeKeys[i]) + " is absent. Please check it!");
            continue;
        }
        for (std::size_t j = 0; j < i; ++j)
            if (_mk_sym[j] == _mk_sym[i])
                throw kels::Error("Marker codes " + quoted(g_MkCodeKeys[j]) + " and " + quoted(g_MkCodeKeys[i]) +
                                  " share the symbol " + quoted(std::string(1, _mk_sym[i])) + ". Please check it!");
    }
}
