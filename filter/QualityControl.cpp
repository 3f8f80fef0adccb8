/*
 * Counts the genotype codes of each SNP and drops SNPs by missing proportion, minor allele
 * frequency or the exact Hardy-Weinberg test. The three filters share kickBy, which takes given
 * counts or makes its own, lets a parallel step mark failures, then clears mask bits and writes
 * names in one serial pass. Bits are only cleared, so the filters can follow one another on the
 * same mask. Each compares strictly, so a SNP exactly at its threshold stays.
 */
#include "filter/QualityControl.h"

#include "filter/Exceptions.h"

#include <algorithm>
#include <exception>
#include <ostream>
#include <new>
#include <string>

namespace Gwas {

std::vector<GenotypeCounts> countGenotypes(const Genotype& genotype) {
    const std::size_t numSnps = genotype.numSnps();
    const std::size_t numSubjects = genotype.numSubjects();
    const std::size_t rowLen = genotype.rowBytes();
    std::vector<GenotypeCounts> counts(numSnps, GenotypeCounts{});
    // Each thread owns a range of bytes (four SNPs each) and walks all subject rows,
    // so every count is a plain integer sum, the same for any thread count.
    const auto numBytes = static_cast<std::int64_t>(rowLen);
#pragma omp parallel for schedule(static)
    for (std::int64_t b = 0; b < numBytes; ++b) {
        // Sums are kept locally per byte and stored once, so threads write to different elements
        // of counts and need no lock.
        std::array<std::array<std::uint64_t, 4>, 4> local{};
        for (std::size_t j = 0; j < numSubjects; ++j) {
            const std::uint8_t byte = genotype.row(j)[b];
            ++local[0][byte & 3u];
            ++local[1][(byte >> 2) & 3u];
            ++local[2][(byte >> 4) & 3u];
            ++local[3][(byte >> 6) & 3u];
        }
        for (std::size_t k = 0; k < 4; ++k) {
            const std::size_t snp = static_cast<std::size_t>(b) * 4 + k;
            // The last byte may have unused slots: with 10 SNPs, byte 2 holds SNPs 8 and 9, and
            // its slots 2 and 3 are skipped.
            if (snp < numSnps) counts[snp] = local[k];
        }
    }
    return counts;
}

double missingProportion(const GenotypeCounts& c) {
    const std::uint64_t n = c[0] + c[1] + c[2] + c[3];
    return static_cast<double>(c[3]) / static_cast<double>(n);
}

// Each subject carries two alleles, so a homozygote counts twice. Counts 50, 30, 20 give 130 and
// 70 alleles and the result 70 / 200 = 0.35, whichever code is the rarer.
double minorAlleleFrequency(const GenotypeCounts& c) {
    const double a = static_cast<double>(c[1] + 2 * c[0]);
    const double b = static_cast<double>(c[1] + 2 * c[2]);
    return std::min(a, b) / (a + b);
}

namespace {

// The heterozygote distribution's scratch, kept between SNPs of one thread.
thread_local std::vector<double> hweScratch;

// The zero fill matters because hweExactPValue writes only every second entry and later sums them
// all.
std::vector<double>& scratch(std::size_t size) {
    try {
        hweScratch.assign(size, 0.0);
    } catch (const std::bad_alloc&) {
        throw NoHostMemoryException()
            << TagMemoryUse("the exact Hardy-Weinberg test of a SNP with " + std::to_string(size - 1) +
                            " copies of its rarer allele")
            << TagBytes(size * sizeof(double));
    }
    return hweScratch;
}

} // namespace

// Weighs every possible heterozygote count for fixed allele counts, relative to a weight of 1 near
// the peak, and adds up those no likelier than the observed one. For 0 heterozygotes and 2 and 4
// homozygotes, rare is 4, mid is 2, the weights at 0, 2 and 4 are 0.0625, 1 and 1, and the result
// is 0.0625 / 2.0625, about 0.03.
double hweExactPValue(std::int64_t hets, std::int64_t hom1, std::int64_t hom2) {
    const std::int64_t homr = std::min(hom1, hom2);
    const std::int64_t homc = std::max(hom1, hom2);
    const std::int64_t rare = 2 * homr + hets;
    const std::int64_t n = hets + homc + homr;
    if (n == 0) return 1.0;  // no genotyped subject: no evidence against equilibrium
    std::vector<double>& p = scratch(static_cast<std::size_t>(rare) + 1);

    std::int64_t mid = rare * (2 * n - rare) / (2 * n);
    // Rare homozygotes use up copies in pairs, so the heterozygote count must share the parity of
    // rare; this also keeps the division for r exact.
    if ((mid % 2) != (rare % 2)) ++mid;
    p[mid] = 1.0;
    double sum = 1.0;

    std::int64_t k = mid, r = (rare - mid) / 2, c = n - k - r;
    while (k > 1) {
        // Two heterozygotes fewer mean one more homozygote of each kind; the second loop goes the
        // other way.
        p[k - 2] = p[k] * static_cast<double>(k) * static_cast<double>(k - 1) /
                   (4.0 * static_cast<double>(r + 1) * static_cast<double>(c + 1));
        sum += p[k - 2];
        k -= 2;
        ++r;
        ++c;
    }
    k = mid;
    r = (rare - mid) / 2;
    c = n - k - r;
    while (k <= rare - 2) {
        p[k + 2] = p[k] * 4.0 * static_cast<double>(r) * static_cast<double>(c) /
                   (static_cast<double>(k + 2) * static_cast<double>(k + 1));
        sum += p[k + 2];
        k += 2;
        --r;
        --c;
    }
    const double observed = p[hets] / sum;
    double pValue = 0.0;
    for (std::int64_t j = 0; j <= rare; ++j) {
        const double pj = p[j] / sum;
        if (pj <= observed) pValue += pj;
    }
    return std::min(pValue, 1.0);
}

namespace {

template <class Fails>
void kickBy(const Genotype& genotype, std::ostream& out, SnpMask& kept, const std::vector<GenotypeCounts>* counts,
            Fails fails) {
    std::vector<GenotypeCounts> own;
    if (!counts) {
        own = countGenotypes(genotype);
        counts = &own;
    }
    const std::size_t numSnps = genotype.numSnps();
    // The statistics are computed in parallel, the list is written in SNP order.
    std::vector<char> failed(numSnps, 0);
    // Threads write neighbouring entries of failed at once, which char elements allow and the
    // packed bits of a vector of bool would not.
    fails(*counts, failed);
    for (std::size_t i = 0; i < numSnps; ++i)
        if (failed[i]) {
            kept.reset(i);
            out << genotype.snpName(i) << '\n';
        }
}

// An exception must not leave an OpenMP loop, so the test passed here must not throw; kickByHwe
// has its own loop for that reason.
template <class Statistic>
void testEach(const std::vector<GenotypeCounts>& counts, std::vector<char>& failed, Statistic fails) {
    const auto n = static_cast<std::int64_t>(counts.size());
#pragma omp parallel for schedule(dynamic, 256)
    for (std::int64_t i = 0; i < n; ++i) failed[i] = fails(counts[i]) ? 1 : 0;
}

} // namespace

void kickByMissing(const Genotype& genotype, double threshold, std::ostream& list, SnpMask& kept,
                   const std::vector<GenotypeCounts>* counts) {
    kickBy(genotype, list, kept, counts, [&](const auto& all, auto& failed) {
        testEach(all, failed, [&](const GenotypeCounts& c) { return threshold < missingProportion(c); });
    });
}

void kickByMaf(const Genotype& genotype, double threshold, std::ostream& list, SnpMask& kept,
               const std::vector<GenotypeCounts>* counts) {
    kickBy(genotype, list, kept, counts, [&](const auto& all, auto& failed) {
        testEach(all, failed, [&](const GenotypeCounts& c) { return threshold > minorAlleleFrequency(c); });
    });
}

void kickByHwe(const Genotype& genotype, double threshold, std::ostream& list, SnpMask& kept,
               const std::vector<GenotypeCounts>* counts) {
    kickBy(genotype, list, kept, counts, [&](const auto& all, auto& failed) {
        // An allocation failure inside the parallel loop is carried out of it (the first).
        std::exception_ptr noMemory;
        const auto n = static_cast<std::int64_t>(all.size());
#pragma omp parallel for schedule(dynamic, 256)
        for (std::int64_t i = 0; i < n; ++i) {
            const auto& c = all[i];
            try {
                failed[i] = threshold > hweExactPValue(static_cast<std::int64_t>(c[1]), static_cast<std::int64_t>(c[0]),
                                                       static_cast<std::int64_t>(c[2]));
            } catch (const NoHostMemoryException&) {
#pragma omp critical(filter_hwe_memory)
                if (!noMemory) noMemory = std::current_exception();
            }
        }
        // Rethrown before kickBy touches the mask or the list, so running out of memory here
        // leaves both unchanged.
        if (noMemory) std::rethrow_exception(noMemory);
    });
}

} // namespace Gwas
