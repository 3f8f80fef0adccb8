#include "ftest/Hend3_Permu.h"

#include <omp.h>

#include <algorithm>
#include <array>
#include <exception>
#include <type_traits>

#include "base/Error.h"
#include "ftest/ThreadNum.h"
#include "base/BuildFamily.h"
#include "gpu/g_F_test.h"
#include "numeric/mat_function.h"
#include "numeric/StatFunc.h"

using ftest_detail::KeptTerms;
using ftest_detail::PermuScratch;

namespace {

constexpr double kSvdTolerance = 1e-8;
// Test columns summed together in one pass over a permutation row: each index and
// trait value read from the table serves this many columns.
constexpr std::size_t kTileWidth = 16;
// Tests per window in the CPU-only build: enough tiles for every thread, while the
// window's test columns and F values stay a few MiB each.
constexpr int kCpuWindow = 2048;
// Index-table entries from which the permutation set-up runs on all threads.
constexpr std::size_t kParallelEntries = std::size_t{1} << 16;

// acc[k*W + c] = sum_i e[idx[k*n + i]] * Wt[i*W + c] for R consecutive rows k of the
// index table and every column c < W. Every sum runs over the observations in
// ascending order whatever W and R, so a test's F does not depend on the batch it is
// computed in.
template <std::size_t W, std::size_t R, class Index>
void Gather(const double* e, const Index* idx, std::size_t n, const double* Wt, double* acc) {
    double a[R][W] = {};
    for (std::size_t i = 0; i < n; ++i) {
        double y[R];
        for (std::size_t k = 0; k < R; ++k) y[k] = e[idx[k * n + i]];
        const double* w = Wt + i * W;
        // Unrolled, the sums stay in registers instead of going through memory.
#pragma GCC unroll 2
        for (std::size_t k = 0; k < R; ++k)
#pragma GCC unroll 16
            for (std::size_t c = 0; c < W; ++c) a[k][c] += y[k] * w[c];
    }
    for (std::size_t k = 0; k < R; ++k) std::copy(a[k], a[k] + W, acc + k * W);
}

// Widths beyond the tile (tests of many columns) take the loop with a run-time width.
template <class Index>
void GatherWide(const double* e, const Index* idx, std::size_t n, const double* Wt,
                std::size_t width, double* acc) {
    std::fill(acc, acc + width, 0.0);
    for (std::size_t i = 0; i < n; ++i) {
        const double y = e[idx[i]];
        const double* w = Wt + i * width;
        for (std::size_t c = 0; c < width; ++c) acc[c] += y * w[c];
    }
}

std::size_t PaddedWidth(std::size_t w) {
    for (std::size_t p = 1; p <= kTileWidth; p *= 2)
        if (w <= p) return p;
    return w;
}

template <std::size_t W, class Index>
void GatherRows(const double* e, const Index* idx, std::size_t n, std::size_t rows,
                const double* Wt, double* acc, auto&& per_row) {
    std::size_t r = 0;
    for (; r + 1 < rows; r += 2) {
        Gather<W, 2>(e, idx + r * n, n, Wt, acc);
        per_row(r, acc);
        per_row(r + 1, acc + W);
    }
    if (r < rows) {
        Gather<W, 1>(e, idx + r * n, n, Wt, acc);
        per_row(r, acc);
    }
}

// W_t'e_r of every test through the class sums of its columns (see ClassSums.h), when
// every column of the T tests has few distinct values; false (nothing done) otherwise.
// A sink with rows(t, acc, count) takes all rows of a test at once.
template <class Sink>
bool ClassTile(PermuScratch& s, const ftest_detail::ClassTable& table, std::size_t T, std::size_t q,
               Sink&& sink) {
    const std::size_t n = table.n(), rows = table.rows(), w = T * q;
    s.col_classes.resize(w);
    s.classes.resize(q);
    for (std::size_t c = 0; c < w; ++c) {
        // Neighbouring SNPs mostly have the classes of the one before.
        auto& k = s.col_classes[c];
        const auto& before = c < q ? s.classes[c] : s.col_classes[c - q];
        if (before.count > 0 && ftest_detail::LabelBy(s.cols[c], n, before.value, before.count, k.label)) {
            k.count = before.count;
            std::copy(before.value, before.value + before.count, k.value);
            continue;
        }
        if (!ftest_detail::Classify(s.cols[c], n, k.value, k.count, k.label)) return false;
    }
    s.acc.resize(rows * q);
    for (std::size_t t = 0; t < T; ++t) {
        for (std::size_t j = 0; j < q; ++j) {
            const auto& k = s.col_classes[t * q + j];
            ftest_detail::ClassProducts(table, s.classes[j], k.value, k.count, k.label, s.acc.data() + j, q);
        }
        if constexpr (requires { sink.rows(t, s.acc.data(), rows); })
            sink.rows(t, s.acc.data(), rows);
        else
            for (std::size_t r = 0; r < rows; ++r) sink(t, r, s.acc.data() + r * q);
    }
    return true;
}

// Runs T tests of q columns each (column j of test t at s.cols[t*q + j]) against all
// rows of the index table; sink(t, r, acc) receives W_t'e_r of row r (q values). With a
// class table the products come from class sums where the columns allow.
template <class Index, class Sink>
void GatherTile(PermuScratch& s, std::size_t T, std::size_t q, std::size_t n, const double* e,
                const Index* idx, std::size_t rows, const ftest_detail::ClassTable* table, Sink&& sink) {
    if (table && !table->empty() && ClassTile(s, *table, T, q, sink)) return;
    const std::size_t w = T * q;
    const std::size_t pw = PaddedWidth(w);
    s.Wt.assign(n * pw, 0.0);
    for (std::size_t c = 0; c < w; ++c) {
        const double* col = s.cols[c];
        for (std::size_t i = 0; i < n; ++i) s.Wt[i * pw + c] = col[i];
    }
    s.acc.resize(2 * pw);
    auto per_row = [&](std::size_t r, const double* v) {
        for (std::size_t t = 0; t < T; ++t) sink(t, r, v + t * q);
    };
    switch (pw) {
        case 1: GatherRows<1>(e, idx, n, rows, s.Wt.data(), s.acc.data(), per_row); break;
        case 2: GatherRows<2>(e, idx, n, rows, s.Wt.data(), s.acc.data(), per_row); break;
        case 4: GatherRows<4>(e, idx, n, rows, s.Wt.data(), s.acc.data(), per_row); break;
        case 8: GatherRows<8>(e, idx, n, rows, s.Wt.data(), s.acc.data(), per_row); break;
        case 16: GatherRows<16>(e, idx, n, rows, s.Wt.data(), s.acc.data(), per_row); break;
        default:
            for (std::size_t r = 0; r < rows; ++r) {
                GatherWide(e, idx + r * n, n, s.Wt.data(), pw, s.acc.data());
                per_row(r, s.acc.data());
            }
    }
}

// The same with the columns alone: sink(t, r, R, rank) receives the reduction
// e_r'W(W'W)^-W'e_r of row r and the rank of W'W.
template <class Index, class Sink>
void RunTile(PermuScratch& s, std::size_t T, std::size_t q, std::size_t n, const double* e,
             const Index* idx, std::size_t rows, const ftest_detail::ClassTable* table, Sink&& sink) {
    s.A.resize(T * q * q);
    s.rank.resize(T);
    for (std::size_t t = 0; t < T; ++t) {
        double* A = &s.A[t * q * q];
        for (std::size_t a = 0; a < q; ++a)
            for (std::size_t b = a; b < q; ++b) {
                const double* ca = s.cols[t * q + a];
                const double* cb = s.cols[t * q + b];
                double sum = 0.0;
                for (std::size_t i = 0; i < n; ++i) sum += ca[i] * cb[i];
                A[a * q + b] = A[b * q + a] = sum;
            }
        s.rank[t] = mat_function::inverse_svdcmp(s.A.data(), static_cast<int>(t), static_cast<int>(q),
                                                  kSvdTolerance);
    }
    GatherTile(s, T, q, n, e, idx, rows, table, [&](std::size_t t, std::size_t r, const double* acc) {
        sink(t, r, MatFunc::At_B_A(acc, s.A.data() + t * q * q, 0, static_cast<int>(q)), s.rank[t]);
    });
}

// Whether the columns of a test have few enough distinct values for the class sums.
bool FewValues(const std::vector<const double*>& cols, std::size_t n) {
    double values[ftest_detail::kMaxClasses];
    int count = 0;
    std::vector<std::uint8_t> label;
    for (const double* w : cols)
        if (!ftest_detail::Classify(w, n, values, count, label)) return false;
    return true;
}

double Dot(const double* a, const double* b, std::size_t n) {
    double s = 0.0;
    for (std::size_t i = 0; i < n; ++i) s += a[i] * b[i];
    return s;
}

}  // namespace

