// Pair peaks, support ranges, the merging of pair loci, pairs among the QTL and the
// final selection.
#include <gtest/gtest.h>

#include "interval/MCIM_I/PairTestData.h"
