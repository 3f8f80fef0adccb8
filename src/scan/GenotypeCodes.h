#pragma once
// One trait's genotype codes at the SNPs of a scan: for every SNP its code column of
// each model term (additive, then dominance) over the trait's n observations, and the
// observations whose genotype is missing there (ascending, the rows a test of the SNP
// leaves out; their codes are 0). The scans read a column through a CodeColumn, which
// gives the codes (as doubles) or copies them out, instead of asking the population for
// fresh columns at every SNP.
//
// The codes are views over the data set's genotype store: a column is its marker's
// symbols, read at the individual of each observation, through a table of the value of
// each symbol (one table per chromosome and term: the SNP codings). Nothing of the
// genotypes is copied. Columns that come from elsewhere (an engine's own code tables)
// are packed instead: one byte per code, the index of its value in the column's own
// small table.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "base/Unwritten.h"
#include "numeric/MatFunc.h"

class GenotypeStore;

namespace scan {

// The code of each byte of a column: a genotype symbol's value under a coding.
using ByteValues = std::array<double, 256>;

// The n codes of one column: code i is values[bytes[lines ? lines[i] : i]].
class CodeColumn {
public:
    CodeColumn() = default;
    CodeColumn(const unsigned char* bytes, const int* lines, const double* values, std::size_t n)
        : _bytes(bytes), _lines(lines), _values(values), _n(n) {}

    std::size_t size() const { return _n; }
    double operator[](std::size_t i) const { return _values[_bytes[_lines ? _lines[i] : i]]; }
    // Writes the n codes to out.
    void CopyTo(double* out) const {
        if (_lines)
            for (std::size_t i = 0; i < _n; ++i) out[i] = _values[_bytes[_lines[i]]];
        else
            for (std::size_t i = 0; i < _n; ++i) out[i] = _values[_bytes[i]];
    }
    // Makes out the n codes.
    void CopyTo(dvec& out) const {
        out.resize(_n);
        CopyTo(out.data());
    }

private:
    const unsigned char* _bytes = nullptr;
    const int* _lines = nullptr;
    const double* _values = nullptr;
    std::size_t _n = 0;
};

class GenotypeCodes {
public:
    // Distinct values a packed column may hold (genotype codings have at most six).
    static constexpr int kMaxValues = 8;

    GenotypeCodes() = default;
    // Views over store: observation i is the store's individual lines[i]; SNP k is the
    // store's row rows[k] (its marker's place in global order), whose term j codes a
    // symbol as values[c * terms + j] does, c the SNP's chromosome. An observation whose
    // symbol is the store's missing call misses the SNP. The store must outlive the codes.
    GenotypeCodes(const GenotypeStore& store, std::vector<int> lines, const std::vector<int>& rows,
                  std::vector<ByteValues> values, std::size_t terms);
    // Packed columns: n observations, snps SNPs and terms columns per SNP, every code 0,
    // nothing missing; Set and Missing fill them.
    GenotypeCodes(std::size_t n, std::size_t snps, std::size_t terms);
    // The bytes of packed columns, for the memory check before they are made.
    static double Bytes(std::size_t n, std::size_t snps, std::size_t terms);
    // The codes point into their own tables: moved, never copied.
    GenotypeCodes(GenotypeCodes&&) = default;
    GenotypeCodes& operator=(GenotypeCodes&&) = default;

    std::size_t n() const { return _n; }
    std::size_t snps() const { return _snps; }
    std::size_t terms() const { return _terms; }

    // The n codes of one term of one SNP.
    CodeColumn Codes(std::size_t snp, std::size_t term) const {
        const std::size_t c = snp * _terms + term;
        return {_bytes[c], _by_line ? _lines.data() : nullptr, _values[c], _n};
    }
    // Packed columns: sets the codes of one term of one SNP to the first n values of
    // codes (bit for bit; throws when they take more than kMaxValues distinct values).
    // Columns may be set on different threads at once.
    void Set(std::size_t snp, std::size_t term, std::span<const double> codes);
    // The observations missing the SNP's genotype.
    ivec& Missing(std::size_t snp) { return _missing[snp]; }
    const ivec& Missing(std::size_t snp) const { return _missing[snp]; }

private:
    std::size_t _n = 0, _snps = 0, _terms = 0;
    // Each column's bytes and the values of its bytes (first written by the threads that
    // set them).
    std::vector<const unsigned char*, kels::Unwritten<const unsigned char*>> _bytes;
    std::vector<const double*, kels::Unwritten<const double*>> _values;
    std::vector<ivec> _missing;
    // Views: the store's individual of each observation (read through it unless the
    // observations are the store's individuals in order) and the tables of values.
    std::vector<int> _lines;
    bool _by_line = false;
    std::vector<ByteValues> _tables;
    // Packed columns: n bytes and kMaxValues values each.
    std::vector<unsigned char, kels::Unwritten<unsigned char>> _classes;
    std::vector<double> _packed_values;
};

}  // namespace scan
