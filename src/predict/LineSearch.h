#pragma once
// Searches for superior genotypes of one trait: the prediction loci of its QTL, pairs
// and triplets, the superior lines (homozygous at every locus) and the superior hybrids
// (a line with loci turned heterozygous where that raises, or lowers, the value).
//
// A search makes exactly ten passes over the loci; each step tries one locus's
// alternative genotype and keeps it only when the value moves beyond the machine
// epsilon in the search's direction. The result depends on the start codes and the
// locus order, as a coordinate search does; it is not an exhaustive optimum when
// epistatic terms disagree.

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

// State rule of the line search. old is the locus's code before the step, v_old the
// value before it and v (in/out) the value with the swapped homozygote. Returns the code
// to keep: the swapped one when v moved beyond the epsilon in the direction (v kept);
// the old one otherwise (v := v_old unless the step was a tie). The CPU-only build marks
// a tie "QQ/qq" (code 3).
int UpdateLineCode(int old, double v_old, double& v, int direction);

// State rule of the hybrid search: a homozygous locus (code 0, 1, or the tie code 3)
// becomes Qq only when that moves the value beyond the epsilon in the direction; a
// locus already heterozygous, or marked with a heterozygous tie, stays. The CPU-only
// build marks a tie with "QQ/Qq" from QQ, "Qq/qq" from qq and "ALL" from "QQ/qq".
int UpdateHybridCode(int old, double v_old, double& v, int direction);

// The homozygote a line-search step tries at a locus holding code.
int SwapHomozygote(int code);

// Ten passes of the line search over codes (in/out, one code per locus) with the
// trait's effects; returns the value of the final codes (0 for no loci).
double SearchLine(ivec& codes, const TraitEffects& e, int direction);
// Ten passes of the hybrid search, starting from a superior line's codes.
double SearchHybrid(ivec& codes, const TraitEffects& e, int direction);
