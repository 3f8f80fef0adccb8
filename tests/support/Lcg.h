#pragma once
// A fixed-seed linear congruential generator for synthetic test and benchmark data,
// so the data are the same on every machine.

#include <cstddef>
#include <cstdint>

#include "numeric/MatFunc.h"

namespace support {

class Lcg {
public:
    explicit Lcg(std::uint64_t seed) : _s(seed) {}
    double Uniform() {  // in [0, 1)
        _s = _s * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<double>(_s >> 11) * (1.0 / 9007199254740992.0);
    }
    double Between(double lo, double hi) { return lo + (hi - lo) * Uniform(); }  // in [lo, hi)
    // Rough standard normal deviate: sum of twelve uniforms minus six.
    double Normal() {
        double s = -6.0;
        for (int i = 0; i < 12; ++i) s += Uniform();
        return s;
    }
    // A marker-like column of -1, 0 and 1.
    dvec Codes(std::size_t n) {
        dvec c(n);
        for (auto& v : c) v = static_cast<double>(static_cast<int>(Uniform() * 3.0) - 1);
        return c;
    }
    // A column of -1 and 1, each with probability one half.
    dvec Signs(std::size_t n) {
        dvec c(n);
        for (auto& v : c) v = Uniform() < 0.5 ? -1.0 : 1.0;
        return c;
    }
    dvec Normals(std::size_t n) {
        dvec c(n);
        for (auto& v : c) v = Normal();
        return c;
    }

private:
    std::uint64_t _s;
};

}  // namespace support
