#pragma once
// Genotypic values of predicted genotypes: one trait's effects of its QTL, epistatic
// pairs and triplets, and the value of a code list over the trait's prediction loci.

#include <vector>

#include "numeric/MatFunc.h"

// Additive (x) and dominance (z) coefficients of the codes QQ, qq and Qq. A tie code
// takes the coefficients of its first alternative (FirstAlternative).
struct GenotypeCoding {
    double x[3];
    double z[3];
    double X(int code) const;
    double Z(int code) const;
};

// The coding of the superior-genotype values: x 1, -1, 0; z -0.5, -0.5, 0.5.
extern const GenotypeCoding kPredictionCoding;

// The coding the individuals' genotypic values are computed with, so that a parental
// row equals an individual with that parent's genotype at every locus: the population's
// SNP coding of the build (dominance 0 for a homozygote and 1 for the heterozygote, or
// -0.5 and 0.5 in the CPU-only build). On a hemizygous chromosome the GPU builds code
// a homozygote with one allele dose (x 0.5, -0.5) and no dominance; the CPU-only build
// codes every chromosome alike.
const GenotypeCoding& IndividualCoding(bool hemizygous = false);

// One trait's effects. a and d have one entry per QTL (QTL k is prediction locus k);
// aa, ad, da and dd one per pair, aaa and ddd one per triplet. pair_idx holds two lists
// (prediction-locus positions of each pair's first and second SNP), triplet_idx three.
// A list the model does not fit stays empty.
struct TraitEffects {
    dvec a, d, aa, ad, da, dd, aaa, ddd;
    imat pair_idx, triplet_idx;
};

// Throws "The effects do not match the prediction loci! CheckEffects" unless every index
// list covers its effect lists and points into codes; the values below assume it.
void CheckEffects(const ivec& codes, const TraitEffects& e);

// Sum of every effect times the coefficients of its loci under codes, term by term:
// a, d, aa, ad, da, dd, aaa, ddd. Each list is walked to its own length; no effects
// give 0.
double SnpGenotypeValue(const ivec& codes, const TraitEffects& e,
                        const GenotypeCoding& coding = kPredictionCoding);

// The parental row of a code list: [0] the total, [1 + j] QTL j's terms (J entries),
// [1 + J + k] pair k's, [1 + J + K + k] triplet k's. row is resized to J + K + T + 1.
// Checks the effects as CheckEffects does, and that no list exceeds its term count.
// codings gives the coding of every prediction locus (one per code), or coding serves
// them all.
void FixedGenotypeRow(const ivec& codes, const TraitEffects& e, int J, int K, int T,
                      const std::vector<GenotypeCoding>& codings, dvec& row);
void FixedGenotypeRow(const ivec& codes, const TraitEffects& e, int J, int K, int T,
                      const GenotypeCoding& coding, dvec& row);

// The G+GE list of environment env: the general list with each entry's interaction
// value of that environment added (gxe[k][env]). An entry either list lacks counts 0.
dvec EnvEffect(int env, const dvec& general, const dmat& gxe);
