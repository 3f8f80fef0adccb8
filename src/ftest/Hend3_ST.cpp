/*
 * Tests by least squares how much of a trait's variation a set of columns explains beyond a
 * background design. The trait is loaded first, background columns are pushed as pointers, and
 * SetX then copies them and caches their cross products, while CalcuYtY supplies the trait's sum
 * of squares. Each FTest appends its columns to the cached background system, takes the full
 * model's reduction and hands it to TestFrom beside the background's own. The test columns live in
 * shared members that every test empties again, so one object cannot run two tests at once.
 */
#include "ftest/Hend3_ST.h"

#include <numeric>

#include "base/Error.h"
#include "numeric/mat_function.h"
#include "numeric/StatFunc.h"

namespace {

// Passed to the SVD inverse, whose returned rank goes into the degrees of freedom.
constexpr double kSvdTolerance = 1e-8;

// Sum over observations in ascending order, the order every cross product of the
// F tests uses, so cached and freshly formed products agree to the last bit.
double Dot(const double* a, const double* b, std::size_t n) {
    double s = 0.0;
    for (std::size_t i = 0; i < n; ++i) s += a[i] * b[i];
    return s;
}

// Reuses the rows already allocated and does not clear them, so the caller must write all m x m
// entries.
void SquareScratch(dmat& A, std::size_t m) {
    A.resize(m);
    for (auto& row : A) row.resize(m);
}

}  // namespace

Hend3_ST::~Hend3_ST() = default;

// Must come before any column is pushed, because the length checks compare against _n.
void Hend3_ST::init(const std::vector<double>& y) {
    if (y.empty()) throw kels::Error("Y is a empty vector! Hend3_ST::init");
    _n = static_cast<int>(y.size());
    _Y = y;
}

// Longer columns pass; only their first _n values are used.
void Hend3_ST::CheckColumns(const dmat& cols, const char* where) const {
    for (const auto& c : cols)
        if (c.size() < static_cast<std::size_t>(_n)) throw kels::Error(where);
}

// Keeps pointers, not copies: the caller's columns must stay alive and unmoved until BuildX has
// copied them, and for as long as PrintListing may read them.
void Hend3_ST::PushBackX(const dmat& group) {
    if (group.empty()) return;
    CheckColumns(group, "A column is shorter than the trait! Hend3_ST::PushBackX");
    for (const auto& c : group) _X_cols.push_back(c.data());
    _level_num.push_back(static_cast<int>(group.size()));
}

// Removes the last k groups, not k columns: after groups of 2 and 3 columns, k = 1 drops three
// pointers. The cached sums still include them until SetX runs again.
void Hend3_ST::PopBackX(int k) {
    if (k <= 0) return;
    if (static_cast<std::size_t>(k) > _level_num.size()) throw kels::Error("Illegal operation! Hend3_ST::PopBackX");
    std::size_t cols = 0;
    for (int g = 0; g < k; ++g) {
        cols += static_cast<std::size_t>(_level_num.back());
        _level_num.pop_back();
    }
    _X_cols.resize(_X_cols.size() - cols);
}

// An empty W returns without touching the earlier test columns, which is why each test clears them
// when it is done.
void Hend3_ST::SetTestMat(const dmat& W) {
    if (W.empty()) return;
    CheckColumns(W, "A test column is shorter than the trait! Hend3_ST::SetTestMat");
    const std::size_t n = static_cast<std::size_t>(_n);
    _TestMat.resize(W.size() * n);
    for (std::size_t j = 0; j < W.size(); ++j)
        std::copy(W[j].begin(), W[j].begin() + static_cast<std::ptrdiff_t>(n), _TestMat.begin() + static_cast<std::ptrdiff_t>(j * n));
    _TestSize = static_cast<int>(W.size());
}

// Does nothing here, so _Y and _n keep their values.
void Hend3_ST::init(const dmat&) {}

void Hend3_ST::CalcuYtY() { _YtY = Dot(_Y.data(), _Y.data(), _Y.size()); }

