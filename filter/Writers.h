#pragma once
// Writers of the selected data: native map and genotype files, and map and data
// files in the layouts of the mapping program's files. Every writer writes the
// SNPs selected in the mask, in genotype order.

#include "filter/Data.h"
#include "filter/SnpMask.h"

#include <iosfwd>
#include <string>

namespace Gwas {

// The whole text of each file to out (the caller makes the file: kels::OutputFile).
void writeNativeMapFile(const Genotype& genotype, const SnpMask& kept, std::ostream& out);
void writeVerdalixMapFile(const Genotype& genotype, const SnpMask& kept, std::ostream& out);
void writeNativeGenotypeFile(const GenotypeText& text, const Genotype& genotype, const SnpMask& kept,
                             std::ostream& out);
void writeVerdalixDataFile(const Data& data, const SnpMask& kept, std::ostream& out);
void writeVerdalixTraitFile(const Data& data, const SnpMask& kept, std::ostream& out);

// The genotype body in the layout of the coding (one subject or one SNP per row);
// with semicolons every line ends in "\t;".
void writeGenotypeBody(const GenotypeText& text, const Genotype& genotype, const SnpMask& kept, bool semicolons,
                       std::ostream& out);
void writeSubjectRowGenotypes(const GenotypeText& text, const Genotype& genotype, const SnpMask& kept,
                              bool semicolons, std::ostream& out);
void writeSnpRowGenotypes(const GenotypeText& text, const Genotype& genotype, const SnpMask& kept, bool semicolons,
                          std::ostream& out);
void writeTraitBody(const Phenotypes& phenotypes, std::size_t numCovariates, std::ostream& out);
void writeChromosomeHeaders(std::ostream& out, const Genotype& genotype, const SnpMask& kept);
// The header of a data file in the mapping program's layout: the kept header lines of an
// input data file, then what the data set tells (population type as a line for the user
// to confirm, counts of genotypes, observation lines and SNPs, marker codes, traits and
// cofactors, no environments and replications). body is the coding of the marker body
// that follows (none for the trait file).
void writeDataHeader(std::ostream& out, const Data& data, const SnpMask& kept,
                     const NonAlleleFormGenotypeText* body = nullptr);
// The coding the mapping program reads a marker body in, one character per genotype: a
// coding of single distinct characters as it is, allele pairs and longer codes as the
// codes 0, 1 and 2 (P1, F1, P2), in the layout of the coding read.
std::shared_ptr<const NonAlleleFormGenotypeText> mapperGenotypeText(const GenotypeText& text);

// The shortest text that reads back to the same single-precision value; "." when missing.
std::string phenoValueText(float value);

} // namespace Gwas
