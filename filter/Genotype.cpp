#include "filter/Genotype.h"

#include "filter/Exceptions.h"

#include <new>

namespace Gwas {

GenotypeCodes allocGenotypeCodes(std::size_t numSnps, std::size_t numSubjects) {
    try {
        return GenotypeCodes(new std::uint8_t[rowBytes(numSnps) * numSubjects]());
    } catch (const std::bad_alloc&) {
        throw NoHostMemoryException();
    }
}

Genotype::Genotype(NameIdxMapPtr snps, NameIdxMapPtr subjects, SnpLocations locations, GenotypeCodes codes)
    : snps_(std::move(snps)), subjects_(std::move(subjects)), locations_(std::move(locations)),
      codes_(std::move(codes)), rowBytes_(Gwas::rowBytes(snps_->size())) {}

} // namespace Gwas
