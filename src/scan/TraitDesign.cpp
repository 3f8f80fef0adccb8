/*
 * Turns a trait's observations into the values and background columns its tests are fitted on, or
 * into a reason not to test it. Of fills the blocks first and judges the trait last, because the
 * least number of observations depends on the rank of the finished blocks. AllOf repeats this per
 * trait, and RequireMapped then stops a data set that leaves nothing to map. The F-test builders
 * hand out the blocks by reference, so a design must neither move nor change while such a test is
 * in use.
 */
#include "scan/TraitDesign.h"

#include <algorithm>
#include <cmath>
#include <iostream>

#include "data/data.h"
#include "ftest/Hend3_Permu.h"
#include "ftest/Hend3_ST.h"
#include "mixed/mixed_model.h"
#include "base/Error.h"
#include "io/InputPlace.h"
#include "numeric/DelElements.h"
#include "numeric/Projector.h"
#include "numeric/Spread.h"
#include "base/BuildFamily.h"

namespace scan {

TraitDesign TraitDesign::Of(const data& d, int t, const DesignOptions& options) {
    // A trait-group data set answers per group but gives values per trait: its groups'
    // designs are GroupDesign's.
    if (d.Is_multi_trait()) throw kels::Error("A trait group has no single trait design! TraitDesign::Of");
    dvec y;
    d.Pheno_vec(t, y);
    return Of(d, t, std::move(y), options);
}

TraitDesign TraitDesign::Of(const data& d, int t, dvec values, const DesignOptions& options) {
    TraitDesign out;
    out.Y = std::move(values);
    out.missing = d.Miss_obs(t);
    // Returns before any block is built, so no rank is ever asked of a design with zero rows.
    if (out.Y.empty()) {
        out.not_mapped = "no observation: not mapped";
        return out;
    }
    MatFunc::coeff_X(d.Pop_labels(t), out.X_fixed);
    if (kFamily.cofactors && options.cofactors && d.Cof_num() > 0) {
        const dmat cof = d.Cof_vals(t);
        for (int j = 0; j < d.Cof_num() && j < static_cast<int>(cof.size()); ++j) {
            // A cofactor column longer than Y loses its tail: 12 entries over 10 values keep the
            // first 10.
            const auto n = std::min(cof[j].size(), out.Y.size());
            out.X_cov.emplace_back(cof[j].begin(), cof[j].begin() + static_cast<std::ptrdiff_t>(n));
        }
    }
    if (options.rep_blocks && d.Rep_num() > 1) MatFunc::coeff_X(d.Rep_labels(t), out.X_rep);
    if (d.Env_num() > 1) out.env = TraitEnvironments::Of(d, t);
    // Needs every block in place. The count is judged before the spread, so a trait with a single
    // value is reported as too few observations, not as lacking variation.
    const int least = out.MinObservations(options.locus_columns, options.jackknife);
    if (out.n() < least)
        out.not_mapped = "too few observations (" + std::to_string(out.n()) + "; its tests need at least " +
                         std::to_string(least) + "): not mapped";
    else if (!out.Varies())
        out.not_mapped = "no variation: not mapped";
    return out;
}

std::vector<TraitDesign> TraitDesign::AllOf(const data& d, const DesignOptions& options) {
    std::vector<TraitDesign> designs;
    for (int t = 0; t < d.Trait_num(); ++t) {
        // Unmapped traits stay in the list too, so that a design's index remains its trait number.
        designs.push_back(Of(d, t, options));
        if (!designs.back().Mapped())
            std::cout << "Trait \"" << shown_text(d.Trait_name(t)) << "\": " << designs.back().not_mapped << "\n\n"
                      << std::flush;
    }
    return designs;
}

void TraitDesign::RequireMapped(const std::vector<TraitDesign>& designs) {
    // An empty list of designs is refused as well, since none_of holds for it.
    if (std::none_of(designs.begin(), designs.end(), [](const TraitDesign& d) { return d.Mapped(); }))
        throw kels::Error("No trait of the data set can be mapped: each is named above with the reason!");
}

// Uses the rank, not the number of columns, so collinear blocks count once. One population in
// three environments has rank 3; one locus column then needs 3 + 1 * 3 + 2 = 8 observations, and
// the jackknife raises that to 4 * 3 + 1 = 13.
int TraitDesign::MinObservations(int locus_columns, bool jackknife) const {
    std::vector<double> X;
    for (const dmat* b : Background())
        for (const dvec& c : *b) X.insert(X.end(), c.begin(), c.end());
    const double background = Projector(std::move(X), Y.size()).rank();
    const int by_environment = std::max(env.Count(), 1);
    const int test = static_cast<int>(std::lround(background)) + locus_columns * by_environment + 2;
    return jackknife ? std::max(test, 4 * JackknifeGroup() + 1) : test;
}

std::vector<const dmat*> TraitDesign::Background() const {
    std::vector<const dmat*> blocks;
    // The pointers lead into this design. NewMixedModel and Without list the blocks themselves, so
    // a new block must be added there too.
    for (const dmat* b : {&X_fixed, &X_cov, &X_rep, &env.columns})
        if (!b->empty()) blocks.push_back(b);
    return blocks;
}

TraitDesign TraitDesign::Without(const ivec& drop) const {
    TraitDesign out = *this;
    if (drop.empty()) return out;
    DelElementsVec(Y, drop, out.Y);
    for (dmat* b : {&out.X_fixed, &out.X_cov, &out.X_rep, &out.env.columns})
        if (!b->empty()) DelElements(*b, drop, *b);
    return out;
}

// Walks the lines with one cursor in missing and one in values, which works only while missing
// ascends. With missing {1}, values {5, 7} and 4 lines the result is {5, 0, 7, 0}.
dvec TraitDesign::OnEveryLine(const dvec& values, int lines) const {
    dvec all(static_cast<std::size_t>(std::max(lines, 0)), 0.0);
    std::size_t m = 0, k = 0;
    for (std::size_t i = 0; i < all.size() && k < values.size(); ++i) {
        if (m < missing.size() && missing[m] == static_cast<int>(i)) {
            ++m;
            continue;
        }
        all[i] = values[k++];
    }
    return all;
}

void TraitDesign::TermColumns(const std::vector<std::span<const double>>& codes, bool by_environment,
                              dmat& out) const {
    // The codes must not be views of out's own columns, which end here.
    out.clear();
    dmat by_env;
    for (const std::span<const double> code : codes) {
        if (!by_environment) {
            out.emplace_back(code.begin(), code.end());
            continue;
        }
        MatFunc::coeff_interaction(code, X_env(), by_env);
        for (dvec& c : by_env) out.push_back(std::move(c));
    }
}

ivec TraitDesign::SelectAmong(std::vector<dmat> candidates, const ivec& drop, double level, int method,
                              const std::vector<dmat>& background, std::size_t tests) const {
    if (candidates.empty()) return {};
    // The F test reads the kept design's blocks and the kept background in place: both
    // outlive it.
    const TraitDesign kept = Without(drop);
    // Sized once and filled before the first push, so the groups' addresses stay valid for the
    // test.
    std::vector<dmat> extra(background.size());
    for (std::size_t k = 0; k < extra.size(); ++k) DelElements(background[k], drop, extra[k]);
    const auto f = kept.NewFTest(0);
    for (const dmat& b : extra) f->PushBackX(b);
    for (dmat& c : candidates) DelElements(c, drop, c);
    const double k = static_cast<double>(tests > 0 ? tests : candidates.size());
    // Ten tests at level 0.05 give 1 - 0.95^(1/10), about 0.0051 each. The early return above
    // keeps an empty list from reaching 1/k.
    const double alpha = 1.0 - std::pow(1.0 - level, 1.0 / k);
    return f->ModelSlct(candidates, alpha, alpha, method);
}

bool TraitDesign::Varies() const { return SpreadOf(Y).varies; }

dvec TraitDesign::TestValues() const {
    const Spread s = SpreadOf(Y);
    dvec z(Y.size(), 0.0);
    // Leaves before the division by a standard deviation that is zero or mere rounding.
    if (!s.varies) return z;
    const double sd = s.sd();
    for (std::size_t i = 0; i < Y.size(); ++i) z[i] = (Y[i] - s.mean) / sd;
    return z;
}

void TraitDesign::SetUpFTest(Hend3_ST& f) const {
    f.init(TestValues());
    f.CalcuYtY();
    for (const dmat* b : Background()) f.PushBackX(*b);
}

std::unique_ptr<Hend3_ST> TraitDesign::NewFTest(int permutations) const {
    std::unique_ptr<Hend3_ST> f;
    if (permutations > 0)
        f = std::make_unique<Hend3_Permu>(permutations);
    else
        f = std::make_unique<Hend3_ST>();
    SetUpFTest(*f);
    return f;
}

std::unique_ptr<mixed_model> TraitDesign::NewMixedModel(std::unique_ptr<mixed_model> into) const {
    auto model = into ? std::move(into) : std::make_unique<mixed_model>();
    // Takes Y itself rather than TestValues, so the estimates stay in the trait's units.
    model->import(Y);
    model->push_back_X(X_fixed);
    for (const dmat* b : {&X_cov, &X_rep, &env.columns})
        if (!b->empty()) model->push_back_U(*b);
    model->_var_method = 5;
    model->_fixed_method = 1;
    model->_rand_method = 1;
    return model;
}

}  // namespace scan
