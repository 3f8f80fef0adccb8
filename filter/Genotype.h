#pragma once
// The genotypes of a run: SNP and subject names, SNP locations and one 2-bit code
// per subject and SNP. Codes: 0 homozygous for the first allele, 1 heterozygous,
// 2 homozygous for the second allele, 3 missing.

#include "filter/NameIdxMap.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace Gwas {

inline constexpr std::uint8_t missingCode = 3;

// Chromosome number and base-pair position of every SNP, indexed like the SNP map.
// Copies share the arrays.
struct SnpLocations {
    SnpLocations() = default;
    explicit SnpLocations(std::size_t n)
        : chrs(new std::uint8_t[n]), bps(new std::uint32_t[n]) {}
    std::shared_ptr<std::uint8_t[]> chrs;
    std::shared_ptr<std::uint32_t[]> bps;
};

using GenotypeCodes = std::shared_ptr<std::uint8_t[]>;

// Bytes per subject row: four SNPs to a byte.
inline std::size_t rowBytes(std::size_t numSnps) { return (numSnps + 3) / 4; }
// A zeroed code array of numSubjects rows.
GenotypeCodes allocGenotypeCodes(std::size_t numSnps, std::size_t numSubjects);

class Genotype {
public:
    Genotype(NameIdxMapPtr snps, NameIdxMapPtr subjects, SnpLocations locations, GenotypeCodes codes);
    virtual ~Genotype() = default;

    std::uint32_t numSnps() const { return static_cast<std::uint32_t>(snps_->size()); }
    std::uint32_t numSubjects() const { return static_cast<std::uint32_t>(subjects_->size()); }
    std::string snpName(std::uint64_t i) const { return snps_->name(i); }
    std::string subjectName(std::uint32_t j) const { return subjects_->name(j); }
    const NameIdxMapPtr& snps() const { return snps_; }
    const NameIdxMapPtr& subjects() const { return subjects_; }
    const SnpLocations& locations() const { return locations_; }

    std::size_t rowBytes() const { return rowBytes_; }
    const std::uint8_t* row(std::size_t subject) const { return codes_.get() + subject * rowBytes_; }
    std::uint8_t code(std::size_t subject, std::size_t snp) const { return codeIn(row(subject), snp); }

    // A subject's row holds four 2-bit codes a byte, SNP by SNP from the low bits.
    static std::uint8_t codeIn(const std::uint8_t* row, std::size_t snp) {
        return (row[snp / 4] >> (2 * (snp % 4))) & 3u;
    }
    // ORs a code into a row whose bits for the SNP are still 0.
    static void packCode(std::uint8_t* row, std::size_t snp, std::uint8_t code) {
        row[snp / 4] |= static_cast<std::uint8_t>(code << (2 * (snp % 4)));
    }

private:
    NameIdxMapPtr snps_;
    NameIdxMapPtr subjects_;
    SnpLocations locations_;
    GenotypeCodes codes_;
    std::size_t rowBytes_;
};

using GenotypePtr = std::shared_ptr<const Genotype>;

} // namespace Gwas
