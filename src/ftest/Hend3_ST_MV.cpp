/*
 * Tests several traits jointly: the ratio of two determinants, error after the full model over
 * error after the background, becomes one F by Rao's approximation. The traits lie end to end in
 * one array, and their cross products with each other and with the background are kept between
 * tests, so a test forms only the products that involve its own columns. The calls must run in the
 * order init, CalcuYtY, SetX, then any number of FTest.
 */
#include "ftest/Hend3_ST_MV.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "base/Error.h"
#include "numeric/StatFunc.h"
#include "numeric/function.h"
#include "numeric/mat_function.h"
#include "numeric/nr_function.h"

namespace {

constexpr double kSvdTolerance = 1e-8;
constexpr double kHuge = 1e28;
// An error sum of squares at or below this share of the trait's own sum of squares is
// what rounding leaves of an exact fit: Y'Y - R cancels to about this many digits.
constexpr double kExactFitShare = 1e-12;

double Dot(const double* a, const double* b, std::size_t n) {
    double s = 0.0;
    for (std::size_t i = 0; i < n; ++i) s += a[i] * b[i];
    return s;
}

}  // namespace

Hend3_ST_MV::~Hend3_ST_MV() = default;

void Hend3_ST_MV::init(const dmat& Y) {
    if (Y.empty() || Y.front().empty()) throw kels::Error("Y is a empty vector! Hend3_ST::init");
    const std::size_t n = Y.front().size();
    for (const dvec& y : Y)
        if (y.size() != n) throw kels::Error("The traits of a group differ in length! Hend3_ST_MV::init");
    // Trait k occupies _Y[k * n] to _Y[k * n + n - 1]; the other methods rely on this layout and
    // on the equal lengths checked above.
    _trait_num = static_cast<int>(Y.size());
    _n = static_cast<int>(n);
    _Y.clear();
    _Y.reserve(Y.size() * n);
    for (const dvec& y : Y) _Y.insert(_Y.end(), y.begin(), y.end());
}

void Hend3_ST_MV::RequireGroup(const char* where) const {
    // Compares sizes only, so CalcuYtY has to follow each init, even when the number of traits
    // stays the same.
    if (_trait_num <= 0 || _YtY_mat.size() != static_cast<std::size_t>(_trait_num)) throw kels::Error(where);
}

void Hend3_ST_MV::CalcuYtY() {
    const std::size_t t = static_cast<std::size_t>(_trait_num);
    const std::size_t n = static_cast<std::size_t>(_n);
    _YtY_mat.assign(t, dvec(t, 0.0));
    for (std::size_t k = 0; k < t; ++k)
        for (std::size_t l = k; l < t; ++l)
            _YtY_mat[k][l] = _YtY_mat[l][k] = Dot(&_Y[k * n], &_Y[l * n], n);
    // The diagonal is kept apart as the scale against which FittedExactly judges what is left of
    // each trait.
    _trait_ss.resize(t);
    for (std::size_t k = 0; k < t; ++k) _trait_ss[k] = _YtY_mat[k][k];
}

void Hend3_ST_MV::SetX() {
    RequireGroup("CalcuYtY must run before SetX! Hend3_ST_MV::SetX");
    BuildX();
    const std::size_t n = static_cast<std::size_t>(_n);
    const std::size_t t = static_cast<std::size_t>(_trait_num);
    const std::size_t p = _X_cols.size();
    _FactSize = static_cast<int>(p);
    _XtX.assign(p, dvec(p, 0.0));
    _YtX.assign(t, dvec(p, 0.0));
    for (std::size_t a = 0; a < p; ++a) {
        const double* xa = &_X[a * n];
        for (std::size_t k = 0; k < t; ++k) _YtX[k][a] = Dot(&_Y[k * n], xa, n);
        for (std::size_t b = a; b < p; ++b) _XtX[a][b] = _XtX[b][a] = Dot(xa, &_X[b * n], n);
    }
    // ReductionMV leaves the rank untouched when there are no columns, so it is zeroed first. Test
    // columns still set here would be counted in the background.
    _rank_X = 0.0;
    ReductionMV(_R_X_mat, &_rank_X);
}

