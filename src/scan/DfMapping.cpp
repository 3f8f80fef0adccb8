/*
 * Converts F values between pairs of degrees of freedom by matching their upper-tail log P, and
 * keeps permutation maxima per pair until a reference is known. OnReferenceDF has no closed
 * inverse to use, so it searches for the F at which LogFUpperTail gives the wanted log P. DfMaxima
 * collects through Offer and Merge, and Mapped then reduces all pairs to one maximum per
 * permutation, converted or as it is.
 */
#include "scan/DfMapping.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "numeric/StatFunc.h"

namespace scan {

double LogFUpperTail(double F, double df1, double df2) {
    // The negated tests also catch NaN; the result 0 means P = 1, no evidence at all.
    if (!(F > 0.0) || !(df1 > 0.0) || !(df2 > 0.0)) return 0.0;
    if (std::isinf(F)) return -std::numeric_limits<double>::infinity();
    // P = I_x(df2/2, df1/2) at x = df2 / (df2 + df1 F), with log x and log(1 - x) taken
    // apart so that neither rounds away for a huge or a tiny F.
    const double a = df2 / 2.0, b = df1 / 2.0;
    const double s = std::log(df2 + df1 * F);
    const double log_x = std::log(df2) - s, log_1mx = std::log(df1 * F) - s;
    const double x = std::exp(log_x);
    const double front = std::lgamma(a + b) - std::lgamma(a) - std::lgamma(b) + a * log_x + b * log_1mx;
    // The continued fraction converges quickly on this side of the bound. On the other side the
    // complement is computed with a and b swapped, and log1p keeps the digits of 1 minus a small
    // number. front is the same for both forms.
    if (x < (a + 1.0) / (a + b + 2.0)) return front + std::log(StatFunc::betacf(a, b, x) / a);
    return std::log1p(-std::exp(front + std::log(StatFunc::betacf(b, a, std::exp(log_1mx)) / b)));
}

double OnReferenceDF(double F, double df1, double df2, double ref1, double ref2) {
    if ((df1 == ref1 && df2 == ref2) || !(df1 > 0.0) || !(df2 > 0.0) || !(ref1 > 0.0) || !(ref2 > 0.0)) return F;
    if (!(F > 0.0) || std::isinf(F)) return F;
    const double target = LogFUpperTail(F, df1, df2);
    // log P at the reference falls as log F rises: bracket the target, then halve.
    auto at = [&](double log_F) { return LogFUpperTail(std::exp(log_F), ref1, ref2); };
    // The search runs on log F with doubling steps: from log F = 0, lo goes to -1, -3, -7 until
    // its log P is no longer below the target.
    double lo = std::log(F), hi = lo;
    for (double step = 1.0; at(lo) < target; step *= 2.0) {
        lo -= step;
        if (lo < -745.0) return 0.0;  // below the smallest double: P rounds to 1
    }
    for (double step = 1.0; at(hi) > target; step *= 2.0) {
        hi += step;
        // Beyond about 709 exp overflows a double, so the answer is infinity.
        if (hi > 709.0) return std::numeric_limits<double>::infinity();
    }
    // at(lo) >= target >= at(hi) holds throughout. The cap of 100 ends the loop where rounding
    // stops the interval from shrinking.
    for (int i = 0; i < 100 && hi - lo > 1e-15 * std::max(1.0, std::fabs(lo)); ++i) {
        const double mid = 0.5 * (lo + hi);
        (at(mid) < target ? hi : lo) = mid;
    }
    return std::exp(0.5 * (lo + hi));
}

// N must be the same in every call, because a pair's list is sized only when it is first offered.
// Nothing locks the map, so threads need an object each.
void DfMaxima::Offer(const DF& df, const dvec& values, int N) {
    dvec& m = _by_df[df];
    if (m.empty()) m.assign(static_cast<std::size_t>(N), 0.0);
    // The running maximum is the first argument of std::max, so a NaN F leaves it unchanged.
    for (int r = 0; r < N && static_cast<std::size_t>(r) + 1 < values.size(); ++r)
        m[static_cast<std::size_t>(r)] = std::max(m[static_cast<std::size_t>(r)], values[static_cast<std::size_t>(r) + 1]);
}

void DfMaxima::Merge(const DfMaxima& other) {
    for (const auto& [df, m] : other._by_df) {
        dvec& mine = _by_df[df];
        if (mine.empty()) mine.assign(m.size(), 0.0);
        for (std::size_t r = 0; r < m.size() && r < mine.size(); ++r) mine[r] = std::max(mine[r], m[r]);
    }
}

dvec DfMaxima::OnReference(const DF& ref, int N) const { return Mapped(N, &ref); }

dvec DfMaxima::Largest(int N) const { return Mapped(N, nullptr); }

// A null ref means no conversion. Permutations beyond a stored list keep what the other pairs
// gave, or 0.
dvec DfMaxima::Mapped(int N, const DF* ref) const {
    dvec out(static_cast<std::size_t>(std::max(N, 0)), 0.0);
    for (const auto& [df, m] : _by_df)
        for (std::size_t r = 0; r < out.size() && r < m.size(); ++r)
            out[r] = std::max(out[r], ref ? OnReferenceDF(m[r], df[0], df[1], (*ref)[0], (*ref)[1]) : m[r]);
    return out;
}

}  // namespace scan
