#pragma once
// The cofactor selectors of the trait-group engines: selectors of the single-trait
// family whose every F test is the joint test of a trait group (Wilks' lambda as Rao's
// F, permutations moving whole observations). The data set's traits are its groups, and
// the designs the engine hands over are the groups' lines and background; the selector
// takes each group's values from the data set. The forms differ from mk_slct_MV only in
// the interval columns of the selector they join.

#include <memory>
#include <vector>

#include "select/mk_slct.h"
#include "select/mk_slct_D.h"
#include "select/mk_slct_DE.h"
#include "select/mk_slct_E.h"

class mk_slct_MV : public virtual mk_slct {
public:
    explicit mk_slct_MV(const data& pData) : mk_slct(pData) {}
    ~mk_slct_MV() override;

    // The designs are required: a group's design is not the data set's trait's.
    void init(int permutations, const RunSettings& settings, std::vector<scan::TraitDesign> designs = {}) override;
    // The group's joint F-test object.
    std::unique_ptr<Hend3_ST> make_test(int group, int permutations) const override;
    // The group's "_plot_interval" block for one of its traits: the run above the
    // critical value around each listed interval (the QTL another trait of the group
    // keeps and this one does not) cut down to it; an interval that is not usable changes
    // nothing.
    void write_plot_MV(int group, ivec intervals, std::ostream& os, int decimals) const override;

private:
    std::vector<dmat> _values;  // per group, per trait: its test values
};

class mk_slct_MV_D : public mk_slct_MV, public mk_slct_D {
public:
    explicit mk_slct_MV_D(const data& pData) : mk_slct(pData), mk_slct_MV(pData), mk_slct_D(pData) {}
};

class mk_slct_MV_E : public mk_slct_MV, public mk_slct_E {
public:
    explicit mk_slct_MV_E(const data& pData) : mk_slct(pData), mk_slct_MV(pData), mk_slct_E(pData) {}
};

class mk_slct_MV_DE : public mk_slct_MV, public mk_slct_DE {
public:
    explicit mk_slct_MV_DE(const data& pData) : mk_slct(pData), mk_slct_MV(pData), mk_slct_DE(pData) {}
};
