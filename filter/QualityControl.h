#pragma once
// Quality-control filters: missing-genotype proportion, minor-allele frequency and
// the exact Hardy-Weinberg test. Each clears the mask bits of the SNPs that fail
// and lists their names in its result file.

#include "filter/Genotype.h"
#include "filter/SnpMask.h"

#include <array>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

namespace Gwas {

// Per SNP the numbers of subjects with code 0, 1, 2 and 3 (missing).
using GenotypeCounts = std::array<std::uint64_t, 4>;
// One pass over the packed codes gives the counts of every SNP.
std::vector<GenotypeCounts> countGenotypes(const Genotype& genotype);

double missingProportion(const GenotypeCounts& c);
double minorAlleleFrequency(const GenotypeCounts& c);
// The exact test of Wigginton, Cutler and Abecasis (2005); 1 without a genotyped subject.
double hweExactPValue(std::int64_t hets, std::int64_t hom1, std::int64_t hom2);

// Each filter tests every SNP (whether still selected or not), clears the bits of
// those that fail and writes their names, one a line, to list. The counts may be
// passed in so that the filters of one run share a single pass over the codes.
void kickByMissing(const Genotype& genotype, double threshold, std::ostream& list, SnpMask& kept,
                   const std::vector<GenotypeCounts>* counts = nullptr);
void kickByMaf(const Genotype& genotype, double threshold, std::ostream& list, SnpMask& kept,
               const std::vector<GenotypeCounts>* counts = nullptr);
void kickByHwe(const Genotype& genotype, double threshold, std::ostream& list, SnpMask& kept,
               const std::vector<GenotypeCounts>* counts = nullptr);

} // namespace Gwas
