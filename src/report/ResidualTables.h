#pragma once
// The report's "_residuals_in_computation" section, written after the last trait by
// every engine: per trait the residuals of every observation line of the data file
// (missing ones print "."), first from the whole genetic model, then conditioned on
// each QTL, pair and triplet alone.

#include <functional>
#include <ostream>
#include <vector>

#include "numeric/MatFunc.h"

class data;

namespace report {

// What the tables of one trait subtract from its values. A null list prints its
// heading without a table.
struct TraitResiduals {
    const dvec* y = nullptr;  // the trait's values, one per observation with a value
    const dvec* total = nullptr;
    std::vector<const dvec*> qtl, pair, triplet;
};

struct ResidualLayout {
    bool env = false;      // a "#Env" column (more than one environment)
    bool rep = false;      // a "#Rep" column (more than one replication)
    // Predicted lists hold one value per observation line of the data file; otherwise
    // one per observation with a value of the trait.
    bool by_line = false;
};

// The table of trait t: header "#Env", "#Rep", "#PN" padded to 10 and the trait's name
// to 12, then a row per observation line with its labels and either "." (no value of
// the trait) or its value minus its predicted value.
void ResidualTable(std::ostream& os, const data& d, int t, const ResidualLayout& layout, const dvec& y,
                   const dvec& predicted);

// The section at precision 4 in the stream's current notation and adjustment.
void ResidualSection(std::ostream& os, const data& d, int traits, const ResidualLayout& layout,
                     const std::function<TraitResiduals(int)>& of);

}  // namespace report
