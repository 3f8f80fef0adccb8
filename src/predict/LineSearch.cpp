/*
 * Builds a trait's locus list and searches the codes over it for extreme genotypes. SearchLine
 * picks a homozygous line, and SearchHybrid starts from such codes and tries heterozygotes one
 * locus at a time; both overwrite codes and return the value reached. Each trial is valued in full
 * by SnpGenotypeValue, so interactions with the other loci count in every step. Both run
 * CheckEffects at entry because the valuation indexes codes without checks.
 */
#include "predict/LineSearch.h"

#include "base/Error.h"
#include "predict/GenotypeLabels.h"
#include "base/BuildFamily.h"

#include <algorithm>
#include <functional>

PredictionLoci MakePredictionLoci(const ivec& qtl_snp, const imat& pair_snp, int pairs,
                                  const imat& triplet_snp, int triplets) {
    PredictionLoci loci;
    loci.snps = qtl_snp;
    auto add = [&](const imat& snp_lists, int count, imat& idx) {
        idx = AddPredictionLoci(loci.snps, snp_lists, count, std::equal_to<int>());
    };
    if (pairs > 0) {
        if (pair_snp.size() != 2) throw kels::Error("A pair needs two SNP lists! MakePredictionLoci");
        add(pair_snp, pairs, loci.pair_idx);
    }
    if (triplets > 0) {
        if (triplet_snp.size() != 3) throw kels::Error("A triplet needs three SNP lists! MakePredictionLoci");
        add(triplet_snp, triplets, loci.triplet_idx);
    }
    // Filled last, when pairs and triplets have added their SNPs. QTL SNPs {5, 9} and one pair (5,
    // 12) give snps {5, 9, 12} and pair_idx {{0}, {2}}.
    loci.codes_QQ.assign(loci.snps.size(), kQQ);
    loci.codes_qq.assign(loci.snps.size(), kqq);
    loci.codes_Qq.assign(loci.snps.size(), kQq);
    return loci;
}

static bool improves(double v_old, double v, int direction) {
    return direction == kHighest ? v > v_old : v < v_old;
}

// The rule a TieRule names: kBuildTie is the build family's.
static TieRule Resolved(TieRule ties) {
    if (ties != kBuildTie) return ties;
    return kFamily.keeps_ties ? kKeepTie : kMarkTie;
}

// A code whose first alternative is not qq goes to qq, Qq included.
int SwapHomozygote(int code) { return FirstAlternative(code) == kqq ? kQQ : kqq; }

int UpdateLineCode(int old, double v_old, double& v, int direction) {
    // Tested before improves, so a gain within the epsilon is a tie and not a swap.
    if (is_equal(v_old, v)) return kFamily.keeps_ties ? old : kTieQQqq;
    if (improves(v_old, v, direction)) return SwapHomozygote(old);
    v = v_old;
    return old;
}

int UpdateHybridCode(int old, double v_old, double& v, int direction, TieRule ties) {
    // The tie marks that name a heterozygote are not in this set, so once written they survive the
    // later passes.
    const bool homozygous = old == kQQ || old == kqq || old == kTieQQqq;
    if (homozygous && is_equal(v_old, v)) {
        if (Resolved(ties) == kKeepTie) return old;
        return old == kQQ ? kTieQQQq : old == kqq ? kTieQqqq : kTieAll;
    }
    if (homozygous && improves(v_old, v, direction)) return kQq;
    // The trial is rejected, so v goes back to the value before it; search returns v of its last
    // step as the result.
    v = v_old;
    return old;
}

template <class Step, class Update>
static double search(ivec& codes, const TraitEffects& e, int direction, Step step, Update update) {
    CheckEffects(codes, e);
    double value = 0.0;
    for (int pass = 0; pass < 10; ++pass)
        for (std::size_t j = 0; j < codes.size(); ++j) {
            const int old = codes[j];
            const double v_old = SnpGenotypeValue(codes, e);
            codes[j] = step(old);
            value = SnpGenotypeValue(codes, e);
            // Stored at once, so the next locus is judged against this choice.
            codes[j] = update(old, v_old, value, direction);
        }
    return value;
}

double SearchLine(ivec& codes, const TraitEffects& e, int direction, TieRule ties) {
    ties = Resolved(ties);
    CheckEffects(codes, e);
    const std::size_t L = codes.size();
    // The start's homozygotes; a line differs from them at the loci of its mask.
    ivec line(L);
    for (std::size_t j = 0; j < L; ++j) line[j] = FirstAlternative(codes[j]) == kqq ? kqq : kQQ;
    auto better = [direction](double v, double best) { return !is_equal(v, best) && improves(best, v, direction); };
    double best = SnpGenotypeValue(line, e);
    if (L <= static_cast<std::size_t>(kEnumeratedLoci)) {
        const ivec start = line;
        ivec trial = line;
        // Bit j of mask swaps locus j of the start: mask 5 swaps loci 0 and 2. Mask 0 is the start
        // itself, already valued, and 20 loci mean about a million lines.
        for (unsigned long mask = 1; mask < (1UL << L); ++mask) {
            for (std::size_t j = 0; j < L; ++j) trial[j] = (mask >> j) & 1UL ? SwapHomozygote(start[j]) : start[j];
            const double v = SnpGenotypeValue(trial, e);
            if (better(v, best)) {
                best = v;
                line = trial;
            }
        }
    } else {
        // Coordinate search to a line no single swap improves; every change moves the
        // value beyond the epsilon, so it ends.
        for (bool changed = true; changed;) {
            // A gain that needs two loci swapped together is not seen here, so the result can
            // depend on the start.
            changed = false;
            for (std::size_t j = 0; j < L; ++j) {
                const int old = line[j];
                line[j] = SwapHomozygote(old);
                const double v = SnpGenotypeValue(line, e);
                if (better(v, best)) {
                    best = v;
                    changed = true;
                } else {
                    line[j] = old;
                }
            }
        }
    }
    codes = line;
    if (ties == kMarkTie)
        for (std::size_t j = 0; j < L; ++j) {
            // Each locus is tested alone against the unmarked line, so two marks do not promise
            // that swapping both keeps the value. A locus with no additive or interaction effect
            // ties, as its z is -0.5 for either homozygote.
            ivec other = line;
            other[j] = SwapHomozygote(line[j]);
            if (is_equal(SnpGenotypeValue(other, e), best)) codes[j] = kTieQQqq;
        }
    return best;
}

double SearchHybrid(ivec& codes, const TraitEffects& e, int direction, TieRule ties) {
    return search(codes, e, direction, [](int) { return static_cast<int>(kQq); },
                  [ties](int old, double v_old, double& v, int dir) { return UpdateHybridCode(old, v_old, v, dir, ties); });
}
