#include "scan/GenotypeCodes.h"

namespace scan {

GenotypeCodes::GenotypeCodes(std::size_t n, std::size_t snps, std::size_t terms)
    : _n(n), _snps(snps), _terms(terms), _codes(n * snps * terms, 0.0), _missing(snps) {}

double GenotypeCodes::Bytes(std::size_t n, std::size_t snps, std::size_t terms) {
    return static_cast<double>(n) * static_cast<double>(snps) * static_cast<double>(terms) * sizeof(double);
}

}  // namespace scan