double Hend3_ST::CalcuE(dmat&, dmat&) { return 0.0; }

void Hend3_ST::InitPermu(const imat&) {}

void Hend3_ST::BuildX() {
    // The projector is built from _X, so it must go whenever _X changes; Residual makes a new one
    // on demand.
    _projector.reset();
    const std::size_t n = static_cast<std::size_t>(_n);
    _X.resize(_X_cols.size() * n);
    for (std::size_t j = 0; j < _X_cols.size(); ++j)
        std::copy(_X_cols[j], _X_cols[j] + n, _X.begin() + static_cast<std::ptrdiff_t>(j * n));
}

// Zeroes the block but keeps its size and the pointers in _X_cols, so BuildX can fill it again.
void Hend3_ST::ClearX() {
    std::fill(_X.begin(), _X.end(), 0.0);
    _projector.reset();
}

// Needs the trait loaded and no test columns set, since Reduction would otherwise count them as
// background.
void Hend3_ST::SetX() {
    BuildX();
    const std::size_t n = static_cast<std::size_t>(_n);
    const std::size_t p = _X_cols.size();
    _FactSize = static_cast<int>(p);
    _XtX.resize(p * p);
    _XtY.resize(p);
    for (std::size_t a = 0; a < p; ++a) {
        const double* xa = &_X[a * n];
        _XtY[a] = Dot(_Y.data(), xa, n);
        for (std::size_t b = a; b < p; ++b) _XtX[a * p + b] = _XtX[b * p + a] = Dot(xa, &_X[b * n], n);
    }
    // An empty design explains nothing; the reduction below writes only for p > 0.
    _R_X = 0.0;
    _rank_X = 0.0;
    Reduction(&_R_X, &_rank_X);
}

void Hend3_ST::Reduction(double* R, double* rank) { ReductionOf(_XtX, _XtY, {}, R, rank); }

// Solves the normal equations of background plus test columns: R becomes r'A^-r, the sum of
// squares the model explains, and rank the rank of A. With a drop list, XtX and XtY must already
// lack those rows. When there are no columns at all, R and rank stay as the caller set them.
void Hend3_ST::ReductionOf(const std::vector<double>& XtX, const std::vector<double>& XtY,
                           const std::vector<int>& drop, double* R, double* rank) {
    const std::size_t p = static_cast<std::size_t>(_FactSize);
    const std::size_t q = static_cast<std::size_t>(_TestSize);
    const std::size_t m = p + q;
    if (m == 0) return;
    const std::size_t n = static_cast<std::size_t>(_n);
    // Test columns are zero at the dropped rows, so their sums run over the kept ones.
    for (std::size_t k = 0; k < q; ++k)
        for (int i : drop) _TestMat[k * n + static_cast<std::size_t>(i)] = 0.0;
    SquareScratch(_A, m);
    _r.resize(m);
    for (std::size_t a = 0; a < p; ++a) {
        _r[a] = XtY[a];
        for (std::size_t b = 0; b < p; ++b) _A[a][b] = XtX[a * p + b];
    }
    // Test columns follow the background: with p = 2 and q = 1, row and column 2 of _A hold the
    // test column's products. Both triangles are written because the scratch matrix may hold an
    // earlier test's values.
    for (std::size_t k = 0; k < q; ++k) {
        const double* w = &_TestMat[k * n];
        _r[p + k] = Dot(_Y.data(), w, n);
        for (std::size_t a = 0; a < p; ++a) _A[a][p + k] = _A[p + k][a] = Dot(&_X[a * n], w, n);
        for (std::size_t l = 0; l <= k; ++l) _A[p + l][p + k] = _A[p + k][p + l] = Dot(&_TestMat[l * n], w, n);
    }
    *rank = mat_function::inverse_svdcmp(_A, kSvdTolerance);
    *R = MatFunc::At_B_A(_r, _A);
}

