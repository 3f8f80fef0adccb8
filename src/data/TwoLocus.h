#pragma once
// Two-locus transition matrices of the two-founder populations and the genotype
// classes a marker symbol allows. Genotype classes: 0 QQ (the P1 homozygote), 1 Qq,
// 2 qq (the P2 homozygote). A matrix row is the class at the near locus, a column
// the class at the marker reached, an entry the probability of the column given the
// row for a recombination fraction between the two loci.

#include <array>
#include <vector>

#include "numeric/MatFunc.h"

namespace TwoLocus {

using Mat3 = std::array<std::array<double, 3>, 3>;

// Sets of genotype classes as bit masks.
enum : unsigned { kQQ = 1u, kQq = 2u, kqq = 4u, kAll = 7u };

// Slot of a marker symbol in the symbol table (P1, P2, F1, F1P1, F1P2): the first
// position that holds it, or kOtherSlot for "." and every symbol the table lacks.
inline constexpr int kOtherSlot = 5;
int symbol_slot(const std::vector<char>& mk_sym, char sym);
// P1, P2 and F1 (when the table defines it) name one class: a walk stops there.
inline bool fully_informative(int slot) { return slot <= 2; }

// Classes allowed per slot (P1, P2, F1, F1P1, F1P2, other) by one population family.
using SymbolMasks = std::array<unsigned, 6>;
// What each symbol says about the genotype: P1 QQ, P2 qq, F1 Qq, F1P1 QQ or Qq,
// F1P2 Qq or qq. The F2 family and the position symbol of every population use it.
inline constexpr SymbolMasks kMeaning = {kQQ, kqq, kQq, kQQ | kQq, kQq | kqq, kAll};
// Homozygous lines: a heterozygote call carries no information.
inline constexpr SymbolMasks kHomozygous = {kQQ, kqq, kQQ | kqq, kQQ, kqq, kQQ | kqq};
// Backcrosses to P1 and to P2: a call of the absent homozygote and the partly
// informative calls count as missing.
inline constexpr SymbolMasks kBackcrossP1 = {kQQ, kQQ | kQq, kQq, kQQ | kQq, kQQ | kQq, kQQ | kQq};
inline constexpr SymbolMasks kBackcrossP2 = {kQq | kqq, kqq, kQq, kQq | kqq, kQq | kqq, kQq | kqq};
// Silkworm backcross: a P2 call marks the heterozygote and an F1 call carries no
// information.
inline constexpr SymbolMasks kSilkwormBC = {kQQ, kQq, kQQ | kQq, kQQ | kQq, kQQ | kQq, kQQ | kQq};

// Recombination fractions of recombinant inbred lines (Haldane and Waddington 1931).
inline double ri_selfing(double r) { return 2 * r / (1 + 2 * r); }
inline double ri_sib(double r) { return 4 * r / (1 + 6 * r); }

// Full matrices.
Mat3 dh(double s);
Mat3 backcross(double s, bool to_p1);
Mat3 f2(double s);
Mat3 silkworm_bc(double r);
Mat3 silkworm_f2(double r);
Mat3 silkworm_fb4(double r);

// out becomes the 3 x 3 matrix full with the columns outside allowed set to 0
// (its rows keep their capacity, so a reused out allocates nothing).
void restrict_to(dmat& out, const Mat3& full, unsigned allowed);

}  // namespace TwoLocus

namespace TwoLocus {
// Classes a symbol allows under a population family's masks.
inline unsigned allowed(const SymbolMasks& masks, const std::vector<char>& mk_sym, char sym) {
    return masks[symbol_slot(mk_sym, sym)];
}
}  // namespace TwoLocus
