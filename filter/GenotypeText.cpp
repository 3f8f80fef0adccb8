/*
 * Turns genotype tokens into codes and back, through three fixed code texts or through two alleles
 * learned for each SNP. In the allele forms startRow must come before a row's nextVal calls, as it
 * sets which SNP's pair they use; genotypeInt classifies against that pair and fills it. valText
 * spells codes with the same pairs, so which allele counts as 0 or 2 depends on the order in which
 * genotypes were met.
 */
#include "filter/GenotypeText.h"

#include "filter/Exceptions.h"
#include "filter/Genotype.h"
#include "filter/Numbers.h"
#include "filter/TextFile.h"

#include <algorithm>

namespace Gwas {

NonAlleleFormGenotypeText::NonAlleleFormGenotypeText(std::string code0, std::string code1, std::string code2)
    : codeTexts_{std::move(code0), std::move(code1), std::move(code2)} {}

// Equal code texts give the lowest code, as the loop stops at the first match. On a false return
// code has still been set to missingCode, so callers must go by the result.
bool NonAlleleFormGenotypeText::codeOf(std::string_view token, std::uint8_t& code) const {
    for (std::uint8_t c = 0; c < 3; ++c)
        if (token == codeTexts_[c]) {
            code = c;
            return true;
        }
    // Any text marks a missing genotype, but a number that is no code (a 3, a 9, a -1, a
    // 0x10, a nan) or a text that begins like one (2abc) is far more likely a code of
    // another coding, or a slip, than a missing mark.
    code = missingCode;
    return !Utility::looksLikeNumber(std::string(token));
}

std::uint8_t NonAlleleFormGenotypeText::nextVal(Utility::TextFile& file) {
    if (!file.nextToken(token_)) GWAS_THROW(NoGenotypeException());
    std::uint8_t code = missingCode;
    if (!codeOf(token_, code))
        GWAS_THROW(BadGenotypeCodeException()
                   << TagGenoString(token_)
                   << TagGenotypeCodes("'" + codeTexts_[0] + "', '" + codeTexts_[1] + "' and '" + codeTexts_[2] + "'"));
    return code;
}

std::string NonAlleleFormGenotypeText::valText(std::uint8_t code, std::uint32_t) const {
    if (code < 3) return codeTexts_[code];
    return code == missingCode ? "." : "";
}

// at() throws for a SNP without a pair. Code 1 is spelled in signed char order, not in the order
// learned: with a 'T' and b 'C' it gives "CT".
std::string AlleleFormGenotypeText::valText(std::uint8_t code, std::uint32_t snp) const {
    const auto [a, b] = allelePairs_.at(snp);
    switch (code) {
    case 0: return {a, a};
    case 1: return static_cast<signed char>(a) <= static_cast<signed char>(b) ? std::string{a, b}
                                                                            : std::string{b, a};
    case 2: return {b, b};
    case missingCode: return "00";
    default: return {};
    }
}

std::uint8_t AlleleFormGenotypeText::readAndClassify(Utility::TextFile& file, AllelePair& pair) {
    return DataInternal::genotypeInt(DataInternal::readAllelePair(file, token_), pair);
}

std::uint8_t SnpRowAlleleFormGenotypeText::nextVal(Utility::TextFile& file) {
    return readAndClassify(file, allelePairs_.back());
}

std::uint8_t SubjectRowAlleleFormGenotypeText::nextVal(Utility::TextFile& file) {
    // Pairs are appended only while the first row goes past those already there; later rows walk
    // the same pairs again from 0.
    if (cursor_ == allelePairs_.size()) addAllelePair();
    return readAndClassify(file, allelePairs_[cursor_++]);
}

} // namespace Gwas

namespace DataInternal {

using namespace Gwas;

std::pair<char, char> readAllelePair(Utility::TextFile& file, std::string& token) {
    if (!file.nextToken(token)) GWAS_THROW(NoGenotypeException());
    if (token.size() == 2) return {token[0], token[1]};
    if (token.size() != 1) GWAS_THROW(GenotypeNotBiallelicException() << TagGenoString(token));
    const char first = token[0];
    if (!file.nextToken(token)) GWAS_THROW(NoGenotypeException());
    if (token.size() != 1) GWAS_THROW(AlleleNotACharException() << TagAlleleStr(token));
    return {first, token[0]};
}

namespace {
[[noreturn]] void unexpected(char allele, char a, char b) {
    GWAS_THROW(UnexpectedAlleleCharException() << TagUnexpAlleleChar(allele) << TagExpAlleleChar1(a)
                                               << TagExpAlleleChar2(b));
}
} // namespace

// The code counts the b alleles, where a is the allele learned first. From ('0', '0'), "AA" sets a
// to A and gives 0, "AG" sets b to G and gives 1, and "GG" then gives 2.
std::uint8_t genotypeInt(std::pair<char, char> genotype, std::pair<char, char>& alleles) {
    const auto [x, y] = genotype;
    auto& [a, b] = alleles;
    const bool aLearned = a != '0';
    const bool bLearned = b != '0';
    if (aLearned && bLearned) {
        // Once both alleles pass here, the assignments below only store values the pair already
        // holds.
        for (char allele : {x, y})
            if (allele != '0' && allele != a && allele != b) unexpected(allele, a, b);
    }
    // Half a genotype is missing as a whole but still teaches its known allele: "A0" on an
    // unlearned SNP sets a to A. "00" changes nothing.
    if (x == '0' || y == '0') {
        const char other = x == '0' ? y : x;
        if (!aLearned)
            a = other;
        else if (!bLearned && other != a)
            b = other;
        return missingCode;
    }
    if (x == y) {
        if (aLearned && x != a) {
            b = x;
            return 2;
        }
        a = x;
        return 0;
    }
    if (!aLearned) {
        a = x;
        b = y;
    } else if (x == a) {
        b = y;
    } else if (y == a) {
        b = x;
    } else {
        // Neither allele is the known one: a third allele would be learned while
        // a second is taken, so the genotype cannot belong to a biallelic SNP.
        unexpected(y, a, x);
    }
    return 1;
}

} // namespace DataInternal
