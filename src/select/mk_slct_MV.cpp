/*
 * Swaps the F test of the selection for a group's joint test and leaves the selection steps to the
 * base. init has to come first, because make_test reads the values it gathers.
 */
#include "select/mk_slct_MV.h"

#include "base/Error.h"
#include "ftest/Hend3_ST.h"
#include "scan/GroupDesign.h"
#include "scan/Peaks.h"

#include <algorithm>

mk_slct_MV::~mk_slct_MV() = default;

void mk_slct_MV::init(int permutations, const RunSettings& settings, std::vector<scan::TraitDesign> designs) {
    if (designs.empty()) throw kels::Error("A trait-group selector needs the groups' designs! mk_slct_MV::init");
    mk_slct::init(permutations, settings, std::move(designs));
    _values.clear();
    for (int g = 0; g < _trait_num; ++g) _values.push_back(scan::GroupDesign::TestValues(*_data, g));
}

std::unique_ptr<Hend3_ST> mk_slct_MV::make_test(int group, int permutations) const {
    // Bounded by the values gathered in init, so a call before init throws.
    if (group < 0 || group >= static_cast<int>(_values.size()))
        throw kels::Error("Trait index out of range! mk_slct::make_test");
    return scan::GroupDesign::NewFTest(_design[group], _values[group], permutations);
}

void mk_slct_MV::write_plot_MV(int group, ivec intervals, std::ostream& os, int decimals) const {
    CheckTrait(group, "mk_slct_MV::write_plot_MV");
    ivec positions;
    for (int id : intervals) {
        // The search needs _intv ascending. With _intv 1, 2, 4 the id 4 gives position 2, and the
        // id 3 is dropped.
        const auto at = std::lower_bound(_intv.begin(), _intv.end(), id);
        if (at != _intv.end() && *at == id) positions.push_back(static_cast<int>(at - _intv.begin()));
    }
    WritePlot(group, scan::FlattenPeaks(_F_1D[group], _F_crit_1D[group], _intv_blocks, positions), os, decimals);
}
