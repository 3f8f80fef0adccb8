#pragma once
// Design columns packed for the GPU (U_epi_bit): 4-bit codes, two observations a byte,
// observation 2i in the high half of byte i and 2i + 1 in the low half. A value x is
// stored as 4x + 4, so the codes 0 .. 15 stand for -1, -0.75, ..., 2.75; an odd count
// pads the low half of its last byte with 4, which reads as 0. Only multiples of 0.25
// in [-1, 2.75] can be packed: any other value is refused, never rounded.

#include <cstddef>

#include "gpu/Launch.h"

namespace gpu {

// Bytes of one packed column of n observations.
KELS_HD inline std::size_t PackedBytes(std::size_t n) { return (n + 1) / 2; }

// The value a 4-bit code stands for.
KELS_HD inline float UnpackCode(unsigned code) { return static_cast<float>(static_cast<int>(code) - 4) * 0.25f; }

// The code of x; throws "Genotype code <x> cannot be packed for the GPU!" when x is not
// a multiple of 0.25 in [-1, 2.75] (x is taken in single precision, as the device sees it).
unsigned char PackCode(double x);

// True when every one of the n values can be packed.
bool Packable(const double* values, std::size_t n);

// Packs n values into PackedBytes(n) bytes at out.
void PackColumn(const double* values, std::size_t n, unsigned char* out);

}  // namespace gpu
