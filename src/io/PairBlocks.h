#pragma once
// Sixteen one-character tokens at a time, each followed by a blank, comma, tab or
// semicolon: the bulk of a marker body, taken with vector compares when the symbols a
// genotype may be are few (x86-64's baseline SSE2; elsewhere never taken).

#include <array>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

class PairBlocks {
public:
    // symbols: the bytes a one-character token may be to be taken (at most eight).
    explicit PairBlocks(const std::array<bool, 256>& symbols) {
#if defined(__SSE2__)
        int n = 0;
        for (int c = 0; c < 256; ++c)
            if (symbols[c]) {
                if (n == 8) return;
                _known[n++] = _mm_set1_epi8(static_cast<char>(c));
            }
        if (n == 0) return;
        for (int k = n; k < 8; ++k) _known[k] = _known[0];
        _eight = n > 4;
        _enabled = true;
#else
        (void)symbols;
#endif
    }
    bool enabled() const { return _enabled; }
    // The 32 bytes at p as 16 pairs of a known symbol and a delimiter that ends no line:
    // their symbols go to out and true is returned; otherwise nothing is written.
    bool take(const unsigned char* p, char* out) const {
#if defined(__SSE2__)
        constexpr unsigned kOdd = 0xAAAAAAAAu, kEven = 0x55555555u;
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
        const auto both = [&](auto&& f) {
            return static_cast<unsigned>(_mm_movemask_epi8(f(a))) | static_cast<unsigned>(_mm_movemask_epi8(f(b))) << 16;
        };
        const auto eq = [](__m128i v, char c) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(c)); };
        // Blanks, most often; else any of the four.
        if ((both([&](__m128i v) { return eq(v, ' '); }) & kOdd) != kOdd &&
            (both([&](__m128i v) {
                 return _mm_or_si128(_mm_or_si128(eq(v, ' '), eq(v, ',')), _mm_or_si128(eq(v, '\t'), eq(v, ';')));
             }) & kOdd) != kOdd)
            return false;
        const unsigned known = both([this](__m128i v) {
            __m128i k = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, _known[0]), _mm_cmpeq_epi8(v, _known[1])),
                                     _mm_or_si128(_mm_cmpeq_epi8(v, _known[2]), _mm_cmpeq_epi8(v, _known[3])));
            if (_eight)
                k = _mm_or_si128(k, _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, _known[4]), _mm_cmpeq_epi8(v, _known[5])),
                                                 _mm_or_si128(_mm_cmpeq_epi8(v, _known[6]), _mm_cmpeq_epi8(v, _known[7]))));
            return k;
        });
        if ((known & kEven) != kEven) return false;
        const __m128i low = _mm_set1_epi16(0x00FF);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(_mm_and_si128(a, low), _mm_and_si128(b, low)));
        return true;
#else
        (void)p;
        (void)out;
        return false;
#endif
    }

private:
    bool _enabled = false;
#if defined(__SSE2__)
    bool _eight = false;  // more than four symbols: all eight compared
    __m128i _known[8];    // the known symbols, the first repeated in the free places
#endif
};
