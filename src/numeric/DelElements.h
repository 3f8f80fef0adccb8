#pragma once
// Removing observation rows (those with a missing genotype) from a response, a design
// block or a test block. A drop list is an ascending list of distinct row indices.

#include "numeric/MatFunc.h"

// out receives every column of M without the listed rows; M must have a column.
void DelElements(const dmat& M, const ivec& drop, dmat& out);
// out receives v without the listed rows.
void DelElementsVec(const dvec& v, const ivec& drop, dvec& out);
// The ascending union of two drop lists, each index once.
ivec UnionDrop(const ivec& a, const ivec& b);
// Adapts the first count permutation sequences of rows 0 .. n-1 to the loss of the rows
// in drop: each dropped row leaves every sequence and the others are renumbered
// 0 .. n-k-1, keeping their order.
void TrimPermutations(imat& sequences, std::size_t count, int n, const ivec& drop);