namespace {

// Whether every value is an observation (0 .. n-1).
bool Observations(const ivec& v, std::size_t n) {
    bool refused = false;
    for (int x : v) refused |= x < 0 || static_cast<std::size_t>(x) >= n;
    return !refused;
}

// The index table from count sequences, row r + 1 written by write(r, row), which says
// whether the sequence is accepted. Rows are written on all threads into a table left
// unwritten until then (its pages first touched by the threads); every refused sequence
// has the same message.
template <class Write>
void IndexRows(std::size_t count, std::size_t n, std::size_t N, ftest_detail::PermuIndex& idx, const char* too_few,
               const char* illegal, Write&& write) {
    if (count < N) throw kels::Error(too_few);
    ftest_detail::PermuIndex table((N + 1) * n, n);
    bool bad = false;
    table.Visit([&](auto* entries) {
        using Entry = std::remove_pointer_t<decltype(entries)>;
#pragma omp parallel for schedule(static) reduction(|| : bad) if ((N + 1) * n > kParallelEntries)
        for (std::size_t r = 0; r <= N; ++r) {
            Entry* row = entries + r * n;
            if (r == 0) {
                for (std::size_t i = 0; i < n; ++i) row[i] = static_cast<Entry>(i);
                continue;
            }
            bad = !write(r - 1, row) || bad;
        }
    });
    if (bad) throw kels::Error(illegal);
    idx.swap(table);
}

}  // namespace

void ftest_detail::BuildPermuIdx(const imat& sequences, std::size_t n, std::size_t N, PermuIndex& idx,
                                 const char* too_few, const char* illegal) {
    IndexRows(sequences.size(), n, N, idx, too_few, illegal, [&](std::size_t r, auto* row) {
        // Checked as it is copied, in one pass.
        const ivec& s = sequences[r];
        if (s.size() != n) return false;
        bool refused = false;
        for (std::size_t i = 0; i < n; ++i) {
            refused |= s[i] < 0 || static_cast<std::size_t>(s[i]) >= n;
            row[i] = static_cast<std::remove_pointer_t<decltype(row)>>(s[i]);
        }
        return !refused;
    });
}

namespace {

// Refuses draws as BuildPermuIdx refuses sequences: fewer than N, or one of the first N of
// another length than n or with a value outside 0 .. n-1. Drawn shuffles permute the same
// values, checked once; given ones each their own.
void CheckDraws(const ShuffleDraws& draws, std::size_t n, std::size_t N, const char* too_few, const char* illegal) {
    if (draws.count() < N) throw kels::Error(too_few);
    const bool drawn_ok = draws.given() || draws.count() == 0 || Observations(draws.values(0), n);
    for (std::size_t r = 0; r < N; ++r)
        if (draws.length(r) != n || !(draws.given() ? Observations(draws.values(r), n) : drawn_ok))
            throw kels::Error(illegal);
}

}  // namespace

