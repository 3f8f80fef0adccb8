#pragma once
// The mask of selected SNPs: bit i set means SNP i is written. Bits beyond the
// last SNP stay 0.

#include <boost/dynamic_bitset.hpp>

#include <cstdint>

namespace Gwas {

using SnpMask = boost::dynamic_bitset<std::uint32_t>;

} // namespace Gwas
