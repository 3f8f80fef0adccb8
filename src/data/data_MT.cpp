// Multi-way-cross data: classes and their names, founder symbols, genotype tokens,
// founder groups, chromosome boundaries and permutations.
#include "data/data_MT.h"

#include <algorithm>

#include "base/Error.h"
#include "io/Tokens.h"

data_MT::~data_MT() = default;

// Founder k keeps k on the diagonal and the pairs count on from F: with F = 4, (0,1) is 4, (0,2)
// is 5, (1,2) is 7 and (2,3) is 9. parse_codes lists the pair names in this same order, which
// makes a class number a position in _cls_names, so the two loops must change together.
void data_MT::make_pair_table() {
    const int F = _founder_num;
    _pair_table.assign(F, std::vector<int>(F, 0));
    for (int i = 0; i < F; ++i) _pair_table[i][i] = i;
    int q = F;
    for (int j = 0; j + 1 < F; ++j)
        for (int k = j + 1; k < F; ++k) _pair_table[j][k] = _pair_table[k][j] = q++;
}

// Searches only above the diagonal, so a homozygous class (q < F) is refused just like a number
// past the last pair.
std::pair<int, int> data_MT::Pair_founders(int q) const {
    const int F = _founder_num;
    for (int j = 0; j + 1 < F; ++j)
        for (int k = j + 1; k < F; ++k)
            if (_pair_table[j][k] == q) return {j, k};
    throw kels::Error("Genotype class out of range! data_MT::Pair_founders");
}

// Needs _founder_num and _inbred set beforehand. Only the first character of a value counts, and
// an unknown key is passed over.
void data_MT::parse_codes(const std::vector<std::string>& tokens) {
    const int F = _founder_num;
    _founder_sym.assign(F, '\0');
    int matched = 0;
    for (std::size_t d = 0; d < tokens.size(); ++d) {
        const std::string key = key_of(tokens[d]);
        const std::string value = value_of(tokens[d]);
        const char sym = value.empty() ? '\0' : value[0];
        if (key == g_MTCodeKeys[8]) {  // "Conjunction"
            _conjunction = sym == '\0' ? std::string() : std::string(1, sym);
            continue;
        }
        for (int i = 0; i < 8; ++i) {
            if (key != g_MTCodeKeys[i]) continue;
            if (i >= F) throw kels::Error("Invalid marker code in " + std::to_string(d + 1) + "th one!\n");
            _founder_sym[i] = sym;
            ++matched;
        }
    }
    // A repeated key counts twice and can hide an absent one from this test; the absent founder
    // still holds '\0' and is refused in the loop below.
    if (matched < F) throw kels::Error(std::to_string(F - matched) + " marker code is absent!\n");
    // A founder without a symbol of its own could never be named, nor "." be missing.
    for (int i = 0; i < F; ++i) {
        const std::string key = "\"" + g_MTCodeKeys[i] + "\"";
        if (_founder_sym[i] == '\0' || _founder_sym[i] == '.' ||
            (!_conjunction.empty() && _founder_sym[i] == _conjunction[0]))
            throw kels::Error("Marker code " + key + " has no usable symbol. Please check it!");
        for (int j = 0; j < i; ++j)
            if (_founder_sym[j] == _founder_sym[i])
                throw kels::Error("Marker codes \"" + g_MTCodeKeys[j] + "\" and " + key + " share the symbol \"" +
                                  std::string(1, _founder_sym[i]) + "\". Please check it!");
    }
    _cls_names.clear();
    for (int i = 0; i < F; ++i) _cls_names.emplace_back(1, _founder_sym[i]);
    // Symbols A, B, C, D give the pair names AB, AC, AD, BC, BD, CD. An inbred population has
    // none, so Class_of answers -1 for a heterozygote there.
    if (!_inbred)
        for (int j = 0; j + 1 < F; ++j)
            for (int k = j + 1; k < F; ++k) _cls_names.push_back(std::string{_founder_sym[j], _founder_sym[k]});
}

std::vector<std::string> data_MT::parts_of(const std::string& token) const {
    if (_conjunction.empty()) return {token};
    std::vector<std::string> parts;
    split_tokens(token, parts, _conjunction);
    return parts;
}

// Sorting puts the lowest founder first, and norm_geno and make_founder_grps let that one stand
// for the whole part. Characters that are no founder's symbol are skipped, so the result can be
// empty.
int data_MT::founders_of(const std::string& part, std::vector<int>& out) const {
    out.clear();
    if (part == ".") {
        out.push_back(-1);
        return 1;
    }
    for (char ch : part) {
        const auto it = std::find(_founder_sym.begin(), _founder_sym.end(), ch);
        if (it != _founder_sym.end()) out.push_back(static_cast<int>(it - _founder_sym.begin()));
    }
    std::sort(out.begin(), out.end());
    return static_cast<int>(out.size());
}

// Since parse_codes refuses '.' as a founder symbol, a part holding '.' fails here unless the
// whole token is ".".
bool data_MT::valid_geno(const std::string& token) const {
    if (token == ".") return true;
    for (const auto& part : parts_of(token))
        for (char ch : part)
            if (std::find(_founder_sym.begin(), _founder_sym.end(), ch) == _founder_sym.end()) return false;
    return true;
}

