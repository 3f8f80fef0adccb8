#include "scan/GenotypeCodes.h"

#include <algorithm>

namespace scan {

GenotypeCodes::GenotypeCodes(std::size_t n, std::size_t snps, std::size_t terms)
    : _n(n), _snps(snps), _terms(terms), _codes(n * snps * terms), _missing(snps) {
    const std::size_t per_snp = n * terms;
#pragma omp parallel for schedule(static)
    for (std::size_t s = 0; s < snps; ++s) std::fill_n(_codes.data() + s * per_snp, per_snp, 0.0);
}

double GenotypeCodes::Bytes(std::size_t n, std::size_t snps, std::size_t terms) {
    return static_cast<double>(n) * static_cast<double>(snps) * static_cast<double>(terms) * sizeof(double);
}

}  // namespace scan
