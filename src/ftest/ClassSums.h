#pragma once
// Products of test columns with the residual trait and its permuted copies through
// sums over the column's classes. A genotype code column takes a few distinct values
// (two homozygotes; a heterozygote; 0 where the genotype is missing), so its product
// with a trait row is sum_k value_k * (the row's sum over the observations of class k):
// additions only. Adjacent SNPs share most of their classes, so a column's class sums
// follow from the previous column's through the observations whose class changed.
//
// The sums are exact: the trait rows are held as fixed-point integers (each value times
// 2^shift, rounded once), so a class sum is the same whichever way it was reached, in
// whatever order, on however many threads or vector lanes. The shift leaves room for
// the sum of every |value| with a few bits to spare.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/Unwritten.h"
#include "base/IndexTable.h"

namespace ftest_detail {

// The (N + 1) x n index table of the permutation tests, row after row (row r, observation
// i: the observation of the trait it takes), in 16 bits while n allows; left unwritten
// when sized, as BuildPermuIdx writes it in full.
using PermuIndex = kels::IndexTable;

// A column with more distinct values (or a value that is not finite) takes the
// multiply-add path.
constexpr int kMaxClasses = 4;

// The residual trait reordered by every permutation, observation after observation:
// row i holds observation i of every trait row r (0 .. rows-1, 0 as observed), as
// integers; the rows are padded with zeros to a multiple of 8 (a cache line), and
// begin on one.
class ClassTable {
public:
    ClassTable() = default;
    // e: the n residual trait values; idx: the rows x n index table (row r, observation
    // i: the observation of e it takes). Empty when a value of e is not finite.
    ClassTable(const double* e, const PermuIndex& idx, std::size_t n, std::size_t rows);
    // The table sized for the trait e (empty when a value is not finite), its trait rows
    // written by Fill.
    ClassTable(const double* e, std::size_t n, std::size_t rows);
    // Writes trait rows r0 .. r0 + R - 1 (and their totals) from those rows of the index
    // table (idx: its entries, row r at r * n); R = kFillRows (fewer only at the end) and
    // r0 a multiple of it, so that threads filling different blocks of rows share no
    // cache line.
    void Fill(const std::uint16_t* idx, std::size_t r0, std::size_t R);
    void Fill(const std::int32_t* idx, std::size_t r0, std::size_t R);
    // Writes an entry in every page of part `part` of `parts` equal parts of the table:
    // threads that each touch a part before any of them fills rows share the kernel's work
    // on the pages' first touch (zeroing them) instead of queueing on the same pages.
    void Touch(std::size_t part, std::size_t parts);
    static constexpr std::size_t kFillRows = 8;

    bool empty() const { return _z.empty(); }
    std::size_t n() const { return _n; }
    std::size_t rows() const { return _rows; }
    std::size_t stride() const { return _stride; }
    int shift() const { return _shift; }
    const std::int64_t* Row(std::size_t i) const { return _z.data() + _begin + i * _stride; }
    const std::int64_t* Total() const { return _total.data(); }

private:
    template <class Entry>
    void FillRows(const Entry* idx, std::size_t r0, std::size_t R);

    std::size_t _n = 0, _rows = 0, _stride = 0, _begin = 0;
    int _shift = 0;
    std::vector<std::int64_t> _q;  // the trait as integers
    std::vector<std::int64_t, kels::Unwritten<std::int64_t>> _z;
    std::vector<std::int64_t> _total;
};

// The classes of one test column and their sums over every trait row; kept by a thread
// from one column to the next of its tests.
struct ColumnClasses {
    int count = 0;  // 0: no sums held
    double value[kMaxClasses] = {};
    // Classes of small integer values (of those with members) hold their weighted sum
    // (product), the others each class's sums (sum).
    bool integral = false;
    std::vector<std::uint8_t> label;    // each observation's class
    std::vector<std::int64_t> sum;      // class k's sums at k * stride
    std::vector<std::int64_t> product;  // sum_k value_k * class k's sums
    const ClassTable* table = nullptr;
    std::vector<std::uint32_t> moved;  // scratch: the observations whose class changed
};

// Classes of col (n values): values (ascending) and each observation's class. False
// when the column has more than kMaxClasses distinct values or one that is not finite.
bool Classify(const double* col, std::size_t n, double* values, int& count, std::vector<std::uint8_t>& label);

// Labels col (n values) by the given ascending values (count of them), some of which
// may be absent from it; false when a value of col is none of them.
bool LabelBy(const double* col, std::size_t n, const double* values, int count, std::vector<std::uint8_t>& label);

// Brings state to the classes (values, count, label) of a new column, from the
// previous column's sums where fewer observations change class than a fresh sum
// reads, and writes the column's product with trait row r at acc[r * step].
void ClassProducts(const ClassTable& table, ColumnClasses& state, const double* values, int count,
                   const std::vector<std::uint8_t>& label, double* acc, std::size_t step);

}  // namespace ftest_detail
