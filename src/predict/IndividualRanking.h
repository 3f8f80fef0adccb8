#pragma once
// Ranking of individuals by their predicted genotypic value and the ranked tables of
// the "_individual_genotype_value" block, shared by the engines that value individuals.

#include <string>
#include <vector>

#include "numeric/MatFunc.h"

// Sorts one trait's lines by value. values holds the value of each line of lists[0],
// in that order (consumed); names the individual name of every observation line.
// Afterwards lists[0] holds one line per individual among each group of equal values
// (values within the machine epsilon of the group's top), by ascending value, ties in
// input order; lists[1] the same lines arranged so that, read from its end, values
// descend and ties keep input order. count is lowered by every line removed.
void SortIndividuals(dvec values, imat& lists, int& count, const std::vector<std::string>& names);

// One ranked block of one trait: the general values ("G") or one environment's
// ("G+GE<k>").
struct RankingTable {
    std::string value_head;                // "G" or "G+GE<k>"
    std::vector<std::string> column_heads; // the shown QTL, pair and triplet columns
    dvec P1, P2;                           // parental rows: total, then the shown columns
    const std::vector<std::string>* names = nullptr;  // per observation line
    const dvec* total = nullptr;                      // per observation line
    std::vector<const dvec*> columns;                 // per shown column, per line
    const imat* order = nullptr;           // the two lists of SortIndividuals
    int count = 0;                         // lines in (*order)[0]
    bool whole = true;                     // every line, else the highest and lowest rows
    int rows = 0;                          // rows of each fractional table
    int percent = 0;                       // the fraction in whole percent
    bool blank_after_lower_parent = false;
    bool name_tab = true;                  // name then a tab, else the name in a 12 cell
};

// Writes the table(s) of one block: the whole list headed "\nEntry" with P1 and P2,
// or "\n_for_<percent>%_highest_value" (higher parent, highest rows first) and
// "\n_for_<percent>%_lowest_value" (lower parent, lowest rows first). The stream's
// notation and adjustment are the caller's.
void OutRankingTables(std::ostream& os, const RankingTable& t);
