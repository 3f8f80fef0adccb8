#pragma once
// Searches for superior genotypes of one trait: the prediction loci of its QTL, pairs
// and triplets, the superior lines (homozygous at every locus) and the superior hybrids
// (a line with loci turned heterozygous where that raises, or lowers, the value).
//
// The line search finds the best homozygous line: every line when the loci are few
// (kEnumeratedLoci or fewer), otherwise a coordinate search repeated until no locus
// changes. A line replaces the best so far only when its value lies beyond the machine
// epsilon in the search's direction, so among equal lines the one nearest the start
// codes wins. The hybrid search makes exactly ten passes over the loci; each step tries
// one locus's heterozygote and keeps it only when the value moves beyond the epsilon in
// the search's direction.

#include "numeric/MatFunc.h"
#include "predict/GenotypeValue.h"

enum SearchDirection : int { kLowest = 0, kHighest = 1 };

// The prediction loci of one trait: the QTL SNPs in order, then each SNP of the pairs
// (first, second, pair by pair) and of the triplets (first, second, third) not yet
// listed. pair_idx gets two lists (only when pairs > 0) and triplet_idx three (only when
// triplets > 0): the position of each pair's or triplet's SNP among the loci. pair_snp
// and triplet_snp hold two and three SNP lists of at least pairs / triplets entries.
struct PredictionLoci {
    ivec snps;
    imat pair_idx, triplet_idx;
    ivec codes_QQ, codes_qq, codes_Qq;  // start codes: all 0, all 1, all 2
};
PredictionLoci MakePredictionLoci(const ivec& qtl_snp, const imat& pair_snp, int pairs,
                                  const imat& triplet_snp, int triplets);

// The step of MakePredictionLoci for loci of any kind: appends to loci each locus of
// the first count pairs (or triplets: members holds one list per locus of them, each of
// at least count entries) that same(listed, locus) finds in none of them, in order (a
// pair's first locus, its second, then the next pair); returns per member list the
// place of each group's locus among the loci.
template <class Locus, class Same>
imat AddPredictionLoci(std::vector<Locus>& loci, const std::vector<std::vector<Locus>>& members, int count,
                       Same same) {
    imat idx(members.size());
    for (int k = 0; k < count; ++k)
        for (std::size_t l = 0; l < members.size(); ++l) {
            const Locus& locus = members[l].at(static_cast<std::size_t>(k));
            std::size_t m = 0;
            while (m < loci.size() && !same(loci[m], locus)) ++m;
            idx[l].push_back(static_cast<int>(m));
            if (m == loci.size()) loci.push_back(locus);
        }
    return idx;
}

// How the line search names a locus whose other homozygote gives the best line's value
// within the epsilon: kKeepTie leaves the line's code, kMarkTie writes "QQ/qq" (code 3).
// kBuildTie is the SNP engines' rule, the build family's (BuildFamily::keeps_ties).
enum TieRule : int { kKeepTie = 0, kMarkTie = 1, kBuildTie = 2 };

// State rule of the line search. old is the locus's code before the step, v_old the
// value before it and v (in/out) the value with the swapped homozygote. Returns the code
// to keep: the swapped one when v moved beyond the epsilon in the direction (v kept);
// the old one otherwise (v := v_old unless the step was a tie). The CPU-only build marks
// a tie "QQ/qq" (code 3).
int UpdateLineCode(int old, double v_old, double& v, int direction);

// State rule of the hybrid search: a homozygous locus (code 0, 1, or the tie code 3)
// becomes Qq only when that moves the value beyond the epsilon in the direction; a
// locus already heterozygous, or marked with a heterozygous tie, stays. With kMarkTie a
// tie is marked "QQ/Qq" from QQ, "Qq/qq" from qq and "ALL" from "QQ/qq" (valued later
// as the first genotype the label names); kKeepTie leaves the code.
int UpdateHybridCode(int old, double v_old, double& v, int direction, TieRule ties = kBuildTie);

// The homozygote a line-search step tries at a locus holding code.
int SwapHomozygote(int code);

// Loci up to which the line search tries every line.
constexpr int kEnumeratedLoci = 20;

// The best homozygous line in the direction, from codes (in: the start, whose
// homozygote at each locus wins ties; out: the line, ties named by the rule); returns
// its value (0 for no loci). A tie code counts as its first alternative.
double SearchLine(ivec& codes, const TraitEffects& e, int direction, TieRule ties = kBuildTie);
// Ten passes of the hybrid search, starting from a superior line's codes; ties named
// by the rule.
double SearchHybrid(ivec& codes, const TraitEffects& e, int direction, TieRule ties = kBuildTie);
