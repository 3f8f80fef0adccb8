#pragma once
// Codings between genotype text and codes. The object that read a genotype body
// also writes it back, so an allele-coded input is written with its own alleles.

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

// One code text per genotype ("0", "1", "2" by default); any other token that is no
// number is missing and is written back as "."; a number that is no code text throws
// Gwas::BadGenotypeCodeException.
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

    // Classifies the allele pairs of rows rows that follow row first of the body (numCols
    // pairs of two characters each, row after row) as nextVal would one by one, on all
    // threads, each SNP's pairs in row order, and ORs the codes into the packed codes
    // out (rowLen bytes per subject). False at a pair nextVal would refuse; the pairs
    // learned are then undone by restorePairs.
    bool classifyRows(const char* pairs, std::size_t rows, std::size_t numCols, std::size_t first, bool snpRows,
                      std::uint8_t* out, std::size_t rowLen);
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

} // namespace DataInternal