void ftest_detail::BuildPermuIdx(const ShuffleDraws& draws, std::size_t n, std::size_t N, PermuIndex& idx,
                                 const char* too_few, const char* illegal) {
    CheckDraws(draws, n, N, too_few, illegal);
    IndexRows(draws.count(), n, N, idx, too_few, illegal, [&](std::size_t r, auto* row) {
        draws.Make(r, row);
        return true;
    });
}

Hend3_Permu::Hend3_Permu(int permu_times) : _PermuTimes(permu_times) {
    if (permu_times < 0) throw kels::Error("Illegal permutation times! Hend3_Permu::Hend3_Permu");
}

Hend3_Permu::~Hend3_Permu() = default;

int Hend3_Permu::Window() {
    return kFamily.gpu ? THREAD_NUM : kCpuWindow;
}

namespace {

// Bytes of an entry of an index table over n observations.
double IndexEntryBytes(double n) { return n <= 65536.0 ? 2.0 : 4.0; }

}  // namespace

double Hend3_Permu::TableBytes(double N, double n, double p, bool class_sums) {
    const double rows = N + 1.0;
    return rows * n * (IndexEntryBytes(n) + (class_sums ? 8.0 : 0.0)) + rows * (p + 1.0) * 8.0;
}

double Hend3_Permu::ThreadBytes(double N, double n, double q, bool class_sums) {
    // The columns of a tile of tests (as given and with dropped rows set to 0) and the
    // products of one test with every row; with class sums one test's F of every row and
    // its columns' sums over every row (at most one per class), otherwise the whole
    // tile's F.
    const double rows = N + 1.0, tile = static_cast<double>(TileTests(static_cast<std::size_t>(q)));
    const double F = class_sums ? rows * (1.0 + 4.0 * q) * 8.0 : tile * rows * 8.0;
    return tile * q * n * 16.0 + rows * q * 8.0 + F;
}

double Hend3_Permu::SequenceBytes(double N, double n) {
    // The draws and the lists made from them.
    return N * (n * (IndexEntryBytes(n) + 4.0) + static_cast<double>(sizeof(ivec)));
}

void Hend3_Permu::InitPermu(const imat& sequences) {
    ftest_detail::BuildPermuIdx(sequences, static_cast<std::size_t>(_n), static_cast<std::size_t>(_PermuTimes),
                                _PermuIdx, "Too few permutation sequences! Hend3_Permu::InitPermu",
                                "Illegal permutation sequence! Hend3_Permu::InitPermu");
    InitBackground();
    SumRows([](auto*, std::size_t, std::size_t) {});
}

void Hend3_Permu::InitPermu(const ShuffleDraws& draws, const std::vector<const double*>& first) {
    // Refused as the sequences are, before anything else; then each block of index rows is
    // made on the thread that sums it, while the rows are in its cache, once their draws
    // are taken.
    const std::size_t n = static_cast<std::size_t>(_n), N = static_cast<std::size_t>(_PermuTimes);
    CheckDraws(draws, n, N, "Too few permutation sequences! Hend3_Permu::InitPermu",
               "Illegal permutation sequence! Hend3_Permu::InitPermu");
    InitBackground();
    ftest_detail::PermuIndex table((N + 1) * n, n);
    _PermuIdx.swap(table);
    if (!first.empty() && FewValues(first, n)) _classes = ftest_detail::ClassTable(_Y.data(), n, N + 1);
    SumRows([&](auto* idx, std::size_t r0, std::size_t R) {
        using Entry = std::remove_pointer_t<decltype(idx)>;
        for (std::size_t r = r0; r < r0 + R; ++r) {
            Entry* row = idx + r * n;
            if (r > 0) {
                draws.Make(r - 1, row);
                continue;
            }
            for (std::size_t i = 0; i < n; ++i) row[i] = static_cast<Entry>(i);
        }
    });
}

void Hend3_Permu::InitBackground() {
    const std::size_t n = static_cast<std::size_t>(_n);
    _classes = {};
    _kept_table = nullptr;
    _scratch.classes.clear();
    BuildX();
    // The background stays for the tests on kept rows.
    _bg = Projector(_X, n);
    RequireBackground(_bg);
    std::vector<double> e(n);
    _bg.Residual(_Y, e);
    _Y = e;
    ClearX();
    _R_X = 0.0;
    _rank_X = 0.0;
    CalcuYtY();
}

