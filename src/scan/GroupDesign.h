#pragma once
// A trait group's design: the observation lines on which every trait of the group has a
// value, the background blocks over them (the same for every trait of the group), each
// trait's values there, and the joint F tests of the group.

#include <memory>
#include <string>
#include <vector>

#include "numeric/MatFunc.h"
#include "scan/TraitDesign.h"

class data;
class Hend3_ST;

namespace scan {

struct GroupDesign {
    // Per trait of the group its design over the group's lines; every trait's blocks and
    // missing lines are the group's.
    std::vector<TraitDesign> traits;

    // The design of group g of a trait-group data set (trait names: the data set's names
    // of the group's traits). A group without a line on which all its traits have a value
    // is refused, named with its traits.
    static GroupDesign Of(const data& d, int g, const std::vector<std::string>& names, const DesignOptions& options);

    // The group's lines and background, with its first trait's values: what the scans
    // and the selector read of a group beside its joint tests. A group is not mapped when
    // one of its traits is not, with that trait's name and reason.
    TraitDesign Lines() const;
    // A new joint F-test object of the group (a permutation object when permutations >
    // 0): every trait's test values (centred and scaled to unit variance, which leaves
    // Wilks' lambda as it is) and the background blocks of lines pushed; neither SetX nor
    // InitPermu has run. It reads the blocks of lines in place.
    static std::unique_ptr<Hend3_ST> NewFTest(const TraitDesign& lines, const dmat& test_values, int permutations);
    // Per trait of group g its test values over the group's lines.
    static dmat TestValues(const data& d, int g);
    dmat TestValues() const;

    std::vector<std::string> names;
};

}  // namespace scan
