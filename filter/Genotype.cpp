/*
 * Allocates the packed genotype array and builds the Genotype that reads it by subject row; both
 * derive the row width from the SNP count, so their counts must agree.
 */
#include "filter/Genotype.h"

#include "filter/Exceptions.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

namespace Gwas {

GenotypeCodes allocGenotypeCodes(std::size_t numSnps, std::size_t numSubjects) {
    const std::size_t bytes = rowBytes(numSnps) * numSubjects;
    GenotypeCodes codes;
    try {
        // The bytes start uninitialised; packCode only ORs bits in, so the loop below must clear
        // them.
        codes = GenotypeCodes(new std::uint8_t[bytes]);
    } catch (const std::bad_alloc&) {
        GWAS_THROW(NoHostMemoryException()
                   << TagMemoryUse("the genotypes of " + std::to_string(numSnps) + " SNPs of " +
                                   std::to_string(numSubjects) + " subjects")
                   << TagBytes(bytes));
    }
    // Zeroed on all threads: the system clears each page where it is first touched.
    constexpr std::size_t chunk = std::size_t(1) << 20;
    // Rounded up: 2.5 MiB gives 3 chunks, the last clearing 0.5 MiB.
    const std::size_t chunks = (bytes + chunk - 1) / chunk;
#pragma omp parallel for schedule(static) if (chunks > 4)
    for (std::size_t k = 0; k < chunks; ++k)
        std::memset(codes.get() + k * chunk, 0, std::min(chunk, bytes - k * chunk));
    return codes;
}

// The row width is taken from snps_, initialised first, because the parameter is already moved
// from.
Genotype::Genotype(NameIdxMapPtr snps, NameIdxMapPtr subjects, SnpLocations locations, GenotypeCodes codes)
    : snps_(std::move(snps)), subjects_(std::move(subjects)), locations_(std::move(locations)),
      codes_(std::move(codes)), rowBytes_(Gwas::rowBytes(snps_->size())) {}

} // namespace Gwas
