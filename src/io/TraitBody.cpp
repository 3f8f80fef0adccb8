/*
 * Reads trait records from a stream and checks them as it goes. Text is taken up to each ';' and
 * split into tokens; the first record with tokens gives the trait names, and later ones become one
 * TraitRecord each until the end keyword. The token count is checked before the columns are taken
 * by position, which keeps the indexing in range. A running count of line feeds lets the messages
 * name the line of a fault.
 */
#include "io/TraitBody.h"

#include <algorithm>
#include <cmath>

#include "io/InputPlace.h"
#include "io/Tokens.h"

namespace {

std::string num(long long v) { return std::to_string(v); }

bool is_value(const std::string& token) { return token == "." || is_trait_number(token); }

// What a refused value lacks, after the message's "!".
std::string why_not(const std::string& token) {
    // is_value has already refused the token, so one that is a number can only be too large: 1e200
    // gets the sentence, "abc" does not.
    return is_number(token) ? " A value may be at most 1e150 in magnitude." : "";
}

std::string too_many_trait_data(const std::string& kind) {
    return " in " + kind +
           "?\n 2. Please omit the environmental column data if your data is collected from one environment.\n"
           " 3. Please omit the replicational column data if your data is collected without replication.\n 4. Have "
           "you terminated each trait data line with a \";\"? ";
}

}  // namespace

bool is_trait_number(const std::string& token) {
    return is_number(token) && std::fabs(leading_double(token)) <= kLargestValue;
}

TraitBody read_trait_body(std::istream& in, const TraitBodyLayout& layout) {
    // The 1 is the individual's column. Two traits, one cofactor and an environment without
    // replication make 2 + 1 + 1 + 1 = 5 tokens.
    const long long expected =
        layout.trait_num + 1LL + layout.cof_num + (layout.has_env ? 1 : 0) + (layout.has_rep ? 1 : 0);
    const std::string& kind = layout.file_kind;
    TraitBody body;
    long long records = 0;  // the trait-name record included
    bool ended = false;
    std::string text;
    std::vector<std::string> tokens;
    std::vector<std::size_t> starts;
    std::size_t line = layout.first_line;  // the line where the next record begins
    std::size_t record_line = line;
    const auto line_of = [&](std::size_t k) {
        return record_line + static_cast<std::size_t>(std::count(text.begin(), text.begin() + starts[k], '\n'));
    };
    const auto fail = [&](const std::string& message, std::size_t k, bool with_token) {
        return at_place(message, with_token ? InputPlace{layout.path, line_of(k), 0, tokens[k]}
                                            : InputPlace{layout.path, line_of(k)});
    };
    while (std::getline(in, text, ';')) {
        record_line = line;
        // Counted before the empty-record test, so that line feeds in a record without tokens
        // still move the next record's line.
        line += static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
        if (split_tokens(text, tokens, kValueDelims, &starts) == 0) continue;
        // The tokens stay as written for the messages; the first is stored upper-cased.
        const std::string first = upper_copy(tokens[0]);
        if (first == "*TRAITEND*") {
            ended = true;
            break;
        }
        const long long count = static_cast<long long>(tokens.size());
        const std::size_t last = tokens.size() - 1;
        if (records++ == 0) {
            if (count < expected) throw fail(num(expected - count) + " trait name(s) absent in the " + kind + "!", last, false);
            if (count > expected)
                throw fail("Please check the " + kind + ": 1. Whether too many trait names are specified" +
                               too_many_trait_data(kind),
                           static_cast<std::size_t>(expected), true);
            // Taken from the end, so the headings of the cofactor, environment, replication and
            // individual columns are left out.
            body.trait_names.assign(tokens.end() - layout.trait_num, tokens.end());
            continue;
        }
        const long long obs = records - 1;
        if (obs > layout.obs_num) throw fail("Too many trait data lines specified in " + kind + "!", 0, true);
        if (count < expected)
            throw fail(num(expected - count) + " trait data absent in line " + num(obs) + " in " + kind + "!", last,
                       false);
        if (count > expected)
            throw fail("Please check the " + kind + ": 1. Whether too many trait data specified in line " + num(obs) +
                           too_many_trait_data(kind),
                       static_cast<std::size_t>(expected), true);
        TraitRecord record;
        record.line = line_of(0);
        std::size_t t = 0;
        // Trait values need no such choice: the individual stands before them, so their index is
        // at least 1.
        const auto stored = [&](std::size_t k) { return k == 0 ? first : tokens[k]; };
        for (int k = 0; k < layout.cof_num; ++k, ++t) {
            if (!is_value(tokens[t]))
                throw fail("Invalid cofactor value \"" + shown_text(tokens[t]) + "\" in line " + num(obs) + " of the " +
                               kind + " \"" + layout.path + "\"!" + why_not(tokens[t]),
                           t, true);
            record.cofactors.push_back(stored(t));
        }
        if (layout.has_env) record.env = stored(t++);
        if (layout.has_rep) record.rep = stored(t++);
        record.ind_written = tokens[t];
        record.ind = stored(t++);
        for (int k = 0; k < layout.trait_num; ++k, ++t) {
            if (!is_value(tokens[t]))
                throw fail("Invalid value \"" + shown_text(tokens[t]) + "\" of trait \"" + shown_text(body.trait_names[k]) +
                               "\" in line " + num(obs) + " of the " + kind + " \"" + layout.path + "\"!" +
                               why_not(tokens[t]),
                           t, true);
            record.values.push_back(tokens[t]);
        }
        body.lines.push_back(std::move(record));
    }
    if (!ended) throw at_place("Can not find the key word \"*TraitEnd*\" in " + kind + "!", {layout.path});
    // The test of ended must come first: it makes starts[0] the place of "*TraitEnd*", which
    // line_of needs. With 10 lines declared and 8 records read, names included, 11 - 8 = 3 are
    // absent. A body without even the names has -1 here and is refused also when obs_num is 0.
    if (records - 1 < layout.obs_num)
        throw fail(num(layout.obs_num + 1LL - records) + " trait data line(s) absent in " + kind + "!", 0, false);
    return body;
}