// Reduces each part to its lowest founder, then sorts, because class names are written in founder
// order. With symbols A to D and conjunction "/", "B/A" becomes "AB", "A/A" becomes "A" and "CD/A"
// becomes "AC".
std::string data_MT::norm_geno(const std::string& token) const {
    std::vector<int> kept, f;
    for (const auto& part : parts_of(token)) {
        founders_of(part, f);
        if (f.empty()) continue;  // no founder's symbol: an invalid token, refused before
        if (f[0] == -1) return ".";
        kept.push_back(f[0]);
    }
    std::sort(kept.begin(), kept.end());
    if (kept.size() == 2 && kept[0] == kept[1]) return std::string(1, _founder_sym[kept[0]]);
    std::string name;
    for (int k : kept) name += _founder_sym[k];
    return name;
}

int data_MT::Class_of(const std::string& name) const {
    const auto it = std::find(_cls_names.begin(), _cls_names.end(), name);
    return it == _cls_names.end() ? -1 : static_cast<int>(it - _cls_names.begin());
}

// Reads the raw tokens because norm_geno keeps one founder per part and so loses which founders an
// allele could not tell apart.
void data_MT::make_founder_grps() {
    const int F = _founder_num;
    _founder_grps.assign(_chr_num, {});
    std::vector<int> f;
    for (int c = 0; c < _chr_num; ++c) {
        _founder_grps[c].assign(_mk_num_chr[c], {});
        for (int m = 0; m < _mk_num_chr[c]; ++m) {
            std::vector<int> collected;
            imat groups;
            for (std::size_t i = 0; i < _geno_raw[c].size(); ++i) {
                for (const auto& part : parts_of(_geno_raw[c][i][m])) {
                    founders_of(part, f);
                    // A part is judged by its lowest founder, so a repeated {0,1} adds nothing.
                    // With F = 4, {1,2} followed by {0,1,2} collects five founders and is refused
                    // below.
                    if (f.size() >= 2 && std::find(collected.begin(), collected.end(), f[0]) == collected.end()) {
                        collected.insert(collected.end(), f.begin(), f.end());
                        groups.push_back(f);
                    }
                }
                if (static_cast<int>(collected.size()) > F) throw kels::Error("The marker data is invalid!\n");
            }
            _founder_grps[c][m] = std::move(groups);
        }
    }
}

// Folds each group into its lowest founder: with F = 4 and the group {0,1} the rows are {0,1},
// {2}, {3}. Rows are appended, so anything already in out stays ahead of them.
void data_MT::Founder_grps(imat& out, int c, int m) const {
    check_mk(c, m, "Founder_grps");
    const int F = _founder_num;
    imat lists(F);
    std::vector<bool> dropped(F, false);
    for (int i = 0; i < F; ++i) lists[i] = {i};
    for (const auto& g : _founder_grps[c][m])
        for (std::size_t k = 1; k < g.size(); ++k) {
            dropped[g[k]] = true;
            lists[g[0]].push_back(g[k]);
        }
    for (int i = 0; i < F; ++i)
        if (!dropped[i]) out.push_back(lists[i]);
}

// m runs over the whole map: chromosomes of 3 and 2 markers start at 0 and 3.
bool data_MT::Is_chr_first(int m) const {
    int s = 0;
    for (int c = 0; c < _chr_num; ++c) {
        if (m == s) return true;
        s += _mk_num_chr[c];
    }
    return false;
}

// Starting s at -1 makes it stand on each chromosome's last marker, 2 and 4 for sizes 3 and 2.
bool data_MT::Is_chr_last(int m) const {
    int s = -1;
    for (int c = 0; c < _chr_num; ++c) {
        s += _mk_num_chr[c];
        if (m == s) return true;
    }
    return false;
}

ShuffleDraws data_MT::PermuDraws(int trait, int count) const {
    check_index(trait, static_cast<long long>(_miss.size()), "Trait index", "GenertPermuSeq");
    const auto& miss = _miss[trait];
    std::vector<int> kept;
    // This single pass relies on the missing lines being in ascending order; one out of order
    // would stay among the kept lines.
    for (int line = 0, next = 0; line < _obs_num; ++line) {
        if (next < static_cast<int>(miss.size()) && miss[next] == line) {
            ++next;
            continue;
        }
        kept.push_back(line);
    }
    const int n = static_cast<int>(kept.size());
    // The draws permute places among the kept lines, not line numbers.
    ivec index(n);
    for (int q = 0; q < n; ++q) index[q] = q;
    if (_env_num < 2) return ShuffleDraws(index, count);
    if (n == 0) return ShuffleDraws(imat(static_cast<std::size_t>(std::max(count, 0))));
    // Values move only within the environments the trait was observed in, in order of
    // their first kept line.
    std::vector<std::string> labels;
    // blocks[0] is the full order and the environments' blocks follow it, hence the 1 + below.
    // Kept lines from environments X, Y, X give {0,1,2}, {0,2}, {1}.
    imat blocks{index};
    for (int q = 0; q < n; ++q) {
        const int line = kept[q];
        const std::string& label = static_cast<std::size_t>(line) < _env_of_obs.size() ? _env_of_obs[line] : "";
        const auto it = std::find(labels.begin(), labels.end(), label);
        if (it == labels.end()) {
            labels.push_back(label);
            blocks.push_back({q});
        } else {
            blocks[1 + (it - labels.begin())].push_back(q);
        }
    }
    return ShuffleDraws(blocks, count);
}