template <class Make>
void Hend3_Permu::SumRows(Make&& make) {
    const std::size_t n = static_cast<std::size_t>(_n);
    const std::size_t N = static_cast<std::size_t>(_PermuTimes);
    const std::size_t p = _bg.p();
    const double* e = _Y.data();
    _Xz.assign((N + 1) * p, 0.0);
    _fit_bg.assign(N + 1, 0.0);
    // Blocks of rows handed out in order to whichever thread is free, so that rows made as
    // their draws come keep every thread busy and a thread that starts late or is held up
    // takes fewer of them (a block's sums do not depend on the thread that makes it); each
    // sum runs over the observations in order, four rows side by side, so that no addition
    // waits for the one before.
    constexpr std::size_t kBlock = ftest_detail::ClassTable::kFillRows, kRows = 4;
    const std::size_t blocks = (N + kBlock) / kBlock;
    auto block = [&](auto* idx, std::size_t r0) {
        const std::size_t rows = std::min(kBlock, N + 1 - r0);
        make(idx, r0, rows);
        for (std::size_t a = 0; a < p; ++a) {
            const double* x = _bg.Column(a);
            for (std::size_t k0 = r0; k0 < r0 + rows; k0 += kRows) {
                const std::size_t R = std::min(kRows, r0 + rows - k0);
                const auto* ix = idx + k0 * n;
                double s[kRows] = {};
                if (R == kRows) {
                    for (std::size_t i = 0; i < n; ++i)
                        for (std::size_t k = 0; k < kRows; ++k)
                            s[k] += x[i] * e[static_cast<std::size_t>(ix[k * n + i])];
                } else {
                    for (std::size_t k = 0; k < R; ++k)
                        for (std::size_t i = 0; i < n; ++i) s[k] += x[i] * e[static_cast<std::size_t>(ix[k * n + i])];
                }
                for (std::size_t k = 0; k < R; ++k) _Xz[(k0 + k) * p + a] = s[k];
            }
        }
        for (std::size_t k = 0; p > 0 && k < rows; ++k)
            _fit_bg[r0 + k] = MatFunc::At_B_A(&_Xz[(r0 + k) * p], _bg.Ginv().data(), 0, static_cast<int>(p));
        if (!_classes.empty()) _classes.Fill(idx, r0, rows);
    };
    _PermuIdx.Visit([&](auto* idx) {
#pragma omp parallel if ((N + 1) * n > kParallelEntries)
        {
            // The class table's pages first touched on all threads before any row is written.
            if (!_classes.empty()) {
                _classes.Touch(static_cast<std::size_t>(omp_get_thread_num()),
                               static_cast<std::size_t>(omp_get_num_threads()));
#pragma omp barrier
            }
#pragma omp for schedule(dynamic, 1)
            for (std::size_t b = 0; b < blocks; ++b) block(idx, b * kBlock);
        }
    });
}

void Hend3_Permu::KeptTermsOf(const std::vector<const double*>& cols, const ivec& drop, std::vector<double>& wx,
                              KeptTerms& out) const {
    const std::size_t n = static_cast<std::size_t>(_n);
    const std::size_t p = _bg.p();
    const std::size_t q = cols.size();
    out.drop = &drop;
    out.q = q;
    // X_K'X_K: the sums over all rows less the dropped rows.
    const double* X = _bg.X().data();
    out.Gi = _bg.XtX();
    for (int row : drop) {
        const auto i = static_cast<std::size_t>(row);
        for (std::size_t a = 0; a < p; ++a)
            for (std::size_t b = 0; b < p; ++b) out.Gi[a * p + b] -= X[a * n + i] * X[b * n + i];
    }
    const std::size_t dropped = drop.size();
    out.x_drop.resize(dropped * p);
    for (std::size_t a = 0; a < p; ++a)
        for (std::size_t d = 0; d < dropped; ++d)
            out.x_drop[a * dropped + d] = X[a * n + static_cast<std::size_t>(drop[d])];
    if (drop.empty()) {
        out.Gi = _bg.Ginv();
        out.rank_x = _bg.rank();
    } else {
        out.rank_x = p > 0 ? mat_function::inverse_svdcmp(out.Gi.data(), 0, static_cast<int>(p), kSvdTolerance) : 0.0;
    }
    // W_K'X_K (q x p) and W_K'W_K; the columns are 0 at the dropped rows.
    wx.assign(q * p, 0.0);
    for (std::size_t j = 0; j < q; ++j)
        for (std::size_t a = 0; a < p; ++a) wx[j * p + a] = Dot(cols[j], _bg.Column(a), n);
    out.Mi.assign(q * q, 0.0);
    for (std::size_t j = 0; j < q; ++j)
        for (std::size_t l = j; l < q; ++l) out.Mi[j * q + l] = out.Mi[l * q + j] = Dot(cols[j], cols[l], n);
    ColumnTerms(wx, out);
}

void Hend3_Permu::ColumnTerms(const std::vector<double>& wx, KeptTerms& out) const {
    const std::size_t p = _bg.p();
    const std::size_t q = out.q;
    // C = W_K'X_K Gi.
    out.C.assign(q * p, 0.0);
    for (std::size_t j = 0; j < q; ++j)
        for (std::size_t a = 0; a < p; ++a)
            for (std::size_t c = 0; c < p; ++c) out.C[j * p + a] += wx[j * p + c] * out.Gi[c * p + a];
    // W_K'W_K - C X_K'W_K and its generalized inverse.
    for (std::size_t j = 0; j < q; ++j)
        for (std::size_t l = j; l < q; ++l) {
            double m = out.Mi[j * q + l];
            for (std::size_t a = 0; a < p; ++a) m -= out.C[j * p + a] * wx[l * p + a];
            out.Mi[j * q + l] = out.Mi[l * q + j] = m;
        }
    if (q == 1) {
        // The inverse of one value as the decomposition gives it, without its scratch.
        const double m = out.Mi[0];
        out.rank_w = std::fabs(m) > kSvdTolerance ? 1.0 : 0.0;
        out.Mi[0] = out.rank_w > 0.0 ? 1.0 / m : 0.0;
        return;
    }
    out.rank_w = mat_function::inverse_svdcmp(out.Mi.data(), 0, static_cast<int>(q), kSvdTolerance);
}

