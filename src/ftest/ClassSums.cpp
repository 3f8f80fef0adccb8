#include "ftest/ClassSums.h"

#include <omp.h>

#include <algorithm>
#include <bit>
#include <cmath>

namespace ftest_detail {

namespace {

// Two sums per vector register of any x86-64, two registers per step (the rows are
// padded to a multiple of 4); integer additions give the same sums whatever the width.
typedef std::int64_t Lanes __attribute__((vector_size(16), aligned(8), may_alias));

void Add(std::int64_t* s, const std::int64_t* z, std::size_t stride) {
    auto* a = reinterpret_cast<Lanes*>(s);
    const auto* b = reinterpret_cast<const Lanes*>(z);
    for (std::size_t r = 0; r < stride / 2; r += 2) {
        a[r] += b[r];
        a[r + 1] += b[r + 1];
    }
}

void Sub(std::int64_t* s, const std::int64_t* z, std::size_t stride) {
    auto* a = reinterpret_cast<Lanes*>(s);
    const auto* b = reinterpret_cast<const Lanes*>(z);
    for (std::size_t r = 0; r < stride / 2; r += 2) {
        a[r] -= b[r];
        a[r + 1] -= b[r + 1];
    }
}

// s += d * z for a small integer d, in integers.
void AddTimes(std::int64_t* s, const std::int64_t* z, std::size_t stride, std::int64_t d) {
    switch (d) {
        case 0: return;
        case 1: return Add(s, z, stride);
        case -1: return Sub(s, z, stride);
        case 2: {
            auto* a = reinterpret_cast<Lanes*>(s);
            const auto* b = reinterpret_cast<const Lanes*>(z);
            for (std::size_t r = 0; r < stride / 2; ++r) a[r] += b[r] + b[r];
            return;
        }
        case -2: {
            auto* a = reinterpret_cast<Lanes*>(s);
            const auto* b = reinterpret_cast<const Lanes*>(z);
            for (std::size_t r = 0; r < stride / 2; ++r) a[r] -= b[r] + b[r];
            return;
        }
        default:
            for (std::size_t r = 0; r < stride; ++r) s[r] += d * z[r];
    }
}

bool SmallInteger(double v) { return v == std::nearbyint(v) && std::fabs(v) <= 4.0; }

// Integer class values small enough that the weighted sum of the classes stays exact.
bool SmallIntegers(const double* values, int count) {
    for (int k = 0; k < count; ++k)
        if (!SmallInteger(values[k])) return false;
    return true;
}

}  // namespace

ClassTable::ClassTable(const double* e, std::size_t n, std::size_t rows) {
    double most = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        if (!std::isfinite(e[i])) return;
        most = std::max(most, std::fabs(e[i]));
    }
    int exponent = 0;
    std::frexp(most, &exponent);  // every |e| < 2^exponent
    // Every |value| below 2^(59 - bit_width(n)), so n of them add up to less than 2^59,
    // and four classes weighted by up to 4 to less than 2^61.
    _shift = most > 0.0 ? 59 - exponent - static_cast<int>(std::bit_width(n)) : 0;
    _q.resize(n);
    for (std::size_t i = 0; i < n; ++i) _q[i] = std::llrint(std::ldexp(e[i], _shift));
    _n = n;
    _rows = rows;
    _stride = (rows + kFillRows - 1) / kFillRows * kFillRows;
    // Left unwritten, for the threads that fill it to touch first.
    constexpr std::size_t kLine = kFillRows * sizeof(std::int64_t);
    _z.resize(n > 0 ? n * _stride + kFillRows : 0);
    const auto at = reinterpret_cast<std::uintptr_t>(_z.data());
    _begin = (kLine - at % kLine) % kLine / sizeof(std::int64_t);
    _total.assign(_stride, 0);
}

ClassTable::ClassTable(const double* e, const PermuIndex& index, std::size_t n, std::size_t rows)
    : ClassTable(e, n, rows) {
    if (empty()) return;
    const std::size_t blocks = (rows + kFillRows - 1) / kFillRows;
    index.Visit([&](const auto* idx) {
#pragma omp parallel if (n * rows > (std::size_t{1} << 16))
        {
            Touch(static_cast<std::size_t>(omp_get_thread_num()),
                  static_cast<std::size_t>(omp_get_num_threads()));
#pragma omp barrier
#pragma omp for schedule(static)
            for (std::size_t b = 0; b < blocks; ++b)
                Fill(idx, b * kFillRows, std::min(kFillRows, rows - b * kFillRows));
        }
    });
}

