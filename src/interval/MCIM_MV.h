#pragma once
// The trait-group engine: marker-interval mapping of groups of traits that the data
// file names together ("_TraitNumber 3 1+2 3": traits 1 and 2 jointly, trait 3 alone).
//
// The search (cofactor selection, the interval scan, critical values, peaks, selection,
// support ranges, merging) runs once per group, every F test being the group's joint
// test (Wilks' lambda as Rao's F; permutations move whole observations). The group's
// QTL are then every trait's: after the search each trait of a group becomes a trait of
// the engine core of its own (numbered across the groups), on its group's lines, with
// its group's QTL, profile and critical value, and the core's estimation, predictions
// and report blocks run for it as for a single trait; only the trait models differ
// (variance components by MINQUE(1)). Groups of two or more traits add their
// phenotypic, genetic and genotype-by-environment correlations.
//
// The dominance and environment forms join this frame with the single-trait engine of
// their terms (MCIM_MV_D with MCIM_D, MCIM_MV_E with MCIM_E, MCIM_MV_DE with MCIM_DE).

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "interval/MCIM.h"
#include "interval/MCIM_D.h"
#include "interval/MCIM_DE.h"
#include "interval/MCIM_E.h"
#include "scan/GroupDesign.h"

class data_MV;

class MCIM_MV : public virtual MCIM {
public:
    MCIM_MV(const data& pData, const RunSettings& settings, std::unique_ptr<mk_slct> slct);
    ~MCIM_MV() override;

    // The group's joint F-test object (of trait t's group once the traits are split).
    std::unique_ptr<Hend3_ST> NewFTest(int t, int permutations) const override;
    // Trait t's model by MINQUE(1).
    std::unique_ptr<mixed_model> NewMixedModel(int t) const override;
    // The search of every group, then every trait of a group takes its group's results.
    void Search() override;
    // The core's estimation per trait, then the groups' correlations.
    void EstimateEffects(int precision) override;

    // The correlation blocks of group g ("" for a group of one trait).
    const std::string& CorrelationText(int g) const { return _corr_txt.at(static_cast<std::size_t>(g)); }
    // One "_correlation_coefficient:" block of a group's traits: the strict upper triangle
    // of r (pairs (0,1), (0,2), ..., (t-2,t-1)) under the names of traits 1 .. t-1. A
    // value whose magnitude exceeds 1 is written as its sign, one that is not a number
    // (variances without a positive product) as "---".
    static std::string CorrelationBlock(const std::vector<std::string>& names, const dvec& r, int decimals,
                                        const std::string& title, const std::string& head);
    // Correlations from a component list of t variances and then the t(t-1)/2
    // covariances: r = c / sqrt(v_i v_j), NaN where v_i v_j is not positive.
    static dvec CovarToCorrelation(const dvec& components, int traits);

protected:
    // The groups' lines and background; the engine's traits are the groups until the
    // search ends.
    std::vector<scan::TraitDesign> TraitDesigns(const scan::DesignOptions& options) override;
    int DataTrait(int t) const override;
    std::string TraitName(int t) const override;
    void GenoValues(int t, dvec& y) const override;
    // The group's correlation blocks before its first trait.
    void OutTraitBlock(std::ostream& os, int t, bool selector_plot, bool qtl_plot) override;
    // The group's plots for trait t with the peaks of QtlKeptElsewhere cut down to the
    // critical value (GPU builds only).
    void OutTraitPlots(std::ostream& os, int t, bool selector_plot, bool qtl_plot) override;
    // The QTL of trait t's group whose effect row another trait of the group keeps and
    // trait t does not.
    ivec QtlKeptElsewhere(int t) const;
    // Configuration and the groups' "_F_plot_for_R"; no residual section.
    void OutTrailingSections(std::ostream& os) override;

    // The phenotypic, genetic and genotype-by-environment correlations of group g by a
    // MINQUE(1) fit of the group's values on the copy lines.
    void EstimateCovar(int g);
    void CalcuCorrelation();

    const data_MV& Groups() const;

    // Per group: its traits' designs and names, its lines and background (which its F
    // tests read in place) and its traits' test values; per trait of the engine once the search is
    // over: its group and its place in the group.
    std::vector<scan::GroupDesign> _groups;
    std::vector<scan::TraitDesign> _group_lines;
    std::vector<dmat> _group_values;
    ivec _unit_group, _unit_member;
    // Per group the search's profile and critical value, for the plot of the groups.
    dvec _group_F_crit;
    dmat _group_F_1D;
    imat _group_grid_interval;
    dmat _group_grid_dist;
    std::vector<dvec> _corr_P, _corr_G, _corr_GE;
    std::vector<std::string> _corr_txt;

private:
    // Every per-trait table of the search, from one entry per group to one per trait.
    void SplitGroups();
};

class MCIM_MV_D : public MCIM_MV, public MCIM_D {
public:
    MCIM_MV_D(const data& pData, const RunSettings& settings, std::unique_ptr<mk_slct> slct);
    ~MCIM_MV_D() override;
    void EstimateEffects(int precision) override;
};

class MCIM_MV_E : public MCIM_MV, public MCIM_E {
public:
    MCIM_MV_E(const data& pData, const RunSettings& settings, std::unique_ptr<mk_slct> slct);
    ~MCIM_MV_E() override;
};

class MCIM_MV_DE : public MCIM_MV, public MCIM_DE {
public:
    MCIM_MV_DE(const data& pData, const RunSettings& settings, std::unique_ptr<mk_slct> slct);
    ~MCIM_MV_DE() override;
    void EstimateEffects(int precision) override;
};