double Hend3_Permu::KeptF(const KeptTerms& k, std::size_t r, const double* acc, PermuScratch& s) const {
    const std::size_t n = static_cast<std::size_t>(_n);
    const std::size_t p = _bg.p();
    const std::size_t q = k.q;
    if (q == 1 && k.drop->empty()) {
        // One column on every row: the sums below written out, in the same order.
        const double* xz = &_Xz[r * p];
        double v = acc[0];
        for (std::size_t a = 0; a < p; ++a) v -= k.C[a] * xz[a];
        const double fit = _fit_bg[r];
        return FRule(fit + v * (k.Mi[0] * v), k.rank_x + k.rank_w, fit, k.rank_x, _YtY, _n).F;
    }
    // v'Mv of a symmetric m x m matrix M (row after row); 0 without rows.
    auto quadratic = [](const double* x, const double* M, std::size_t m) {
        return m > 0 ? MatFunc::At_B_A(x, M, 0, static_cast<int>(m)) : 0.0;
    };
    // X_K'z and z_K'z_K of the row: the sums over all rows less the dropped rows.
    const double* xz = &_Xz[r * p];
    double zz = _YtY;
    double fit_x = _fit_bg[r];
    const std::size_t dropped = k.drop->size();
    if (dropped > 0) {
        // The row's values at the dropped rows, then their sums.
        const int* rows = k.drop->data();
        const double* e = _Y.data();
        double* z = s.z.data();
        _PermuIdx.Visit([&](const auto* idx) {
            const auto* ix = idx + r * n;
            for (std::size_t d = 0; d < dropped; ++d) z[d] = e[ix[rows[d]]];
        });
        for (std::size_t d = 0; d < dropped; ++d) zz -= z[d] * z[d];
        double* bx = s.b.data();
        for (std::size_t a = 0; a < p; ++a) {
            const double* x = &k.x_drop[a * dropped];
            double sum = 0.0;
            for (std::size_t d = 0; d < dropped; ++d) sum += x[d] * z[d];
            bx[a] = xz[a] - sum;
        }
        xz = bx;
        fit_x = quadratic(xz, k.Gi.data(), p);
    }
    // The columns' part of z after the background: W_K'z - C X_K'z.
    for (std::size_t j = 0; j < q; ++j) {
        double sum = acc[j];
        for (std::size_t a = 0; a < p; ++a) sum -= k.C[j * p + a] * xz[a];
        s.v[j] = sum;
    }
    const double extra = quadratic(s.v.data(), k.Mi.data(), q);
    const int kept = _n - static_cast<int>(k.drop->size());
    return FRule(fit_x + extra, k.rank_x + k.rank_w, fit_x, k.rank_x, zz, kept).F;
}

void Hend3_Permu::FValFromProducts(const std::vector<const double*>& cols, const double* acc, double* F, TestDF* df,
                                   PermuScratch& s) const {
    RequirePermu("InitPermu must run before the permutation tests! Hend3_Permu::FValFromProducts");
    static const ivec none;
    s.kept.resize(1);
    KeptTermsOf(cols, none, s.wx, s.kept[0]);
    FValOfTerms(s.kept[0], acc, F, df, s);
}

void Hend3_Permu::FValFromSums(std::size_t q, const double* wx, const double* ww, const double* acc, double* F,
                               TestDF* df, PermuScratch& s) const {
    RequirePermu("InitPermu must run before the permutation tests! Hend3_Permu::FValFromSums");
    static const ivec none;
    s.kept.resize(1);
    KeptTerms& k = s.kept[0];
    k.drop = &none;
    k.q = q;
    k.Gi = _bg.Ginv();
    k.rank_x = _bg.rank();
    k.x_drop.clear();
    s.wx.assign(wx, wx + q * _bg.p());
    k.Mi.assign(ww, ww + q * q);
    ColumnTerms(s.wx, k);
    FValOfTerms(k, acc, F, df, s);
}

void Hend3_Permu::FValOfTerms(const KeptTerms& k, const double* acc, double* F, TestDF* df, PermuScratch& s) const {
    const std::size_t q = k.q;
    s.v.resize(q);
    s.b.resize(_bg.p());
    const std::size_t rows = static_cast<std::size_t>(_PermuTimes) + 1;
    if (df) *df = TestDF{k.rank_w, _n - k.rank_x - k.rank_w};
    if (q != 1) {
        for (std::size_t r = 0; r < rows; ++r) F[r] = KeptF(k, r, acc + r * q, s);
        return;
    }
    OneColumnF(k, acc, F);
}

void Hend3_Permu::OneColumnF(const KeptTerms& k, const double* acc, double* F) const {
    // KeptF's sums and FRule written out for two rows at a time in the lanes of a vector
    // register: each lane computes what the scalar code computes, in the same order, so
    // the F values are the same bit for bit.
    typedef double Pair __attribute__((vector_size(16)));
    typedef std::int64_t Bits __attribute__((vector_size(16)));
    constexpr double eps = 2.220446049250313e-16, huge = 1e28;
    const std::size_t p = _bg.p(), rows = static_cast<std::size_t>(_PermuTimes) + 1;
    const double mi = k.Mi[0], rank = k.rank_x + k.rank_w;
    const double df1 = std::fabs(rank - k.rank_x), df2 = _n - rank;
    if (!DfOk(df1, df2)) {
        std::fill(F, F + rows, 0.0);
        return;
    }
    const Bits magnitude = {INT64_MAX, INT64_MAX};
    const Pair yty = {_YtY, _YtY};
    std::size_t r = 0;
    for (; r + 1 < rows; r += 2) {
        const double* xz0 = &_Xz[r * p];
        const double* xz1 = xz0 + p;
        Pair v = {acc[r], acc[r + 1]};
        for (std::size_t a = 0; a < p; ++a) {
            const Pair c = {k.C[a], k.C[a]}, xz = {xz0[a], xz1[a]};
            v -= c * xz;
        }
        const Pair fit = {_fit_bg[r], _fit_bg[r + 1]};
        const Pair m = {mi, mi};
        const Pair R = fit + v * (m * v);
        Pair ss_a = reinterpret_cast<Pair>(reinterpret_cast<Bits>(R - fit) & magnitude);
        if (df1 != 1.0) ss_a /= df1;  // x / 1 is x
        const Pair ss_e = reinterpret_cast<Pair>(reinterpret_cast<Bits>(yty - R) & magnitude) / df2;
        const Bits ok = (ss_a >= eps) & (ss_a <= huge) & (ss_e >= eps) & (ss_e <= huge);
        const Pair f = reinterpret_cast<Pair>(reinterpret_cast<Bits>(ss_a / ss_e) & ok);
        F[r] = f[0];
        F[r + 1] = f[1];
    }
    for (; r < rows; ++r) {
        const double* xz = &_Xz[r * p];
        double v = acc[r];
        for (std::size_t a = 0; a < p; ++a) v -= k.C[a] * xz[a];
        const double fit = _fit_bg[r];
        F[r] = FRule(fit + v * (mi * v), rank, fit, k.rank_x, _YtY, _n).F;
    }
}

