#pragma once
// Codings between genotype text and codes. The object that read a genotype body
// also writes it back, so an allele-coded input is written with its own alleles.

#include "filter/Genotype.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Gwas {
namespace Utility {
class TextFile;
}

class GenotypeText {
public:
    virtual ~GenotypeText() = default;
    // Called at the start of every row, after the row's name.
    virtual void startRow() {}
    // Reads the next genotype of the current row and returns its code.
    virtual std::uint8_t nextVal(Utility::TextFile& file) = 0;
    // The text of a code of SNP snp.
    virtual std::string valText(std::uint8_t code, std::uint32_t snp) const = 0;
};

using GenotypeTextPtr = std::shared_ptr<GenotypeText>;

// One code text per genotype ("0", "1", "2" by default); any other token that does not
// look like a number (Utility::looksLikeNumber) is missing and is written back as "."; a
// token that does and is no code text throws Gwas::BadGenotypeCodeException.
class NonAlleleFormGenotypeText : public GenotypeText {
public:
    NonAlleleFormGenotypeText(std::string code0, std::string code1, std::string code2);
    std::uint8_t nextVal(Utility::TextFile& file) override;
    std::string valText(std::uint8_t code, std::uint32_t snp) const override;
    // The code of one genotype token; false for a number that is no code text (nextVal
    // throws there).
    bool codeOf(std::string_view token, std::uint8_t& code) const;

    const std::array<std::string, 3>& codeTexts() const { return codeTexts_; }
    bool subjectRows = true;

private:
    std::array<std::string, 3> codeTexts_;
    std::string token_;
};

// Genotypes as two allele characters; '0' is a missing or not yet learned allele.
class AlleleFormGenotypeText : public GenotypeText {
public:
    using AllelePair = std::pair<char, char>;
    std::string valText(std::uint8_t code, std::uint32_t snp) const override;
    const std::vector<AllelePair>& allelePairs() const { return allelePairs_; }

    // The pairs of SNPs 0..n-1 (one not yet met has no learned allele), for readers that
    // classify genotypes outside nextVal.
    void reservePairs(std::size_t n) {
        if (allelePairs_.size() < n) allelePairs_.resize(n, AllelePair('0', '0'));
    }
    AllelePair& pair(std::size_t snp) { return allelePairs_[snp]; }
    const AllelePair& pair(std::size_t snp) const { return allelePairs_[snp]; }
    void restorePairs(std::vector<AllelePair> pairs) { allelePairs_ = std::move(pairs); }

protected:
    void addAllelePair() { allelePairs_.emplace_back('0', '0'); }
    std::uint8_t readAndClassify(Utility::TextFile& file, AllelePair& pair);
    std::vector<AllelePair> allelePairs_;

private:
    std::string token_;
};

// One SNP per row ("#Mk-Allele").
class SnpRowAlleleFormGenotypeText : public AlleleFormGenotypeText {
public:
    void startRow() override { addAllelePair(); }
    std::uint8_t nextVal(Utility::TextFile& file) override;
};

// One subject per row ("#Ind-Allele"); the first row lays out one pair per SNP column.
class SubjectRowAlleleFormGenotypeText : public AlleleFormGenotypeText {
public:
    void startRow() override { cursor_ = 0; }
    std::uint8_t nextVal(Utility::TextFile& file) override;

private:
    std::size_t cursor_ = 0;
};

} // namespace Gwas

namespace DataInternal {

// One genotype of the current line: a two-character token or two one-character tokens.
std::pair<char, char> readAllelePair(Gwas::Utility::TextFile& file, std::string& scratch);
// Classifies the pair (x, y) against the SNP's learned alleles, learning new ones.
std::uint8_t genotypeInt(std::pair<char, char> genotype, std::pair<char, char>& alleles);

// The code genotypeInt gives the pair (x, y) when it learns no allele and throws nothing
// there; no allele learned later changes that code. False when it would learn or throw.
inline bool settledCode(char x, char y, std::pair<char, char> alleles, std::uint8_t& code) {
    const auto [a, b] = alleles;  // '0' when not learned
    if (x == '0' || y == '0') {
        const char other = x == '0' ? y : x;
        code = Gwas::missingCode;
        return other == '0' || other == a || other == b;
    }
    // x and y are alleles: equal to a or b, they were learned. The code counts the b
    // alleles (no branch on the genotype, which the next genotype does not foretell).
    const bool xa = x == a, xb = x == b, ya = y == a, yb = y == b;
    code = static_cast<std::uint8_t>(xb + yb);
    return (xa | xb) & (ya | yb);
}

} // namespace DataInternal
