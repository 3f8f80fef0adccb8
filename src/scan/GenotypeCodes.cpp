#include "scan/GenotypeCodes.h"

#include <algorithm>
#include <bit>
#include <string>

#include "base/Error.h"

namespace scan {

GenotypeCodes::GenotypeCodes(std::size_t n, std::size_t snps, std::size_t terms)
    : _n(n),
      _snps(snps),
      _terms(terms),
      _classes(n * snps * terms),
      _values(snps * terms * kMaxValues, 0.0),
      _count(snps * terms, 1),
      _missing(snps) {
    // Zeroed on all threads: each thread first touches the pages it fills later.
    const std::size_t per_snp = n * terms;
#pragma omp parallel for schedule(static)
    for (std::size_t s = 0; s < snps; ++s) std::fill_n(_classes.data() + s * per_snp, per_snp, std::uint8_t{0});
}

double GenotypeCodes::Bytes(std::size_t n, std::size_t snps, std::size_t terms) {
    const double columns = static_cast<double>(snps) * static_cast<double>(terms);
    return columns * (static_cast<double>(n) + kMaxValues * sizeof(double) + sizeof(int));
}

void GenotypeCodes::Set(std::size_t snp, std::size_t term, std::span<const double> codes) {
    if (codes.size() < _n) throw kels::Error("The genotype codes are shorter than the trait! GenotypeCodes::Set");
    const std::size_t c = snp * _terms + term;
    std::uint8_t* classes = _classes.data() + c * _n;
    double* values = _values.data() + c * kMaxValues;
    // Values are told apart by their bits, so each code comes back exactly as given. Each
    // code is compared with every value found so far (few), which keeps the loop free of
    // branches that follow the genotypes.
    std::uint64_t bits[kMaxValues];
    int count = 0;
    for (std::size_t i = 0; i < _n; ++i) {
        const auto b = std::bit_cast<std::uint64_t>(codes[i]);
        int found = -1;
        for (int v = 0; v < count; ++v) found = bits[v] == b ? v : found;
        if (found < 0) {
            if (count == kMaxValues)
                throw kels::Error("A genotype code column takes more than " + std::to_string(kMaxValues) +
                                  " distinct values! GenotypeCodes::Set");
            bits[count] = b;
            values[count] = codes[i];
            found = count++;
        }
        classes[i] = static_cast<std::uint8_t>(found);
    }
    if (count == 0) values[count++] = 0.0;
    _count[c] = count;
}

}  // namespace scan