// The list must be strictly ascending and within 0 .. _n-1: {2, 5} passes, {5, 2} and {2, 2}
// throw. A repeated row would be subtracted twice from the sums.
void Hend3_ST::CheckDrop(const std::vector<int>& drop, const char* where) const {
    for (std::size_t k = 0; k < drop.size(); ++k)
        if (drop[k] < 0 || drop[k] >= _n || (k > 0 && drop[k] <= drop[k - 1])) throw kels::Error(where);
}

// Leaves F and P as the caller passed them.
void Hend3_ST::FTestPermu(const dmat&, std::vector<double>&, std::vector<double>&) {}

void Hend3_ST::FValPermu(const dmat&, std::vector<double>&) {}

double Hend3_ST::FTest(const dmat& W, double* F, bool want_p) {
    SetTestMat(W);
    // Without background and test columns the full model explains nothing.
    _SSA = 0.0;
    _DF_A = 0.0;
    Reduction(&_SSA, &_DF_A);
    // Without this, a following call with an empty W would test these columns again.
    _TestMat.clear();
    _TestSize = 0;
    return TestFrom(_R_X, _rank_X, _YtY, _n, F, want_p);
}

double Hend3_ST::FTest(const dmat& W, const std::vector<int>& drop, double* F, bool want_p) {
    if (drop.empty()) return FTest(W, F, want_p);
    CheckDrop(drop, "Illegal list of dropped observations! Hend3_ST::FTest");
    // The background's sums over the kept rows: those over all rows less the dropped.
    const std::size_t n = static_cast<std::size_t>(_n);
    const std::size_t p = static_cast<std::size_t>(_FactSize);
    // Copies, so the cached full-data sums remain valid for the next test. For y = (1, 2, 3),
    // dropping row 1 takes YtY from 14 to 10.
    std::vector<double> XtX = _XtX, XtY = _XtY;
    double YtY = _YtY;
    for (int row : drop) {
        const auto i = static_cast<std::size_t>(row);
        YtY -= _Y[i] * _Y[i];
        for (std::size_t a = 0; a < p; ++a) {
            const double xa = _X[a * n + i];
            XtY[a] -= xa * _Y[i];
            for (std::size_t b = 0; b < p; ++b) XtX[a * p + b] -= xa * _X[b * n + i];
        }
    }
    double R_X = 0.0, rank_X = 0.0;
    // The background must be reduced alone on the kept rows first, because its explained sum and
    // its rank can both change when rows leave.
    _TestMat.clear();
    _TestSize = 0;
    ReductionOf(XtX, XtY, {}, &R_X, &rank_X);
    SetTestMat(W);
    _SSA = 0.0;
    _DF_A = 0.0;
    // Zeroing the test columns at the dropped rows is enough for their products with _Y and _X, so
    // neither of those is altered.
    ReductionOf(XtX, XtY, drop, &_SSA, &_DF_A);
    _TestMat.clear();
    _TestSize = 0;
    return TestFrom(R_X, rank_X, YtY, _n - static_cast<int>(drop.size()), F, want_p);
}

// On entry _SSA and _DF_A hold the full model's reduction and rank; on return they hold the
// hypothesis values from FRule. The result is 0 when no P-value is wanted and 1 when the degrees
// of freedom allow no test.
double Hend3_ST::TestFrom(double R_X, double rank_X, double YtY, int n, double* F, bool want_p) {
    const FParts f = FRule(_SSA, _DF_A, R_X, rank_X, YtY, n);
    _SSE = f.ss_e;
    _SSA = f.ss_a;
    _DF_E = f.df2;
    _DF_A = f.df1;
    if (F) *F = f.F;
    if (!want_p) return 0.0;
    if (!f.df_ok) return 1.0;
    return StatFunc::fprob(f.df1, f.df2, f.F);
}

void Hend3_ST::FValBatch(int, const std::vector<dmat>&, dmat&,
                         std::vector<TestDF>*) {}

