#pragma once
// One trait's genotype codes at the SNPs of a scan, coded once per trait and packed:
// for every SNP its code column of each model term (additive, then dominance), n codes
// each, the SNP's columns side by side and the SNPs one after the other; and for every
// SNP the trait's observations whose genotype is missing there (ascending, the rows a
// test of the SNP leaves out; their codes are 0). A column holds few distinct values
// (one per genotype class), so each code is kept as one byte, the index of its value in
// the column's own small table; the scans read a column through a CodeColumn, which
// gives the values back exactly (as doubles) or copies them out, instead of asking the
// population for fresh columns at every SNP.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "numeric/MatFunc.h"
#include "base/Unwritten.h"

namespace scan {

// The n codes of one column: code i is values()[classes()[i]].
class CodeColumn {
public:
    CodeColumn() = default;
    CodeColumn(const std::uint8_t* classes, const double* values, int count, std::size_t n)
        : _classes(classes), _values(values), _count(count), _n(n) {}

    std::size_t size() const { return _n; }
    double operator[](std::size_t i) const { return _values[_classes[i]]; }
    // Each code's index into values() (count() distinct values, in order of first use).
    const std::uint8_t* classes() const { return _classes; }
    const double* values() const { return _values; }
    int count() const { return _count; }
    // Writes the n codes to out.
    void CopyTo(double* out) const {
        for (std::size_t i = 0; i < _n; ++i) out[i] = _values[_classes[i]];
    }
    // Makes out the n codes.
    void CopyTo(dvec& out) const {
        out.resize(_n);
        CopyTo(out.data());
    }

private:
    const std::uint8_t* _classes = nullptr;
    const double* _values = nullptr;
    int _count = 0;
    std::size_t _n = 0;
};

class GenotypeCodes {
public:
    // Distinct values a column may hold (genotype codings have at most six).
    static constexpr int kMaxValues = 8;

    GenotypeCodes() = default;
    // n observations, snps SNPs and terms columns per SNP, every code 0, nothing missing.
    GenotypeCodes(std::size_t n, std::size_t snps, std::size_t terms);
    // The bytes of such a matrix, for the memory check before it is made.
    static double Bytes(std::size_t n, std::size_t snps, std::size_t terms);

    std::size_t n() const { return _n; }
    std::size_t snps() const { return _snps; }
    std::size_t terms() const { return _terms; }

    // The n codes of one term of one SNP.
    CodeColumn Codes(std::size_t snp, std::size_t term) const {
        const std::size_t c = snp * _terms + term;
        return {_classes.data() + c * _n, _values.data() + c * kMaxValues, _count[c], _n};
    }
    // Sets the codes of one term of one SNP to the first n values of codes (bit for bit;
    // throws when they take more than kMaxValues distinct values). Columns may be set
    // on different threads at once.
    void Set(std::size_t snp, std::size_t term, std::span<const double> codes);
    // The observations missing the SNP's genotype.
    ivec& Missing(std::size_t snp) { return _missing[snp]; }
    const ivec& Missing(std::size_t snp) const { return _missing[snp]; }

private:
    std::size_t _n = 0, _snps = 0, _terms = 0;
    // n per column, left unwritten when made, so that the constructor writes them on all threads.
    std::vector<std::uint8_t, kels::Unwritten<std::uint8_t>> _classes;
    std::vector<double> _values;         // kMaxValues per column
    std::vector<int> _count;             // distinct values per column
    std::vector<ivec> _missing;
};

}  // namespace scan
