#pragma once
// Map functions: a map distance in centimorgans to a recombination fraction.

namespace GenetFunc {

// Haldane: (1 - exp(-2d/100)) / 2; a negative distance throws.
double haldance(double d);
// Haldane-Waddington: 2h / (1 + 2h) with h Haldane's fraction; a negative distance throws.
double haldance_wadington(double d);
// Kosambi: tanh(2d/100) / 2; a negative distance gives a negative fraction.
double kosambi(double d);
// The fraction under a map function (the map file's: 0 Haldane, 1 Haldane-Waddington,
// 2 Kosambi).
double r(double d, int map_func);

}  // namespace GenetFunc
