/*
 * Turns the trait values that Pheno_mat fills in for a group into one TraitDesign per trait, then
 * into a joint F test. Of builds the designs, Lines condenses them into a single one, and NewFTest
 * combines that one with the matrix from either TestValues. The static TestValues gets its matrix
 * from the data directly, without building any background.
 */
#include "scan/GroupDesign.h"

#include "base/Error.h"
#include "data/data.h"
#include "ftest/Hend3_Permu_MV.h"
#include "ftest/Hend3_ST_MV.h"
#include "io/InputPlace.h"

namespace scan {

GroupDesign GroupDesign::Of(const data& d, int g, const std::vector<std::string>& names,
                            const DesignOptions& options) {
    GroupDesign out;
    out.names = names;
    dmat values;
    d.Pheno_mat(g, values);
    // Looking at the first trait is enough, because all traits of the group share the same lines.
    if (values.empty() || values.front().empty())
        throw kels::Error("The trait group \"" + shown_text(d.Trait_name(g)) +
                          "\" has no observation line on which all its traits have a value in data file \"" +
                          d.Pop_file() + "\"!");
    for (dvec& v : values) out.traits.push_back(TraitDesign::Of(d, g, std::move(v), options));
    return out;
}

TraitDesign GroupDesign::Lines() const {
    TraitDesign lines = traits.at(0);
    // The first unmapped trait decides the reason; even trait 0's own reason is replaced by one
    // carrying its name.
    for (std::size_t k = 0; k < traits.size(); ++k)
        if (!traits[k].Mapped()) {
            lines.not_mapped = "trait \"" + shown_text(k < names.size() ? names[k] : "") + "\": " + traits[k].not_mapped;
            break;
        }
    return lines;
}

dmat GroupDesign::TestValues() const {
    dmat Y;
    for (const TraitDesign& t : traits) Y.push_back(t.TestValues());
    return Y;
}

dmat GroupDesign::TestValues(const data& d, int g) {
    dmat values, Y;
    d.Pheno_mat(g, values);
    // One design serves all traits: only Y changes between passes, so this relies on TestValues
    // reading nothing else.
    TraitDesign t;
    for (dvec& v : values) {
        t.Y = std::move(v);
        Y.push_back(t.TestValues());
    }
    return Y;
}

std::unique_ptr<Hend3_ST> GroupDesign::NewFTest(const TraitDesign& lines, const dmat& test_values, int permutations) {
    std::unique_ptr<Hend3_ST> f;
    if (permutations > 0)
        f = std::make_unique<Hend3_Permu_MV>(permutations);
    else
        f = std::make_unique<Hend3_ST_MV>();
    f->init(test_values);
    f->CalcuYtY();
    for (const dmat* b : lines.Background()) f->PushBackX(*b);
    return f;
}

}  // namespace scan