void ClassTable::Fill(const std::uint16_t* idx, std::size_t r0, std::size_t R) { FillRows(idx, r0, R); }
void ClassTable::Fill(const std::int32_t* idx, std::size_t r0, std::size_t R) { FillRows(idx, r0, R); }

void ClassTable::Touch(std::size_t part, std::size_t parts) {
    constexpr std::size_t kPage = 4096 / sizeof(std::int64_t);
    const std::size_t pages = (_z.size() + kPage - 1) / kPage;
    for (std::size_t p = pages * part / parts; p < pages * (part + 1) / parts; ++p) _z[p * kPage] = 0;
}

template <class Entry>
void ClassTable::FillRows(const Entry* idx, std::size_t r0, std::size_t R) {
    const std::int64_t* q = _q.data();
    std::int64_t* z = _z.data() + _begin + r0;
    const Entry* ix = idx + r0 * _n;
    // The block's part of each observation's row is one cache line.
    if (R == kFillRows) {
        for (std::size_t i = 0; i < _n; ++i, z += _stride)
            for (std::size_t k = 0; k < kFillRows; ++k) z[k] = q[static_cast<std::size_t>(ix[k * _n + i])];
    } else {
        // The last block, with the padding of the rows.
        const std::size_t width = _stride - r0;
        for (std::size_t i = 0; i < _n; ++i, z += _stride) {
            for (std::size_t k = 0; k < R; ++k) z[k] = q[static_cast<std::size_t>(ix[k * _n + i])];
            std::fill(z + R, z + width, 0);
        }
    }
    for (std::size_t k = 0; k < R; ++k, ix += _n) {
        std::int64_t total = 0;
        for (std::size_t i = 0; i < _n; ++i) total += q[static_cast<std::size_t>(ix[i])];
        _total[r0 + k] = total;
    }
}

namespace {

// Each value's class is the number of class values below it, and it misses when it
// equals none of them (the values are distinct): comparisons only, two values at a time
// in a vector register, so random genotypes cost no mispredictions. Counts the misses.
template <int C>
std::size_t LabelAs(const double* col, std::size_t n, const double* values, std::uint8_t* label) {
    typedef double Pair __attribute__((vector_size(16)));
    typedef std::int64_t Mask __attribute__((vector_size(16)));  // a comparison: -1 true, 0 false
    Pair of[C];
    for (int j = 0; j < C; ++j) of[j] = Pair{values[j], values[j]};
    Mask misses = {0, 0};
    std::size_t i = 0;
    for (; i + 2 <= n; i += 2) {
        const Pair v = {col[i], col[i + 1]};
        Mask k = {0, 0}, hit = {0, 0};
        for (int j = 0; j < C; ++j) {
            k -= of[j] < v;
            hit |= of[j] == v;
        }
        label[i] = static_cast<std::uint8_t>(k[0]);
        label[i + 1] = static_cast<std::uint8_t>(k[1]);
        misses -= hit == 0;
    }
    std::size_t rest = 0;
    for (; i < n; ++i) {
        const double v = col[i];
        unsigned k = 0;
        bool hit = false;
        for (int j = 0; j < C; ++j) {
            k += values[j] < v;
            hit = hit || values[j] == v;
        }
        label[i] = static_cast<std::uint8_t>(k);
        rest += !hit;
    }
    return static_cast<std::size_t>(misses[0] + misses[1]) + rest;
}

}  // namespace

bool LabelBy(const double* col, std::size_t n, const double* values, int count, std::vector<std::uint8_t>& label) {
    label.resize(n);
    switch (count) {
        case 1: return LabelAs<1>(col, n, values, label.data()) == 0;
        case 2: return LabelAs<2>(col, n, values, label.data()) == 0;
        case 3: return LabelAs<3>(col, n, values, label.data()) == 0;
        case 4: return LabelAs<4>(col, n, values, label.data()) == 0;
        default: return false;
    }
}

bool Classify(const double* col, std::size_t n, double* values, int& count, std::vector<std::uint8_t>& label) {
    count = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double v = col[i];
        if (!std::isfinite(v)) return false;
        int k = 0;
        while (k < count && values[k] != v) ++k;
        if (k == count) {
            if (count == kMaxClasses) return false;
            values[count++] = v;
        }
    }
    std::sort(values, values + count);
    return LabelBy(col, n, values, count, label);
}

