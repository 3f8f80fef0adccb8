// The epistasis engine's frame: its search, the candidate pair lists and the pair
// columns.
#include "snp/MCIM_S_I.h"

#include <algorithm>
#include <iostream>
#include <numeric>
#include <string>

#include "base/Error.h"
#include "base/ShownText.h"
#include "data/data.h"
#include "ftest/Hend3_Permu.h"
#include "ftest/Hend3_ST.h"
#include "numeric/DelElements.h"
#include "report/Progress.h"
#include "scan/PairScan.h"
#include "snp/TraitTables.h"
#include "base/BuildFamily.h"

// The pair search builds on the one-dimensional QTL: their ranges can supply the candidate pairs
// and their columns join the background of the pair tests, so this order must stay.
void MCIM_S_I::Search() {
    Search1D();
    Search2D();
}

int MCIM_S_I::EpiPairNum(int t) { return trait_tables::Entry(_pair_num, t); }

void MCIM_S_I::Search2D() {
    report::Progress("2D genome scan for epistasis ......");
    PairList(_pair_list);
    if (kFamily.gpu) report::Progress("GPU computing for 2D begin...... ");
    Scan2D();
    if (kFamily.gpu) report::Progress("GPU computing for 2D complete! ");
    CriticalValue2D();
    PeakSearch2D(_peak_cell_2D, _pair_snp, true);
    // Keeps the scan's own peaks, because the selection and merging below add to, change and erase
    // entries of _pair_snp.
    _pair_snp_scan = _pair_snp;
    if (_settings.show_all_peaks) {
        PeakSearch2D(_all_peak_cell, _all_peak_pair, false);
        OutAllPeaks2D();
    }
    SupportRange2D();
    // The peak searches and the support ranges above read the F and P grids, so the release has to
    // come after them.
    ReleaseGrids(_F_2D, _P_2D);
    PairModelSlct();
    MergePairs();
    OutPairsFound();
    EpiModelSlct();
    QtlModelSlct(false);
    QtlCoeff();
    // Follows the selections so that the stored columns and left-out observations belong to the
    // final QTL and pairs.
    PairCoeffAll();
    // The effect models leave out the observations untyped at a QTL or a pair's SNP.
    _left_out = _left_out_qtl;
    CountPairs();
    report::Progress("2D genome scan complete!");
}

// Runs after merging but before the joint selection, so a pair named here can still be dropped.
void MCIM_S_I::OutPairsFound() const {
    for (int t = 0; t < _trait_num; ++t) {
        if (!_design[t].Mapped()) continue;
        std::cout << "Epistatic pairs of trait " << kels::shown_text(_data->Trait_name(t)) << ":";
        const imat& pairs = _pair_snp[t];
        if (pairs[0].empty()) std::cout << " none";
        for (std::size_t k = 0; k < pairs[0].size(); ++k)
            std::cout << (k ? ", " : " ") << LocusHead(pairs[0][k], true) << " x " << LocusHead(pairs[1][k], true);
        std::cout << "\n\n" << std::flush;
    }
}

void MCIM_S_I::PairList(std::vector<PairGrid>& list) {
    list.assign(_trait_num, {});
    for (int t = 0; t < _trait_num; ++t) {
        if (!_design[t].Mapped()) continue;
        if (_settings.scan_2d) {
            list[t] = PairGrid::AllPairs(_snp_num);
            continue;
        }
        const imat& range = trait_tables::Entry(_qtl_range, t);
        // A trait without QTL ranges keeps an empty grid, which the scan and the later grid steps
        // skip.
        if (range.size() < 2) continue;
        list[t] = PairGrid::RangePairs(_snp_num, range[0], range[1]);
    }
}

ivec MCIM_S_I::PairCoeff(int t, int s1, int s2, dmat& out) {
    const std::vector<PairTerm> terms = PairTerms();
    const bool dominance = terms.size() > 1;
    dvec a1, d1, a2, d2;
    TermCoeff(QtlTerm::additive, a1, t, s1);
    TermCoeff(QtlTerm::additive, a2, t, s2);
    // With aa alone the dominance vectors stay empty, as that product uses additive columns only.
    if (dominance) {
        TermCoeff(QtlTerm::dominance, d1, t, s1);
        TermCoeff(QtlTerm::dominance, d2, t, s2);
    }
    using Span = std::span<const double>;
    PairTermColumns(terms, SnpCodes<Span>{a1, d1}, SnpCodes<Span>{a2, d2}, ByEnvironment(t), out);
    return UnionDrop(SnpMissing(t, s1), SnpMissing(t, s2));
}

// Four pair terms with three environment columns give 12 columns; aa without environments gives 1.
int MCIM_S_I::PairColumns(int t) const {
    const dmat& env = ByEnvironment(t);
    return static_cast<int>(PairTerms().size()) * (env.empty() ? 1 : static_cast<int>(env.size()));
}

scan::GenotypeCodes MCIM_S_I::PairCodes(int t) {
    // Listing the SNPs as 0, 1, 2 and so on makes a SNP's packed position equal its index, which
    // the scan uses for lookup.
    ivec snps(static_cast<std::size_t>(_snp_num));
    std::iota(snps.begin(), snps.end(), 0);
    return PackCodes(t, snps);
}

// Once Search2D has stored _left_out_qtl in _left_out, this also covers observations untyped at a
// kept pair's SNPs.
const ivec& MCIM_S_I::QtlDrop(int t) const { return trait_tables::Entry(_left_out, t); }

std::unique_ptr<Hend3_Permu> MCIM_S_I::NewPairFTest(int t, int permutations) {
    auto f = std::make_unique<Hend3_Permu>(std::max(permutations, 0));
    _design[t].SetUpFTest(*f);
    for (const dmat& q : trait_tables::Entry(_X_qtl, t)) f->PushBackX(q);
    return f;
}
