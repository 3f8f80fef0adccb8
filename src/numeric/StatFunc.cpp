#include "numeric/StatFunc.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "base/Error.h"

namespace StatFunc {

double lngamma(double x) {
    static const double cof[6] = {76.18009172947146,     -86.50532032941678,
                                  24.01409824083091,     -1.231739572450155,
                                  0.1208650973866179e-2, -0.5395239384953e-5};
    double y = x;
    double tmp = x + 5.5;
    tmp -= (x + 0.5) * std::log(tmp);
    double ser = 1.000000000190015;
    for (double c : cof) ser += c / ++y;
    return -tmp + std::log(2.5066282746310005 * ser / x);
}

double betacf(double a, double b, double x) {
    const int max_iterations = 300;
    const double eps = 1e-8;
    const double floor = 1.0020841800044864e-292;  // 2^-970
    auto floored = [floor](double v) { return std::fabs(v) < floor ? floor : v; };
    const double qab = a + b, qap = a + 1.0, qam = a - 1.0;
    double c = 1.0;
    double d = 1.0 / floored(1.0 - qab * x / qap);
    double h = d;
    for (int m = 1; m <= max_iterations; ++m) {
        const int m2 = 2 * m;
        double aa = m * (b - m) * x / ((qam + m2) * (a + m2));
        d = 1.0 / floored(1.0 + aa * d);
        c = floored(1.0 + aa / c);
        h *= d * c;
        aa = -(a + m) * (qab + m) * x / ((a + m2) * (qap + m2));
        d = 1.0 / floored(1.0 + aa * d);
        c = floored(1.0 + aa / c);
        const double del = d * c;
        h *= del;
        if (std::fabs(del - 1.0) <= eps) break;
    }
    return h;
}

double fprob(double df1, double df2, double F) {
    if (df1 <= 0.0 || df2 <= 0.0) return 1.0;
    return betai(df2 / 2.0, df1 / 2.0, df2 / (df2 + df1 * F));
}

double tprob(double df, double t) {
    if (df <= 0.0) return 1.0;
    return betai(df / 2.0, 0.5, df / (df + t * t));
}

double finv(double df1, double df2, double p) {
    if (df1 <= 0.0 || df2 <= 0.0) return 0.0;
    // No finite F has an upper tail of 0; the search would climb for ever.
    if (p <= 0.0) return std::numeric_limits<double>::infinity();
    const double p100 = fprob(df1, df2, 100.0);
    if (std::fabs(p100 - p) < 1e-8) return 100.0;
    double F = 0.0, direction = -1.0, step = 100.0;
    if (p100 > p) {
        F = 200.0;
        direction = 1.0;
    }
    // The step is halved only when the direction turns, so the search climbs by whole
    // steps until it passes the answer and then closes in on it. An answer far above
    // (a tiny P with a denominator df near 1 puts it at 1e100 and beyond) would take
    // billions of such steps: after kPlainClimb of them the step doubles at each climb.
    // The search ends when the step is below 1e-8 or below what F can still resolve.
    constexpr int kPlainClimb = 1000;
    int climbs = 0;
    bool turned = false;
    do {
        const double next = fprob(df1, df2, F) > p ? 1.0 : -1.0;
        if (std::fabs(next - direction) > 1e-8) {
            step /= 2.0;
            turned = true;
        } else if (!turned && ++climbs > kPlainClimb) {
            step *= 2.0;
        }
        F += next * step;
        if (!std::isfinite(F)) return std::numeric_limits<double>::infinity();
        direction = next;
    } while (step >= 1e-8 && step >= 4.0 * std::numeric_limits<double>::epsilon() * F);
    return F;
}

namespace {

// ran1: the minimal standard generator behind a Bays-Durham shuffle table. The table,
// the last output and the cached normal deviate are shared by all seeds.
constexpr int kIA = 16807, kIM = 2147483647;
constexpr int kNTAB = 32, kNDIV = 1 + (kIM - 1) / kNTAB;
constexpr double kAM = 1.0 / kIM;
constexpr double kRNMX = 0.9999999999999997;

using Shuffle = UniformState;
static_assert(sizeof(Shuffle::table) == kNTAB * sizeof(int));

Shuffle g_shuffle;
bool g_have_gauss = false;
double g_gauss = 0.0;

// seed = kIA * seed mod kIM for a seed in 1 .. kIM-1 (the only seeds the generator
// holds), from one 64-bit product: 2^31 = 1 mod kIM, so the product's high bits add to
// its low 31 bits. The same numbers as Schrage's method with less latency per draw.
void generator_step(int& seed) {
    const std::uint64_t x = static_cast<std::uint64_t>(seed) * kIA;
    std::uint64_t r = (x & kIM) + (x >> 31);
    if (r >= static_cast<std::uint64_t>(kIM)) r -= kIM;
    seed = static_cast<int>(r);
}

// One draw on a given state: the process-wide one, or a copy that ran_uniform_fill holds
// in locals (not stored and reloaded around every draw) while it draws a run.
[[gnu::always_inline]] inline double uniform_on(Shuffle& g, int& seed) {
    if (seed <= 0 || g.last == 0) {
        const std::int64_t negated = -static_cast<std::int64_t>(seed);
        seed = negated < 1 ? 1 : static_cast<int>(std::min<std::int64_t>(negated, kIM - 1));
        for (int j = kNTAB + 7; j >= 0; --j) {
            generator_step(seed);
            if (j < kNTAB) g.table[j] = seed;
        }
        g.last = g.table[0];
    }
    generator_step(seed);
    // The table holds seeds (1 .. kIM-1): an unsigned division, a shift.
    const unsigned j = static_cast<unsigned>(g.last) / kNDIV;
    g.last = g.table[j];
    g.table[j] = seed;
    const double u = kAM * g.last;
    return u > kRNMX ? kRNMX : u;
}

}  // namespace

double ran_uniform(int& seed) { return uniform_on(g_shuffle, seed); }

namespace {

// count draws on the state, each handed to put(i, u).
template <class Put>
void draw_each(Shuffle& state, int& seed, std::size_t count, Put&& put) {
    Shuffle g = state;
    int s = seed;
    for (std::size_t i = 0; i < count; ++i) put(i, uniform_on(g, s));
    state = g;
    seed = s;
}

template <class T>
void places(Shuffle& state, int& seed, std::size_t b, T* out, std::size_t count) {
    // u * b is below b, far below 2^63: the signed conversion gives std::size_t(u * b)
    // in fewer instructions than the unsigned one.
    const double scale = static_cast<double>(b);
    draw_each(state, seed, count,
              [&](std::size_t i, double u) { out[i] = static_cast<T>(static_cast<std::int64_t>(u * scale)); });
}

}  // namespace

void ran_uniform_fill(int& seed, double* out, std::size_t count) {
    draw_each(g_shuffle, seed, count, [&](std::size_t i, double u) { out[i] = u; });
}

UniformState uniform_state() { return g_shuffle; }
void set_uniform_state(const UniformState& state) { g_shuffle = state; }

void ran_uniform_places(UniformState& state, int& seed, std::size_t b, std::uint16_t* out, std::size_t count) {
    places(state, seed, b, out, count);
}
void ran_uniform_places(UniformState& state, int& seed, std::size_t b, std::int32_t* out, std::size_t count) {
    places(state, seed, b, out, count);
}

namespace {

// One pair of normal deviates by the polar method on the given state: the deviate given
// first, and its partner, which waits in the cache.
struct GaussPair {
    double first, second;
};

[[gnu::always_inline]] inline GaussPair polar_pair(Shuffle& g, int& seed) {
    double x1 = 0.0, x2 = 0.0, r = 0.0;
    do {
        x1 = 2.0 * uniform_on(g, seed) - 1.0;
        x2 = 2.0 * uniform_on(g, seed) - 1.0;
        r = x1 * x1 + x2 * x2;
    } while (r >= 1.0 || r == 0.0);
    const double f = std::sqrt(-2.0 * std::log(r) / r);
    return {x2 * f, x1 * f};
}

}  // namespace

double ran_gauss(int& seed) {
    if (seed < 0) g_have_gauss = false;
    if (g_have_gauss) {
        g_have_gauss = false;
        return g_gauss;
    }
    const GaussPair pair = polar_pair(g_shuffle, seed);
    g_gauss = pair.second;
    g_have_gauss = true;
    return pair.first;
}

void ran_gauss_fill(int& seed, double* out, std::size_t count) {
    if (count == 0) return;
    if (seed < 0) g_have_gauss = false;
    std::size_t i = 0;
    if (g_have_gauss) {
        g_have_gauss = false;
        out[i++] = g_gauss;
    }
    // The generator's state in locals while the run is drawn, as in draw_each.
    Shuffle g = g_shuffle;
    int s = seed;
    while (i < count) {
        const GaussPair pair = polar_pair(g, s);
        out[i++] = pair.first;
        if (i < count) {
            out[i++] = pair.second;
        } else {
            g_gauss = pair.second;
            g_have_gauss = true;
        }
    }
    g_shuffle = g;
    seed = s;
}

double ran_gamma(int& seed, double a) {
    const double c1 = a - 1.0;
    const double c2 = (a - 1.0 / (6.0 * a)) / c1;
    const double m = 2.0 / c1;
    for (;;) {
        if (seed > 0) seed = -seed;
        const double u1 = ran_uniform(seed);
        if (seed > 0) seed = -seed;
        const double u2 = ran_uniform(seed);
        const double W = c2 * u1 / u2;
        if (m * (u2 - 1.0) + W + 1.0 / W < 2.0) return c1 * W;
        if (m * std::log(u2) - std::log(W) + W < 1.0) return c1 * W;
    }
}

double chidev(int& seed, double df) {
    if (df <= 2.0) throw kels::Error("Invalid degree of freedom! StatFunc::chidev");
    return 2.0 * ran_gamma(seed, df / 2.0);
}

void spline(const dvec& x, const dvec& y, double yp1, double ypn, dvec& y2) {
    const std::size_t n = x.size();
    y2.assign(n, 0.0);
    if (n < 2 || y.size() < n) return;
    dvec u(n - 1, 0.0);
    if (yp1 > 0.99e30) {
        y2[0] = u[0] = 0.0;
    } else {
        y2[0] = -0.5;
        u[0] = (3.0 / (x[1] - x[0])) * ((y[1] - y[0]) / (x[1] - x[0]) - yp1);
    }
    for (std::size_t i = 1; i + 1 < n; ++i) {
        const double sig = (x[i] - x[i - 1]) / (x[i + 1] - x[i - 1]);
        const double p = sig * y2[i - 1] + 2.0;
        y2[i] = (sig - 1.0) / p;
        u[i] = (y[i + 1] - y[i]) / (x[i + 1] - x[i]) - (y[i] - y[i - 1]) / (x[i] - x[i - 1]);
        u[i] = (6.0 * u[i] / (x[i + 1] - x[i - 1]) - sig * u[i - 1]) / p;
    }
    double qn = 0.0, un = 0.0;
    if (ypn <= 0.99e30) {
        qn = 0.5;
        un = (3.0 / (x[n - 1] - x[n - 2])) * (ypn - (y[n - 1] - y[n - 2]) / (x[n - 1] - x[n - 2]));
    }
    y2[n - 1] = (un - qn * u[n - 2]) / (qn * y2[n - 2] + 1.0);
    for (std::size_t k = n - 1; k-- > 0;) y2[k] = y2[k] * y2[k + 1] + u[k];
}

namespace {

// Cubic-spline value at x from the knots xa, ya and second derivatives y2a (splint).
double splint(const dvec& xa, const dvec& ya, const dvec& y2a, double x) {
    std::size_t lo = 0, hi = xa.size() - 1;
    while (hi - lo > 1) {
        const std::size_t k = (hi + lo) / 2;
        if (xa[k] > x) hi = k;
        else lo = k;
    }
    const double h = xa[hi] - xa[lo];
    if (h == 0.0) throw kels::Error("Bad xa input to routine splint");
    const double A = (xa[hi] - x) / h, B = (x - xa[lo]) / h;
    return A * ya[lo] + B * ya[hi] + ((A * A * A - A) * y2a[lo] + (B * B * B - B) * y2a[hi]) * (h * h) / 6.0;
}

}  // namespace

double pi0(const dvec& P, const dvec& lambda) {
    const std::size_t n = P.size();
    if (n == 0 || lambda.size() < 2) return 1.0;
    dvec estimate(lambda.size());
    for (std::size_t k = 0; k < lambda.size(); ++k) {
        const auto at_least = std::count_if(P.begin(), P.end(), [&](double p) { return p >= lambda[k]; });
        estimate[k] = static_cast<double>(at_least) / ((1.0 - lambda[k]) * static_cast<double>(n));
    }
    dvec y2(lambda.size());
    spline(lambda, estimate, 0.0, 0.0, y2);
    return std::min(1.0, splint(lambda, estimate, y2, lambda.back()));
}

namespace {

// pi0 of P-values sorted ascending over the grid 0, 0.05, .., 0.9.
double fdr_pi0(const dvec& P) {
    dvec grid;
    for (double l = 0.0; l < 0.9001; l += 0.05) grid.push_back(l);
    return pi0(P, grid);
}

}  // namespace

double fdr_cutoff(dvec& P, double alpha, double& fdr) {
    if (P.empty()) return alpha;
    std::stable_sort(P.begin(), P.end());
    const std::size_t n = P.size();
    const double dn = static_cast<double>(n);
    const double p0 = fdr_pi0(P);

    // The q-values q[i] = min over j >= i of n p0 P[j] / (j + 1) rise with i, so the
    // first i with q[i] < alpha < q[i + 1] is the only one; the walk from the end finds
    // it with q[i + 1] at hand and nothing stored.
    double g = 1.0;
    bool crossed = false;
    const double q_last = p0 * P[n - 1];
    double q_next = q_last, q_first = q_last;
    for (std::size_t i = n - 1; i-- > 0;) {
        const double q = std::min(q_next, dn * p0 * P[i] / static_cast<double>(i + 1));
        if (q < alpha && alpha < q_next) {
            g = (P[i] + P[i + 1]) / 2.0;
            crossed = true;
        }
        q_next = q_first = q;
    }
    if (!crossed) {
        if (q_first > alpha) g = P[0];
        if (alpha > q_last) g = P[n - 1];
        if (g > alpha) g = alpha;
    }

    const auto below = std::count_if(P.begin(), P.end(), [g](double p) { return p < g; });
    fdr = below == 0 ? 0.0 : std::min(1.0, g * dn * p0 / static_cast<double>(below));
    return g;
}

double fdr_cutoff(dvec& P, dvec& q, double alpha, double& fdr) {
    if (P.empty()) return alpha;
    const double g = fdr_cutoff(P, alpha, fdr);
    const std::size_t n = P.size();
    const double dn = static_cast<double>(n);
    const double p0 = fdr_pi0(P);
    q.resize(n);
    q[n - 1] = p0 * P[n - 1];
    for (std::size_t i = n - 1; i-- > 0;) {
        q[i] = dn * p0 * P[i] / static_cast<double>(i + 1);
        if (q[i + 1] < q[i]) q[i] = q[i + 1];
    }
    return g;
}

}  // namespace StatFunc

double betai(double a, double b, double x) {
    if (x < 0.0 || x > 1.0) throw kels::Error("Bad x in routine betai!");
    const double bt = (x == 0.0 || x == 1.0)
                          ? 0.0
                          : std::exp(StatFunc::lngamma(a + b) - StatFunc::lngamma(a) - StatFunc::lngamma(b) +
                                     a * std::log(x) + b * std::log(1.0 - x));
    if (x < (a + 1.0) / (a + b + 2.0)) return bt * StatFunc::betacf(a, b, x) / a;
    return 1.0 - bt * StatFunc::betacf(b, a, 1.0 - x) / b;
}
