#pragma once
// Exponents of at least a given number of digits on a whole report stream. The
// marker-interval reports write every number in exponent form with three exponent
// digits ("2.500e-005", "1.2e+002"), whatever the platform prints by itself; the
// stream's notation, precision, width and adjustment work as usual.

#include <locale>
#include <ostream>
#include <string>

namespace report {

// text with the exponent after its 'e' (or 'E') and sign widened with leading zeros to
// at least digits digits; text without an exponent is returned as it is.
std::string WidenExponent(std::string text, int digits);

// While it lives, the stream writes floating-point numbers with exponents of at least
// digits digits; its former locale comes back when it ends.
class ExponentDigits {
public:
    ExponentDigits(std::ostream& os, int digits);
    ~ExponentDigits();
    ExponentDigits(const ExponentDigits&) = delete;
    ExponentDigits& operator=(const ExponentDigits&) = delete;

private:
    std::ostream& _os;
    std::locale _saved;
};

}  // namespace report
