/*
 * Gives every SNP and term a column made of two pointers, one to bytes and one to the table that
 * turns a byte into a code. The first constructor points them at the genotype store's rows and the
 * coding tables; the second points them at arrays the object owns, which Set fills. Column snp *
 * terms + term is the index used throughout, so reading through Codes is the same for both kinds.
 */
#include "scan/GenotypeCodes.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>

#include "base/Error.h"
#include "data/GenotypeStore.h"

namespace scan {

// _n is declared before _lines and so takes the size of lines before the vector is moved from.
GenotypeCodes::GenotypeCodes(const GenotypeStore& store, std::vector<int> lines, const std::vector<int>& rows,
                             std::vector<ByteValues> values, std::size_t terms)
    : _n(lines.size()),
      _snps(rows.size()),
      _terms(terms),
      _bytes(rows.size() * terms),
      _values(rows.size() * terms),
      _missing(rows.size()),
      _lines(std::move(lines)),
      _tables(std::move(values)) {
    const std::size_t inds = store.individuals();
    for (int line : _lines)
        if (line < 0 || static_cast<std::size_t>(line) >= inds)
            throw kels::Error("Individual index out of range! scan::GenotypeCodes");
    // Only when the observations are all individuals in store order can bytes be read by
    // observation number. Even a leading part of the individuals, in order, goes through _lines.
    _by_line = _n != inds;
    for (std::size_t i = 0; i < _n && !_by_line; ++i) _by_line = _lines[i] != static_cast<int>(i);
    // Each SNP's columns and the observations missing it, on all threads. A row outside
    // the store is refused after the loop, before too few code tables are.
    const bool tables = _tables.size() >= static_cast<std::size_t>(store.chromosomes()) * terms;
    const int S = static_cast<int>(rows.size());
    // An exception must not leave an OpenMP loop, so a bad row only sets this flag. The reduction
    // joins the threads' copies, and the throw follows after the loop.
    bool outside = false;
#pragma omp parallel for schedule(dynamic, 64) reduction(|| : outside)
    for (int k = 0; k < S; ++k) {
        if (rows[k] < 0 || static_cast<std::size_t>(rows[k]) >= store.rows()) {
            outside = true;
            continue;
        }
        if (!tables) continue;
        const auto row = static_cast<std::size_t>(rows[k]);
        const auto chromosome = static_cast<std::size_t>(store.chromosome_of(row));
        const auto* bytes = reinterpret_cast<const unsigned char*>(store.row(row).data());
        for (std::size_t j = 0; j < terms; ++j) {
            // All terms of a SNP share the same bytes and differ only in the table that gives them
            // values.
            _bytes[k * terms + j] = bytes;
            _values[k * terms + j] = _tables[chromosome * terms + j].data();
        }
        ivec& miss = _missing[k];
        const auto missing = static_cast<unsigned char>(GenotypeStore::kMissing);
        if (!_by_line) {
            // Most SNPs miss nothing: one search of the row tells.
            for (const void* at = std::memchr(bytes, missing, _n); at;) {
                const std::size_t i = static_cast<std::size_t>(static_cast<const unsigned char*>(at) - bytes);
                miss.push_back(static_cast<int>(i));
                // The search resumes one past the last hit, which keeps the list ascending, and
                // ends when the hit was the final observation.
                at = i + 1 < _n ? std::memchr(bytes + i + 1, missing, _n - i - 1) : nullptr;
            }
        } else {
            // What is stored is the observation's number i, not the individual's, in line with the
            // indexes of the code columns.
            for (std::size_t i = 0; i < _n; ++i)
                if (bytes[_lines[i]] == missing) miss.push_back(static_cast<int>(i));
        }
    }
    if (outside) throw kels::Error("SNP number out of range! scan::GenotypeCodes");
    if (!tables) throw kels::Error("Too few code tables for the chromosomes! scan::GenotypeCodes");
}

// Class 0 everywhere and value tables full of zeros make each code 0 before Set is called.
// _by_line stays false, so Codes reads the bytes directly.
GenotypeCodes::GenotypeCodes(std::size_t n, std::size_t snps, std::size_t terms)
    : _n(n),
      _snps(snps),
      _terms(terms),
      _bytes(snps * terms),
      _values(snps * terms),
      _missing(snps),
      _classes(n * snps * terms),
      _packed_values(snps * terms * kMaxValues, 0.0) {
    // Zeroed on all threads: each thread first touches the pages it fills later.
    const std::size_t per_snp = n * terms;
#pragma omp parallel for schedule(static)
    for (std::size_t s = 0; s < snps; ++s) std::fill_n(_classes.data() + s * per_snp, per_snp, 0);
    // With n = 100 and 2 terms, SNP 3's second term is column 7: its classes start at byte 700 and
    // its values at entry 56.
    for (std::size_t c = 0; c < snps * terms; ++c) {
        _bytes[c] = _classes.data() + c * n;
        _values[c] = _packed_values.data() + c * kMaxValues;
    }
}

// The product is formed in double so that a huge request cannot wrap around in size_t. With n =
// 1000 and 8-byte pointers a column takes 1000 + 64 + 16 = 1080 bytes. The lists of missing
// observations are not counted.
double GenotypeCodes::Bytes(std::size_t n, std::size_t snps, std::size_t terms) {
    const double columns = static_cast<double>(snps) * static_cast<double>(terms);
    return columns * (static_cast<double>(n) + kMaxValues * sizeof(double) + 2 * sizeof(void*));
}

// Writes only to its own column's bytes and values, which is why different columns can be set at
// once, but not the same one. The column is overwritten as the loop runs, so after a throw for too
// many values it is partly changed.
void GenotypeCodes::Set(std::size_t snp, std::size_t term, std::span<const double> codes) {
    // With no observations the packed array is empty as well, so emptiness alone does not show
    // that the object views a store.
    if (_classes.empty() && _n > 0)
        throw kels::Error("The codes of a genotype store are not set! GenotypeCodes::Set");
    if (codes.size() < _n) throw kels::Error("The genotype codes are shorter than the trait! GenotypeCodes::Set");
    const std::size_t c = snp * _terms + term;
    unsigned char* classes = _classes.data() + c * _n;
    double* values = _packed_values.data() + c * kMaxValues;
    // Values are told apart by their bits, so each code comes back exactly as given. Each
    // code is compared with every value found so far (few), which keeps the loop free of
    // branches that follow the genotypes.
    std::uint64_t bits[kMaxValues];
    int count = 0;
    for (std::size_t i = 0; i < _n; ++i) {
        // Comparing bits keeps 0.0 and -0.0 apart and lets a NaN match itself, neither of which ==
        // would do.
        const auto b = std::bit_cast<std::uint64_t>(codes[i]);
        int found = -1;
        // Codes 1, 0, 1, -1 become classes 0, 1, 0, 2 with values 1, 0, -1. At most one entry can
        // match, so running on after a hit does not change found.
        for (int v = 0; v < count; ++v) found = bits[v] == b ? v : found;
        if (found < 0) {
            if (count == kMaxValues)
                throw kels::Error("A genotype code column takes more than " + std::to_string(kMaxValues) +
                                  " distinct values! GenotypeCodes::Set");
            bits[count] = b;
            values[count] = codes[i];
            found = count++;
        }
        classes[i] = static_cast<unsigned char>(found);
    }
    // Clears what an earlier Set of the same column may have left in the unused entries.
    std::fill(values + count, values + kMaxValues, 0.0);
}

}  // namespace scan
