#pragma once
// A 15-bit linear congruential generator: x = x * 214013 + 2531011 (mod 2^32), output
// (x >> 16) & 0x7FFF, integers 0 to 32767. It has the contract of the C runtime's
// srand/rand that imputation was defined with, but the same sequence on every
// platform, so imputed genotypes never depend on the C library.

#include <cstdint>

class Rand15 {
public:
    static constexpr int kMax = 32767;
    explicit Rand15(std::uint32_t seed) : _x(seed) {}
    int next() {
        _x = _x * 214013u + 2531011u;
        return static_cast<int>((_x >> 16) & 0x7FFFu);
    }

private:
    std::uint32_t _x;
};