void Hend3_ST::FValBatchRange(int, int, const std::vector<dmat>&,
                              dmat&, std::vector<TestDF>*) {}

// Throws instead of returning quietly like FValBatch, so a caller cannot mistake untouched results
// for computed ones.
void Hend3_ST::FValBatchKept(int, int, const std::vector<dmat>&, const std::vector<ivec>&, dmat&,
                             std::vector<TestDF>*) {
    throw kels::Error("The F-test object has no permutation tests! Hend3_ST::FValBatchKept");
}

void Hend3_ST::RequireBackground(const Projector& background) {
    // Without background columns there is no X'X to invert.
    if (background.p() == 0) throw kels::Error("Can not inverse this matrix! mat_function::inverse_svdcmp");
}

// Builds the projector at the first call after _X changes and reuses it for later vectors.
void Hend3_ST::Residual(std::span<const double> v, std::span<double> out) {
    const std::size_t n = static_cast<std::size_t>(_n);
    if (v.size() < n || out.size() < n) throw kels::Error("The vector is shorter than the trait! Hend3_ST::Residual");
    if (!_projector) _projector.emplace(_X, n);
    RequireBackground(*_projector);
    _projector->Residual(v, out);
}

// Reads _X and _FactSize, so SetX must have run. Only _Y changes: _YtY and _XtY describe the old
// trait until they are formed again. With no column after the first, V is the identity and the
// trait is just centred: (1, 3) becomes (-1, 1).
void Hend3_ST::TransformY() {
    // y <- P y with P = V^-1 - V^-1 1 1'V^-1 / (1'V^-1 1) and V = I + sum z z' over the
    // design columns after the first; V^-1 by one Sherman-Morrison update per column.
    const std::size_t n = static_cast<std::size_t>(_n);
    const std::size_t p = static_cast<std::size_t>(_FactSize);
    std::vector<double> Vi(n * n, 0.0);
    for (std::size_t i = 0; i < n; ++i) Vi[i * n + i] = 1.0;
    std::vector<double> u(n);
    for (std::size_t k = 1; k < p; ++k) {
        const double* z = &_X[k * n];
        // u = V^-1 z must be complete before the update below starts overwriting Vi.
        for (std::size_t i = 0; i < n; ++i) u[i] = Dot(&Vi[i * n], z, n);
        // At least 1, because V^-1 is positive definite, so the division is always defined.
        const double denom = 1.0 + Dot(z, u.data(), n);
        for (std::size_t i = 0; i < n; ++i)
            for (std::size_t j = 0; j < n; ++j) Vi[i * n + j] -= u[i] * u[j] / denom;
    }
    // V^-1 is symmetric: V^-1 1 are its row sums.
    std::vector<double> v1(n), vy(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double* row = &Vi[i * n];
        v1[i] = std::accumulate(row, row + n, 0.0);
        vy[i] = Dot(row, _Y.data(), n);
    }
    const double one_v1 = std::accumulate(v1.begin(), v1.end(), 0.0);
    const double one_vy = std::accumulate(vy.begin(), vy.end(), 0.0);
    for (std::size_t i = 0; i < n; ++i) _Y[i] = vy[i] - v1[i] * one_vy / one_v1;
}

// Writes one line per observation, the trait value first and then its background values, read
// through the pushed pointers rather than from _X.
void Hend3_ST::PrintListing(std::ostream& os, const char* levels_head, const char* data_head) const {
    os << "_n = " << _n << '\n' << levels_head << '\n';
    for (int l : _level_num) os << l << ' ';
    os << '\n' << data_head << '\n';
    for (std::size_t i = 0; i < static_cast<std::size_t>(_n); ++i) {
        os << _Y[i] << ' ';
        for (const double* c : _X_cols) os << c[i] << ' ';
        os << '\n';
    }
}

std::ostream& Hend3_ST::Print(std::ostream& os) {
    PrintListing(os, "Factor level number: ", "Data lines: ");
    return os;
}
