#pragma once
// Sources of the SNPs' chromosomes and positions. The genotype reader asks its
// factory once per genotype body, as soon as the body's SNP names are known.

#include "filter/Genotype.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace boost::program_options {
class variables_map;
}

namespace Gwas {

// Per chromosome of a data file's "_Chromosomes" line: its number and SNP count.
using ChrsHeaders = std::vector<std::pair<std::uint8_t, std::uint32_t>>;

class SnpLocationsFactory {
public:
    virtual ~SnpLocationsFactory() = default;
    // A chromosome and a position for each SNP of the map, at the SNP's index.
    virtual SnpLocations create(const NameIdxMap& snps) const = 0;
};

using SnpLocationsFactoryPtr = std::shared_ptr<const SnpLocationsFactory>;

// No source of locations: chromosome 0 and position 0 for every SNP.
class DefaultSnpLocationsFactory : public SnpLocationsFactory {
public:
    SnpLocations create(const NameIdxMap& snps) const override;
};

// A native map file: one line per SNP with its name, chromosome and position.
class NativeSnpLocationsFactory : public SnpLocationsFactory {
public:
    explicit NativeSnpLocationsFactory(std::string fileName) : fileName_(std::move(fileName)) {}
    SnpLocations create(const NameIdxMap& snps) const override;

private:
    std::string fileName_;
};

// A map file in the mapping program's layout: SNPs are laid on its columns in order.
class VerdalixSnpLocationsFactory : public SnpLocationsFactory {
public:
    explicit VerdalixSnpLocationsFactory(std::string fileName) : fileName_(std::move(fileName)) {}
    SnpLocations create(const NameIdxMap& snps) const override;

private:
    std::string fileName_;
};

// The chromosome headers of a data file: SNPs laid on the chromosomes in order, position 0.
class ChrsHeadersSnpLocationsFactory : public SnpLocationsFactory {
public:
    explicit ChrsHeadersSnpLocationsFactory(ChrsHeaders headers) : chrsHeaders_(std::move(headers)) {}
    SnpLocations create(const NameIdxMap& snps) const override;

private:
    ChrsHeaders chrsHeaders_;
};

// "map" wins over "verdalix-map"; without either, the default factory.
SnpLocationsFactoryPtr createSnpLocationsFactory(const boost::program_options::variables_map& options);

} // namespace Gwas