void ClassProducts(const ClassTable& table, ColumnClasses& state, const double* values, int count,
                   const std::vector<std::uint8_t>& label, double* acc, std::size_t step) {
    const std::size_t n = table.n(), stride = table.stride();
    std::size_t sizes[kMaxClasses] = {};
    for (std::size_t i = 0; i < n; ++i)
        for (int k = 0; k < kMaxClasses; ++k) sizes[k] += label[i] == k;
    const int largest = static_cast<int>(std::max_element(sizes, sizes + count) - sizes);
    const std::size_t fresh = n - sizes[largest];
    // Only the classes with members count, so that a column labelled by a wider set of
    // values (the previous column's) gives the same products.
    double present[kMaxClasses];
    int kinds = 0;
    for (int k = 0; k < count; ++k)
        if (sizes[k] > 0) present[kinds++] = values[k];
    // Small integer values: the product sum_k value_k * (class k's sums) is kept itself, in
    // integers, and follows from the previous column's through each observation whose
    // class changed, weighted by the change of its value. Otherwise the class sums are kept.
    const bool integral = SmallIntegers(present, kinds);

    bool same = state.table == &table && state.count == count && state.integral == integral;
    for (int k = 0; same && k < count; ++k) same = state.value[k] == values[k];
    // The observations whose class changed, listed in one pass without a branch.
    std::size_t changed = 0;
    if (same) {
        state.moved.resize(n);
        for (std::size_t i = 0; i < n; ++i) {
            state.moved[changed] = static_cast<std::uint32_t>(i);
            changed += state.label[i] != label[i];
        }
    }
    if (integral) {
        // A class the previous column had members in took part in its (integral) product,
        // so its value is a small integer too.
        std::int64_t weight[kMaxClasses] = {};
        for (int k = 0; k < count; ++k)
            if (SmallInteger(values[k])) weight[k] = static_cast<std::int64_t>(values[k]);
        state.product.resize(stride);
        std::int64_t* product = state.product.data();
        if (same && changed <= fresh) {
            for (std::size_t m = 0; m < changed; ++m) {
                const std::size_t i = state.moved[m];
                AddTimes(product, table.Row(i), stride, weight[label[i]] - weight[state.label[i]]);
            }
        } else {
            // The largest class's value times the total, and every other observation
            // weighted by its value's difference to it.
            const std::int64_t base = weight[largest];
            for (std::size_t r = 0; r < stride; ++r) product[r] = base * table.Total()[r];
            for (std::size_t i = 0; i < n; ++i)
                if (label[i] != largest) AddTimes(product, table.Row(i), stride, weight[label[i]] - base);
        }
    } else if (same && 2 * changed <= fresh) {
        for (std::size_t m = 0; m < changed; ++m) {
            const std::size_t i = state.moved[m];
            Sub(&state.sum[state.label[i] * stride], table.Row(i), stride);
            Add(&state.sum[label[i] * stride], table.Row(i), stride);
        }
    } else {
        // Every class but the largest summed, the largest as the rest of the total.
        state.sum.assign(static_cast<std::size_t>(count) * stride, 0);
        for (std::size_t i = 0; i < n; ++i)
            if (label[i] != largest) Add(&state.sum[label[i] * stride], table.Row(i), stride);
        std::int64_t* rest = &state.sum[static_cast<std::size_t>(largest) * stride];
        std::copy(table.Total(), table.Total() + stride, rest);
        for (int k = 0; k < count; ++k)
            if (k != largest) Sub(rest, &state.sum[static_cast<std::size_t>(k) * stride], stride);
    }
    state.table = &table;
    state.count = count;
    state.integral = integral;
    std::copy(values, values + count, state.value);
    state.label.assign(label.begin(), label.end());

    const std::size_t rows = table.rows();
    const int shift = table.shift();
    // Multiplying by 2^-shift rounds as ldexp does; only a scale outside the normal
    // range needs ldexp itself.
    const double scale = std::ldexp(1.0, -shift);
    const bool normal = std::isnormal(scale);
    auto unscaled = [&](double v) { return normal ? v * scale : std::ldexp(v, -shift); };
    if (integral) {
        for (std::size_t r = 0; r < rows; ++r) acc[r * step] = unscaled(static_cast<double>(state.product[r]));
        return;
    }
    for (std::size_t r = 0; r < rows; ++r) {
        double a = 0.0;
        for (int k = 0; k < count; ++k)
            if (values[k] != 0.0 && sizes[k] > 0)
                a += values[k] * unscaled(static_cast<double>(state.sum[static_cast<std::size_t>(k) * stride + r]));
        acc[r * step] = a;
    }
}

}  // namespace ftest_detail