void Hend3_Permu::PermutedResiduals(std::vector<double>& out) const {
    RequirePermu("InitPermu must run before the permutation tests! Hend3_Permu::PermutedResiduals");
    const std::size_t n = static_cast<std::size_t>(_n), rows = static_cast<std::size_t>(_PermuTimes) + 1;
    out.resize(rows * n);
    for (std::size_t r = 0; r < rows; ++r)
        for (std::size_t i = 0; i < n; ++i) out[r * n + i] = _Y[_PermuIdx[r * n + i]];
}

void Hend3_Permu::RequirePermu(const char* where) const {
    if (_PermuIdx.empty()) throw kels::Error(where);
}

const ftest_detail::ClassTable& Hend3_Permu::Classes() {
    if (_classes.empty())
        _classes = ftest_detail::ClassTable(_Y.data(), _PermuIdx, static_cast<std::size_t>(_n),
                                            static_cast<std::size_t>(_PermuTimes) + 1);
    return _classes;
}

void Hend3_Permu::ReductionPermu(double* R, double* rank) {
    RequirePermu("InitPermu must run before the permutation tests! Hend3_Permu::ReductionPermu");
    const std::size_t n = static_cast<std::size_t>(_n);
    const std::size_t q = static_cast<std::size_t>(_TestSize);
    if (q == 0) throw kels::Error("Can not inverse this matrix! mat_function::inverse_svdcmp");
    _scratch.cols.resize(q);
    for (std::size_t j = 0; j < q; ++j) _scratch.cols[j] = &_TestMat[j * n];
    const ftest_detail::ClassTable* table = FewValues(_scratch.cols, n) ? &Classes() : nullptr;
    _PermuIdx.Visit([&](const auto* idx) {
        RunTile(_scratch, 1, q, n, _Y.data(), idx, static_cast<std::size_t>(_PermuTimes) + 1, table,
                [&](std::size_t, std::size_t r, double Rr, double) { R[r] = Rr; });
    });
    *rank = _scratch.rank[0];
}

void Hend3_Permu::FValPermu(const dmat& W, std::vector<double>& F) {
    SetTestMat(W);
    _R.resize(static_cast<std::size_t>(_PermuTimes) + 1);
    double rank = 0.0;
    ReductionPermu(_R.data(), &rank);
    _TestMat.clear();
    _TestSize = 0;
    _DF_E = _n - rank;
    _DF_A = std::fabs(rank - _rank_X);
    F.resize(_R.size());
    for (std::size_t r = 0; r < _R.size(); ++r) F[r] = FRule(_R[r], rank, _R_X, _rank_X, _YtY, _n).F;
}

void Hend3_Permu::FTestPermu(const dmat& W, std::vector<double>& F, std::vector<double>& P) {
    FValPermu(W, F);
    const bool df_ok = DfOk(_DF_A, _DF_E);
    P.resize(F.size());
    for (std::size_t r = 0; r < F.size(); ++r) P[r] = df_ok ? StatFunc::fprob(_DF_A, _DF_E, F[r]) : 1.0;
}

std::size_t Hend3_Permu::TileTests(std::size_t q) { return std::max<std::size_t>(1, kTileWidth / std::max<std::size_t>(q, 1)); }

void Hend3_Permu::PrepareKept(const std::vector<const double*>& cols) {
    RequirePermu("InitPermu must run before the permutation tests! Hend3_Permu::PrepareKept");
    _kept_table = FewValues(cols, static_cast<std::size_t>(_n)) ? &Classes() : nullptr;
}

