// SNP codings of the SNP algorithm: fixed numbers per call, looked up directly (the
// scans evaluate them for every SNP, trait and thread). On a hemizygous chromosome
// (short name x, X, z or Z) a homozygote carries one allele dose.
#include <algorithm>
#include <array>
#include <span>

#include "data/Hemizygous.h"
#include "data/TwoLocus.h"
#include "data/data.h"
#include "base/BuildFamily.h"

namespace {

using Codes = std::array<double, 6>;  // by slot: P1, P2, F1, F1P1, F1P2, other

constexpr Codes kAdditive = {1, -1, 0, 1, -1, 0};
constexpr Codes kAdditiveHemi = {0.5, -0.5, 0, 0.5, -0.5, 0};
constexpr Codes kDominance =
    kFamily.centred_dominance ? Codes{-0.5, -0.5, 0.5, -0.5, -0.5, 0} : Codes{0, 0, 1, 0, 0, 0};
constexpr Codes kDominanceHemi = {0, 0, 0, 0, 0, 0};

bool hemizygous(const std::vector<std::string>& short_names, int c) {
    if (static_cast<std::size_t>(c) >= short_names.size()) return false;
    return IsHemizygous(short_names[c]);
}

// The codes of the SNPs of chromosome c.
const Codes& snp_codes(const std::vector<std::string>& short_names, int c, bool additive) {
    if (kFamily.hemizygous_codes && hemizygous(short_names, c)) return additive ? kAdditiveHemi : kDominanceHemi;
    return additive ? kAdditive : kDominance;
}

// The code of every symbol: each symbol takes its first matching slot, as
// TwoLocus::symbol_slot does, and any other symbol the code of the slot '\0' finds.
std::array<double, 256> code_table(const std::vector<char>& mk_sym, const Codes& codes) {
    std::array<double, 256> by_symbol;
    by_symbol.fill(codes[TwoLocus::symbol_slot(mk_sym, '\0')]);
    for (int slot = static_cast<int>(std::min<std::size_t>(mk_sym.size(), 5)) - 1; slot >= 0; --slot)
        if (mk_sym[slot] != '\0') by_symbol[static_cast<unsigned char>(mk_sym[slot])] = codes[slot];
    return by_symbol;
}

// Codes of the calls of one marker for the given individuals.
void code_calls(std::span<const char> calls, const std::vector<int>& inds, const std::array<double, 256>& by_symbol,
                dvec& out) {
    out.resize(inds.size());
    for (std::size_t p = 0; p < inds.size(); ++p) out[p] = by_symbol[static_cast<unsigned char>(calls[inds[p]])];
}

}  // namespace

#define SNP_CODING(name, lists, additive)                                                      \
    void data::name(dvec& out, int trait, int c, int i) const {                               \
        check_index(trait, static_cast<long long>(lists.size()), "Trait index", #name);        \
        check_mk(c, i, #name);                                                                 \
        for (int k : lists[trait])                                                             \
            if (!has_calls(c, k))                                                              \
                check_index(k, static_cast<long long>(_geno.individuals()), "Individual index", #name); \
        code_calls(_geno.marker(c, i), lists[trait], SNP_code_table(c, additive), out);            \
    }

SNP_CODING(SNP_a_coeff, _used_ind, true)
SNP_CODING(SNP_d_coeff, _used_ind, false)
SNP_CODING(SNP_a_coeff_obs, _obs_ind, true)
SNP_CODING(SNP_d_coeff_obs, _obs_ind, false)
#undef SNP_CODING

void data::SNP_miss_ind(ivec& out, int trait, const ivec& snps) const {
    check_index(trait, static_cast<long long>(_used_ind.size()), "Trait index", "SNP_miss_ind");
    std::vector<std::pair<int, int>> where;  // chromosome and marker of each SNP
    where.reserve(snps.size());
    for (int s : snps) {
        check_index(s, _mk_num, "SNP number", "SNP_miss_ind");
        where.emplace_back(Chr_of_mk(s + 1), Mk_in_chr(s + 1));
    }
    out.clear();
    const auto& inds = _used_ind[trait];
    for (std::size_t p = 0; p < inds.size(); ++p)
        for (const auto& [c, i] : where) {
            if (!has_calls(c, inds[p]))
                check_index(inds[p], static_cast<long long>(_geno.individuals()), "Individual index", "SNP_miss_ind");
            if (_geno(c, static_cast<std::size_t>(inds[p]), i) == '.') {
                out.push_back(static_cast<int>(p));
                break;
            }
        }
}

std::array<double, 256> data::SNP_code_table(int c, bool additive) const {
    return code_table(_mk_sym, snp_codes(_chr_snames, c, additive));
}

const std::vector<int>& data::SNP_lines(int trait) const {
    check_index(trait, static_cast<long long>(_used_ind.size()), "Trait index", "SNP_lines");
    for (int k : _used_ind[trait])
        if (k < 0 || static_cast<std::size_t>(k) >= _geno.individuals())
            check_index(k, static_cast<long long>(_geno.individuals()), "Individual index", "SNP_lines");
    return _used_ind[trait];
}