// Computes R = A B^- A', a t x t matrix, from the kept background products bordered by those of W.
// Linearly dependent columns are allowed: they lower the rank instead of failing.
void Hend3_ST_MV::ReductionMV(dmat& R, double* rank) {
    const std::size_t t = static_cast<std::size_t>(_trait_num);
    const std::size_t n = static_cast<std::size_t>(_n);
    const std::size_t p = static_cast<std::size_t>(_FactSize);
    const std::size_t q = static_cast<std::size_t>(_TestSize);
    const std::size_t m = p + q;
    R.assign(t, dvec(t, 0.0));
    if (m == 0) return;
    // B = [X W]'[X W]; A = Y'[X W], one row of m values per trait.
    dmat B(m, dvec(m, 0.0));
    dmat A(t, dvec(m, 0.0));
    for (std::size_t a = 0; a < p; ++a) {
        for (std::size_t b = 0; b < p; ++b) B[a][b] = _XtX[a][b];
        for (std::size_t k = 0; k < t; ++k) A[k][a] = _YtX[k][a];
    }
    for (std::size_t c = 0; c < q; ++c) {
        const double* w = &_TestMat[c * n];
        for (std::size_t k = 0; k < t; ++k) A[k][p + c] = Dot(&_Y[k * n], w, n);
        for (std::size_t a = 0; a < p; ++a) B[a][p + c] = B[p + c][a] = Dot(&_X[a * n], w, n);
        // Each pair of test columns is formed once and mirrored; W's block starts at row and
        // column p.
        for (std::size_t l = 0; l <= c; ++l) B[p + l][p + c] = B[p + c][p + l] = Dot(&_TestMat[l * n], w, n);
    }
    *rank = mat_function::inverse_svdcmp(B, kSvdTolerance);
    MatFunc::At_B_A(A, B, R);
}

double Hend3_ST_MV::CalcuE(dmat& R, dmat& E) {
    RequireGroup("CalcuYtY must run before CalcuE! Hend3_ST_MV::CalcuE");
    double rank = 0.0;
    ReductionMV(R, &rank);
    function::mat_minus_mat(_YtY_mat, R, E);
    return rank;
}

// Takes nu = n - rank of the full model and q_h = rank gained by W. For t = 2, nu = 20, q_h = 2: s
// = sqrt(12 / 3) = 2, w = 19.5, df1 = 4, df2 = 39 - 1 = 38.
Hend3_ST_MV::RaoDf Hend3_ST_MV::RaoDegrees(int t, double nu, double q_h) {
    RaoDf d;
    const double tt = static_cast<double>(t);
    // Rao's factor is 1 for one trait or one hypothesis degree of freedom, and would not
    // be a number for none: that test is refused below through df1 = 0.
    if (t > 1 && q_h > 1.0) d.s = std::sqrt((tt * tt * q_h * q_h - 4.0) / (tt * tt + q_h * q_h - 5.0));
    const double w = nu + q_h - (tt + q_h + 1.0) / 2.0;
    d.df1 = tt * q_h;
    d.df2 = d.s * w - (tt * q_h - 2.0) / 2.0;
    // df2 is often fractional: t = 3, nu = 20, q_h = 3 gives about 43.96, cut to 43. RaoF uses the
    // fractional value, the P-value and the stored degrees the cut one.
    d.df1_int = std::trunc(d.df1);
    d.df2_int = std::trunc(d.df2);
    d.ok = d.df1_int >= DBL_EPSILON && d.df1_int <= kHuge && d.df2_int >= DBL_EPSILON && d.df2_int <= kHuge;
    return d;
}