void Hend3_Permu::KeptTile(PermuScratch& s, std::size_t T, std::size_t q, const ivec* const* drops, TestDF* dfs,
                           ftest_detail::TestDone done) const {
    const std::size_t n = static_cast<std::size_t>(_n);
    const std::size_t rows = static_cast<std::size_t>(_PermuTimes) + 1;
    // The columns of the tests with dropped rows, with those rows set to 0.
    std::size_t dropping = 0;
    for (std::size_t t = 0; t < T; ++t) dropping += !drops[t]->empty();
    s.kept_cols.resize(dropping * q * n);
    s.kept.resize(T);
    double* col = s.kept_cols.data();
    for (std::size_t t = 0; t < T; ++t) {
        for (std::size_t j = 0; j < q && !drops[t]->empty(); ++j, col += n) {
            std::copy(s.cols[t * q + j], s.cols[t * q + j] + n, col);
            for (int i : *drops[t]) col[static_cast<std::size_t>(i)] = 0.0;
            s.cols[t * q + j] = col;
        }
        const std::vector<const double*> own(s.cols.begin() + static_cast<std::ptrdiff_t>(t * q),
                                             s.cols.begin() + static_cast<std::ptrdiff_t>((t + 1) * q));
        KeptTermsOf(own, *drops[t], s.wx, s.kept[t]);
        const double kept = static_cast<double>(n - drops[t]->size());
        dfs[t] = TestDF{s.kept[t].rank_w, kept - s.kept[t].rank_x - s.kept[t].rank_w};
    }
    s.b.resize(_bg.p());
    s.v.resize(q);
    std::size_t most = 0;
    for (std::size_t t = 0; t < T; ++t) most = std::max(most, drops[t]->size());
    s.z.resize(most);
    // The class sums give a test's rows at once (a test of one column on every row takes
    // them together); the gathers give the tile's tests row after row.
    struct Sink {
        const Hend3_Permu& f;
        PermuScratch& s;
        const ftest_detail::TestDone& done;
        std::size_t q, rows;
        bool gathered = false;
        void operator()(std::size_t t, std::size_t r, const double* acc) {
            gathered = true;
            s.tile_F[t * rows + r] = f.KeptF(s.kept[t], r, acc, s);
        }
        void rows_of(std::size_t t, const double* acc) {
            s.F.resize(rows);
            if (q == 1 && s.kept[t].drop->empty())
                f.OneColumnF(s.kept[t], acc, s.F.data());
            else
                for (std::size_t r = 0; r < rows; ++r) s.F[r] = f.KeptF(s.kept[t], r, acc + r * q, s);
            done(t, s.F.data());
        }
    } sink{*this, s, done, q, rows};
    struct ClassSink {
        Sink& sink;
        void operator()(std::size_t t, std::size_t r, const double* acc) { sink(t, r, acc); }
        void rows(std::size_t t, const double* acc, std::size_t) { sink.rows_of(t, acc); }
    };
    s.tile_F.clear();
    _PermuIdx.Visit([&](const auto* idx) {
        if (_kept_table && !_kept_table->empty() && ClassTile(s, *_kept_table, T, q, ClassSink{sink})) return;
        s.tile_F.resize(T * rows);
        GatherTile(s, T, q, n, _Y.data(), idx, rows, nullptr, sink);
    });
    if (sink.gathered)
        for (std::size_t t = 0; t < T; ++t) done(t, &s.tile_F[t * rows]);
}

void Hend3_Permu::RunBatch(const dmat* tests, const ivec* drops, std::size_t count, std::vector<double>* results,
                           std::vector<TestDF>* dfs) {
    RequirePermu("InitPermu must run before the permutation tests! Hend3_Permu::FValBatch");
    const std::size_t n = static_cast<std::size_t>(_n);
    const std::size_t q = tests[0].size();
    if (q == 0) throw kels::Error("Can not inverse this matrix! mat_function::inverse_svdcmp");
    for (std::size_t t = 0; t < count; ++t) {
        if (tests[t].size() != q)
            throw kels::Error("The tests of a batch differ in their number of columns! Hend3_Permu::FValBatch");
        CheckColumns(tests[t], "A test column is shorter than the trait! Hend3_Permu::FValBatch");
        if (drops) CheckDrop(drops[t], "Illegal list of dropped observations! Hend3_Permu::FValBatchKept");
    }

    const std::size_t rows = static_cast<std::size_t>(_PermuTimes) + 1;
    const std::size_t per_tile = std::max<std::size_t>(1, kTileWidth / q);
    const std::size_t tiles = (count + per_tile - 1) / per_tile;
    std::vector<double> ranks(count);
    std::exception_ptr error;
    const double R_X = _R_X, rank_X = _rank_X, YtY = _YtY;
    const int n_obs = _n;
    // The class table is made when the batch's first test can use it.
    std::vector<const double*> first;
    for (const dvec& w : tests[0]) first.push_back(w.data());
    const ftest_detail::ClassTable* table = FewValues(first, n) ? &Classes() : nullptr;
    _kept_table = table;

#pragma omp parallel
    {
        PermuScratch s;
#pragma omp for schedule(static)
        for (std::size_t tile = 0; tile < tiles; ++tile) {
            try {
                const std::size_t t0 = tile * per_tile;
                const std::size_t T = std::min(per_tile, count - t0);
                s.cols.resize(T * q);
                for (std::size_t t = 0; t < T; ++t) {
                    for (std::size_t j = 0; j < q; ++j) s.cols[t * q + j] = tests[t0 + t][j].data();
                    results[t0 + t].resize(rows);
                }
                if (!drops) {
                    _PermuIdx.Visit([&](const auto* idx) {
                        RunTile(s, T, q, n, _Y.data(), idx, rows, table,
                                [&](std::size_t t, std::size_t r, double R, double rank) {
                                    results[t0 + t][r] = FRule(R, rank, R_X, rank_X, YtY, n_obs).F;
                                });
                    });
                    std::copy(s.rank.begin(), s.rank.begin() + static_cast<std::ptrdiff_t>(T),
                              ranks.begin() + static_cast<std::ptrdiff_t>(t0));
                    continue;
                }
                const ivec* tile_drops[kTileWidth];
                std::array<TestDF, kTileWidth> tile_dfs;
                for (std::size_t t = 0; t < T; ++t) tile_drops[t] = &drops[t0 + t];
                auto keep = [&](std::size_t t, const double* F) { std::copy(F, F + rows, results[t0 + t].begin()); };
                KeptTile(s, T, q, tile_drops, tile_dfs.data(), keep);
                for (std::size_t t = 0; t < T; ++t) {
                    ranks[t0 + t] = tile_dfs[t].df1;
                    if (dfs) (*dfs)[t0 + t] = tile_dfs[t];
                }
            } catch (...) {
#pragma omp critical(kels_ftest_batch_error)
                if (!error) error = std::current_exception();
            }
        }
    }
    if (error) std::rethrow_exception(error);

    if (drops) {
        // The pair of the last test, as for the tests of the columns alone.
        const TestDF last = dfs ? (*dfs)[count - 1] : TestDF{ranks[count - 1], 0.0};
        _DF_A = last.df1;
        _DF_E = last.df2;
        return;
    }
    const double last = ranks[count - 1];
    _DF_E = _n - last;
    _DF_A = std::fabs(last - _rank_X);
    if (dfs) {
        dfs->resize(count);
        for (std::size_t t = 0; t < count; ++t) (*dfs)[t] = TestDF{std::fabs(ranks[t] - _rank_X), _n - ranks[t]};
    }
}

