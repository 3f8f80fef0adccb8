#pragma once
// One trait's genotype codes at the SNPs of a scan, coded once per trait and packed:
// for every SNP its code column of each model term (additive, then dominance), n codes
// each, the SNP's columns side by side and the SNPs one after the other; and for every
// SNP the trait's observations whose genotype is missing there (ascending, the rows a
// test of the SNP leaves out; their codes are 0). The scans read a SNP's codes as spans
// instead of asking the population for fresh columns at every SNP, and the GPU packing
// reads the same spans.

#include <cstddef>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "numeric/MatFunc.h"

namespace scan {

class GenotypeCodes {
public:
    GenotypeCodes() = default;
    // n observations, snps SNPs and terms columns per SNP, every code 0, nothing missing.
    GenotypeCodes(std::size_t n, std::size_t snps, std::size_t terms);
    // The bytes of the codes of such a matrix, for the memory check before it is made.
    static double Bytes(std::size_t n, std::size_t snps, std::size_t terms);

    std::size_t n() const { return _n; }
    std::size_t snps() const { return _snps; }
    std::size_t terms() const { return _terms; }

    // The n codes of one term of one SNP.
    std::span<double> Codes(std::size_t snp, std::size_t term) { return {Start(snp, term), _n}; }
    std::span<const double> Codes(std::size_t snp, std::size_t term) const { return {Start(snp, term), _n}; }
    // The observations missing the SNP's genotype.
    ivec& Missing(std::size_t snp) { return _missing[snp]; }
    const ivec& Missing(std::size_t snp) const { return _missing[snp]; }

private:
    double* Start(std::size_t snp, std::size_t term) { return _codes.data() + (snp * _terms + term) * _n; }
    const double* Start(std::size_t snp, std::size_t term) const {
        return _codes.data() + (snp * _terms + term) * _n;
    }

    // Leaves new codes unwritten, so that the constructor writes them on all threads
    // (each thread first touches the pages it fills later).
    template <class T>
    struct Unwritten : std::allocator<T> {
        template <class U>
        struct rebind {
            using other = Unwritten<U>;
        };
        Unwritten() = default;
        template <class U>
        Unwritten(const Unwritten<U>&) {}
        template <class U>
        void construct(U* p) {
            ::new (static_cast<void*>(p)) U;
        }
        template <class U, class... A>
        void construct(U* p, A&&... a) {
            ::new (static_cast<void*>(p)) U(std::forward<A>(a)...);
        }
    };

    std::size_t _n = 0, _snps = 0, _terms = 0;
    std::vector<double, Unwritten<double>> _codes;
    std::vector<ivec> _missing;
};

}  // namespace scan
