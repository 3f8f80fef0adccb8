/*
 * Puts a number-writing facet into a stream's locale for as long as a guard object lives. Each
 * floating-point insertion then goes through do_put to Put, which lets a plain string stream do
 * the formatting, hands the text to WidenExponent and pads the result itself. Padding has to come
 * last because the inserted zeros change the text's length.
 */
#include "report/ExponentDigits.h"

#include <algorithm>
#include <sstream>

namespace report {

namespace {

// Formats floating-point numbers as the classic locale does, then widens the exponent
// and pads the result to the stream's width.
class WideExponentPut : public std::num_put<char> {
public:
    explicit WideExponentPut(int digits) : _digits(digits) {}

protected:
    iter_type do_put(iter_type out, std::ios_base& str, char_type fill, double v) const override {
        return Put(out, str, fill, v);
    }
    iter_type do_put(iter_type out, std::ios_base& str, char_type fill, long double v) const override {
        return Put(out, str, fill, v);
    }

private:
    template <class T>
    iter_type Put(iter_type out, std::ios_base& str, char_type fill, T v) const {
        // Formatting through str itself would come back to this facet without end, so a separate
        // stream with the classic locale does it. It gets the flags and precision but no width, so
        // its text arrives unpadded.
        std::ostringstream plain;
        plain.imbue(std::locale::classic());
        plain.flags(str.flags());
        plain.precision(str.precision());
        plain << v;
        std::string text = WidenExponent(plain.str(), _digits);
        // width(0) reads the width and clears it in one call, so it applies to this number only; a
        // negative width counts as 0.
        const auto width = static_cast<std::size_t>(std::max<std::streamsize>(str.width(0), 0));
        if (text.size() < width) {
            const std::size_t pad = width - text.size();
            const auto adjust = str.flags() & std::ios_base::adjustfield;
            if (adjust == std::ios_base::left) {
                text.append(pad, fill);
            } else if (adjust == std::ios_base::internal) {
                // Internal adjustment puts the fill between sign and digits: "-1.5e-005" in width
                // 12 with fill '*' becomes "-***1.5e-005".
                const std::size_t at = !text.empty() && (text[0] == '-' || text[0] == '+') ? 1 : 0;
                text.insert(at, pad, fill);
            } else {
                text.insert(0, pad, fill);
            }
        }
        return std::copy(text.begin(), text.end(), out);
    }

    int _digits;
};

}  // namespace

std::string WidenExponent(std::string text, int digits) {
    const std::size_t e = text.find_first_of("eE");
    // Covers text without an exponent, such as "inf", and text that ends right at the 'e', where
    // start would lie past the end.
    if (e == std::string::npos || e + 2 > text.size()) return text;
    const std::size_t start = e + 2;  // after the sign
    std::size_t end = start;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
    const std::size_t have = end - start;
    // For "2.5e-05" and 3 digits, start is 5, end is 7 and have is 2, so one zero goes in at 5 and
    // gives "2.5e-005". Longer exponents are never cut.
    if (have < static_cast<std::size_t>(std::max(digits, 0)))
        text.insert(start, static_cast<std::size_t>(digits) - have, '0');
    return text;
}

// The new locale owns the facet and deletes it with the last locale that holds it. imbue returns
// the locale it replaces, which _saved keeps.
ExponentDigits::ExponentDigits(std::ostream& os, int digits)
    : _os(os), _saved(os.imbue(std::locale(os.getloc(), new WideExponentPut(digits)))) {}

// The stream must still exist here, and guards nested on one stream must end in reverse order, or
// a wider locale would be put back.
ExponentDigits::~ExponentDigits() { _os.imbue(_saved); }

}  // namespace report