void Hend3_Permu::FValBatch(int count, const std::vector<dmat>& tests,
                            dmat& results, std::vector<TestDF>* dfs) {
    if (count <= 0) return;
    const std::size_t c = static_cast<std::size_t>(count);
    if (tests.size() < c) throw kels::Error("Fewer tests than asked for! Hend3_Permu::FValBatch");
    if (results.size() < c) results.resize(c);
    RunBatch(tests.data(), nullptr, c, results.data(), dfs);
}

void Hend3_Permu::FValBatchRange(int a, int b, const std::vector<dmat>& tests,
                                 dmat& results, std::vector<TestDF>* dfs) {
    const long long end = std::min<long long>(static_cast<long long>(a) + Window(), b);
    if (end <= a) return;
    const std::size_t c = static_cast<std::size_t>(end - a);
    if (tests.size() < c) throw kels::Error("Fewer tests than the window holds! Hend3_Permu::FValBatchRange");
    if (results.size() < c) results.resize(c);
    RunBatch(tests.data(), nullptr, c, results.data(), dfs);
}

void Hend3_Permu::FValBatchKept(int a, int b, const std::vector<dmat>& tests, const std::vector<ivec>& drops,
                                dmat& results, std::vector<TestDF>* dfs) {
    const long long end = std::min<long long>(static_cast<long long>(a) + Window(), b);
    if (end <= a) return;
    const std::size_t c = static_cast<std::size_t>(end - a);
    if (tests.size() < c || drops.size() < c)
        throw kels::Error("Fewer tests than the window holds! Hend3_Permu::FValBatchKept");
    if (results.size() < c) results.resize(c);
    std::vector<TestDF> own;
    std::vector<TestDF>& pairs = dfs ? *dfs : own;
    pairs.resize(c);
    RunBatch(tests.data(), drops.data(), c, results.data(), &pairs);
}

std::vector<float> Hend3_Permu::GetPermuY() const {
    RequirePermu("InitPermu must run before the permutation tests! Hend3_Permu::GetPermuY");
    return gpu::PermutedRows(_Y.data(), _PermuIdx, static_cast<std::size_t>(_n), _PermuTimes);
}

void Hend3_Permu::KeepDF(const std::vector<float>& df1, const std::vector<float>& df2, std::size_t count,
                         std::vector<TestDF>* dfs) {
    if (count == 0) return;
    _DF_A = df1[count - 1];
    _DF_E = df2[count - 1];
    if (!dfs) return;
    dfs->resize(count);
    for (std::size_t t = 0; t < count; ++t) (*dfs)[t] = TestDF{df1[t], df2[t]};
}

gpu::BitBatch Hend3_Permu::Batch(const float* d_Y, std::size_t a, std::size_t b, const unsigned char* U_epi_bit,
                                 int Rsize, int CSize, const char* where) const {
    RequirePermu(where);
    gpu::BitBatch batch;
    batch.d_Y = d_Y;
    batch.N = _PermuTimes;
    batch.a = a;
    batch.b = b;
    batch.U_epi_bit = U_epi_bit;
    batch.Rsize = Rsize;
    batch.CSize = CSize;
    batch.rank_X = static_cast<float>(_rank_X);
    batch.R_X = static_cast<float>(_R_X);
    batch.YtY = static_cast<float>(_YtY);
    return batch;
}

void Hend3_Permu::FValGPU_bit(const float* d_Y, int a, int b, const unsigned char* U_epi_bit, int Rsize, int CSize,
                              float* F_Val, std::vector<TestDF>* dfs) {
    gpu::BitBatch batch = Batch(d_Y, static_cast<std::size_t>(std::max(a, 0)), static_cast<std::size_t>(std::max(b, 0)),
                                U_epi_bit, Rsize, CSize, "InitPermu must run before the permutation tests! Hend3_Permu::FValGPU_bit");
    if (a < 0 || b <= a || THREAD_NUM <= 0) return;
    batch.T = static_cast<std::size_t>(THREAD_NUM);
    std::vector<float> df1(batch.T), df2(batch.T);
    gpu::F_test_gpu_bit(batch, F_Val, df1.data(), df2.data());
    KeepDF(df1, df2, std::min(batch.T, batch.b - batch.a), dfs);
}

void Hend3_Permu::FValGPU_bit_all(const float* d_Y, std::size_t a, std::size_t b, const unsigned char* U_epi_bit,
                                  int Rsize, int CSize, float* F_Val, std::vector<TestDF>* dfs,
                                  const gpu::Background* background) {
    gpu::BitBatch batch = Batch(d_Y, a, b, U_epi_bit, Rsize, CSize,
                                "InitPermu must run before the permutation tests! Hend3_Permu::FValGPU_bit_all");
    if (b <= a) return;
    batch.background = background;
    std::vector<float> df1(b - a), df2(b - a);
    gpu::F_test_gpu_bit_all(batch, F_Val, df1.data(), df2.data());
    KeepDF(df1, df2, b - a, dfs);
}

std::ostream& Hend3_Permu::Print(std::ostream& os) {
    PrintListing(os, "factor level number: ", "data lines: ");
    return os;
}
