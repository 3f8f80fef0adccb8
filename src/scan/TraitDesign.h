#pragma once
// A trait's design, the same for every engine and selector: its values, the
// background blocks every test of the trait is made against, and its observation
// lines without a value; with the builders of the trait's F-test object and of its
// mixed model.
//
// The background blocks, in the order every builder pushes them: the population's
// fixed effects; the data file's cofactor columns (when the engine fits them and the
// file has any; the CPU-only build reads none); the replication blocks (when the data
// file asks for them and there are two or more replications); the trait's own
// environments (two or more environments in the data set: one indicator column per
// environment with an observation of the trait). A block the guard leaves out is empty.

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "data/TraitEnvironments.h"
#include "numeric/MatFunc.h"

class data;
class Hend3_ST;
class mixed_model;

namespace scan {

struct DesignOptions {
    bool rep_blocks = false;  // the data file's replications are block factors
    bool cofactors = false;   // the engine fits the data file's cofactor columns
    // What the trait's observations must leave room for (MinObservations): the columns of
    // the engine's widest test of one locus in one environment (they are crossed with the
    // trait's environments), and whether the effects are tested by the jackknife.
    int locus_columns = 1;
    bool jackknife = false;
};

struct TraitDesign {
    dvec Y;                       // one value per observation with a value of the trait
    ivec missing;                 // observation lines without a value (ascending)
    dmat X_fixed;                 // indicator columns of the population labels
    dmat X_cov;                   // the data file's cofactor columns
    dmat X_rep;                   // indicator columns of the replications
    TraitEnvironments env;        // the trait's environments; env.columns is their block
    // Why the trait is not mapped, or empty when it is: "no observation: not mapped"
    // (every value missing; the design has no blocks then), "too few observations (3;
    // its tests need at least 4): not mapped" (below MinObservations), "no variation:
    // not mapped". No engine scans or estimates such a trait (its scan tables keep
    // empty or zero entries and no critical value, so it gets no QTL); the report gives
    // the reason in place of its blocks.
    std::string not_mapped;

    // The design of trait t of d.
    static TraitDesign Of(const data& d, int t, const DesignOptions& options);
    // The same with the values given, one per observation line of trait t with a value
    // (the lines of a trait group for each of its traits).
    static TraitDesign Of(const data& d, int t, dvec values, const DesignOptions& options);
    // The designs of every trait of d; each trait that is not mapped is named once on
    // the console with its reason.
    static std::vector<TraitDesign> AllOf(const data& d, const DesignOptions& options);
    // Refuses a data set none of whose traits can be mapped (its traits named already).
    static void RequireMapped(const std::vector<TraitDesign>& designs);

    int n() const { return static_cast<int>(Y.size()); }
    bool Mapped() const { return not_mapped.empty(); }
    // The fewest observations the trait's tests can run on, with locus_columns columns
    // of one locus in each of its environments: an F test of a locus keeps two residual
    // degrees of freedom after the rank of the background and the locus's columns (with
    // one, the residual is a single contrast of two observations, which among many loci
    // some locus's split makes nearly 0: a huge F from nothing), so at least 4 with a
    // mean and one column; and with the jackknife the effect test needs five groups of
    // JackknifeGroup observations (it refuses four or fewer): at least 5, 4 e + 1 in e
    // environments.
    int MinObservations(int locus_columns, bool jackknife) const;
    const dmat& X_env() const { return env.columns; }
    // The non-empty background blocks in push order.
    std::vector<const dmat*> Background() const;
    // The design without the observations in drop (ascending, as the F tests and the
    // mixed model count them: 0 .. n-1); missing keeps the trait's lines.
    TraitDesign Without(const ivec& drop) const;
    // Observations per deleted group of the jackknife: one per environment of the
    // trait (1 without environments).
    int JackknifeGroup() const { return env.Count() > 1 ? env.Count() : 1; }
    // Values of the trait's observations laid on its observation lines (lines lines):
    // the k-th value on the k-th line with a value, 0 on the lines without one.
    dvec OnEveryLine(const dvec& values, int lines) const;

    // The test columns of a locus from its terms' code columns (one per term, n codes
    // each, in the engine's term order): the codes themselves, or with by_environment
    // each term's codes times every environment column (term-major), in place of them.
    void TermColumns(const std::vector<std::span<const double>>& codes, bool by_environment, dmat& out) const;

    // Selection among candidate column groups (columns over the trait's observations),
    // on the design without the observations in drop (ascending; they leave the
    // candidates and the extra background groups too) with the extra groups pushed
    // after the design's blocks, each candidate entering and leaving at the level
    // 1 - (1 - level)^(1/k) for k tests (the candidates, unless tests says how many the
    // level is shared by); method 0 forward, 1 backward, 2 stepwise (the CPU-only build
    // always selects stepwise). The indices of the chosen candidates.
    ivec SelectAmong(std::vector<dmat> candidates, const ivec& drop, double level, int method = 2,
                     const std::vector<dmat>& background = {}, std::size_t tests = 0) const;

    // A new F-test object of the trait (a permutation object when permutations > 0)
    // with its values and the background blocks pushed; neither SetX nor InitPermu
    // has run. The object reads the blocks in place: the design must outlive it.
    std::unique_ptr<Hend3_ST> NewFTest(int permutations) const;
    // Gives a new F-test object the trait's test values and pushes the background blocks.
    void SetUpFTest(Hend3_ST& f) const;
    // The values the F tests read: Y centred and scaled to unit variance (every F is the
    // same, the background holding the constant, and no tolerance of the tests meets the
    // trait's units or its distance from zero); all 0 for a trait without variation, so
    // that no test turns rounding into signal.
    dvec TestValues() const;
    // Whether the trait's values vary: their centred sum of squares is more than a few
    // rounding units of their sum of squares.
    bool Varies() const;
    // A new mixed model of the trait: its values, the fixed block as fixed effects,
    // the other background blocks as random factors in push order; variance
    // components by MINQUE(1) with one more step (5), fixed effects by generalized
    // least squares (1), random effects by linear unbiased prediction (1). The model
    // holds copies of the columns. A model given (of a derived kind, set up by its
    // maker) is filled and returned instead of a new plain one.
    std::unique_ptr<mixed_model> NewMixedModel(std::unique_ptr<mixed_model> into = nullptr) const;
};

}  // namespace scan