// With s = 2, df1 = 4, df2 = 38, a lambda of 0.25 gives L = 0.5 and F = 1 * 38 / 4 = 9.5.
double Hend3_ST_MV::RaoF(double lambda, const RaoDf& df) {
    const double L = std::pow(lambda, 1.0 / df.s);
    const double F = (1.0 - L) / L * df.df2 / df.df1;
    // Lambda above 1 by rounding gives a negative F; lambda 0 an infinite one.
    if (!std::isfinite(F) || F < DBL_EPSILON || F > kHuge) return 0.0;
    return F;
}

// Overwrites M with its LU factors. Row exchanges change only the sign of the determinant, so d
// can be ignored.
double Hend3_ST_MV::AbsDet(dmat& M, ivec& indx) {
    double d = 1.0;
    ludcmp(M, indx, d);
    double det = 1.0;
    for (std::size_t i = 0; i < M.size(); ++i) det *= M[i][i];
    return std::fabs(det);
}

// One exactly fitted trait is enough for true. E must still be intact, so this has to run before
// AbsDet.
bool Hend3_ST_MV::FittedExactly(const dmat& E) const {
    for (std::size_t i = 0; i < E.size(); ++i) {
        double big = 0.0;
        for (double x : E[i]) big = std::max(big, std::fabs(x));
        if (big < DBL_EPSILON) return true;
        if (i < _trait_ss.size() && E[i][i] <= kExactFitShare * _trait_ss[i]) return true;
    }
    return false;
}

double Hend3_ST_MV::FTest(const dmat& W, double* F, bool want_p) {
    RequireGroup("CalcuYtY must run before FTest! Hend3_ST_MV::FTest");
    SetTestMat(W);
    dmat R;
    _DF_A = 0.0;
    ReductionMV(R, &_DF_A);
    // Dropped at once so that a later SetX or CalcuE does not take these columns into its model.
    _TestMat.clear();
    _TestSize = 0;

    dmat E, EH;
    function::mat_minus_mat(_YtY_mat, R, E);
    function::mat_minus_mat(_YtY_mat, _R_X_mat, EH);
    // _DF_A holds the full model's rank up to here. If W adds no rank, q_h = 0 makes df1 = 0, and
    // the test ends with F = 0 and P = 1.
    const RaoDf df = RaoDegrees(_trait_num, std::fabs(_n - _DF_A), std::fabs(_DF_A - _rank_X));
    _DF_A = df.df1_int;
    _DF_E = df.df2_int;
    _lambda = 1.0;
    double f = 0.0;
    if (df.ok && !FittedExactly(E)) {
        ivec indx;
        const double det_eh = AbsDet(EH, indx);
        // A zero determinant leaves lambda at 1 and F at 0 instead of dividing by it.
        if (det_eh > 0.0) {
            _lambda = AbsDet(E, indx) / det_eh;
            f = RaoF(_lambda, df);
        }
    }
    if (F) *F = f;
    if (!want_p) return 0.0;
    return df.ok ? StatFunc::fprob(df.df1_int, df.df2_int, f) : 1.0;
}

void Hend3_ST_MV::Residual(std::span<const double> v, std::span<double> out) {
    const std::size_t n = static_cast<std::size_t>(_n);
    const std::size_t t = static_cast<std::size_t>(_trait_num);
    // One vector of n values (a test column to project off the background) or t of them.
    const std::size_t vectors = v.size() >= t * n && out.size() >= t * n ? t : 1;
    if (v.size() < n || out.size() < n)
        throw kels::Error("The vectors are shorter than the trait group! Hend3_ST_MV::Residual");
    _FactSize = static_cast<int>(_X_cols.size());
    // Each vector is projected separately on the shared background. With t = 3 and n = 100, spans
    // of 300 values give three passes, while 299 in either span gives one, leaving out untouched
    // beyond its first 100.
    for (std::size_t k = 0; k < vectors; ++k) Hend3_ST::Residual(v.subspan(k * n, n), out.subspan(k * n, n));
}
