// From triplet peaks to the triplets of the model: triplets among the loci found so
// far, the merging of triplet SNPs onto those loci, the selection among a trait's
// triplets, and the kept triplets' columns.
#include <algorithm>
#include <cmath>
#include <iostream>

#include "base/ShownText.h"
#include "data/data.h"
#include "ftest/Hend3_ST.h"
#include "numeric/DelElements.h"
#include "scan/Peaks.h"
#include "snp/MCIM_S_T.h"
#include "snp/TraitTables.h"

namespace {

// A SNP with its support range.
struct Locus {
    int snp, start, end;
};

}  // namespace

// Builds the additive column of each of the three SNPs and hands them to TripletCoeff, which fills
// out with the triplet's columns. Callers merge the returned rows into their drop list with
// UnionDrop.
ivec MCIM_S_T::TripletCoeffOf(int t, const std::array<int, 3>& s, dmat& out) {
    dvec a1, a2, a3;
    TermCoeff(QtlTerm::additive, a1, t, s[0]);
    TermCoeff(QtlTerm::additive, a2, t, s[1]);
    TermCoeff(QtlTerm::additive, a3, t, s[2]);
    return TripletCoeff(t, s[0], s[1], s[2], a1, a2, a3, out);
}

// Tests the candidates on top of the trait's QTL and pair columns and returns the numbers of the
// chosen ones, ascending. The same drop list is cut from the design, the background and the
// candidates, so that all have equal rows; a list that misses a row of one candidate would compare
// candidates on unusable data. The candidates come by value because they are shortened in place.
ivec MCIM_S_T::SelectTriplets(int t, std::vector<dmat> candidates, const ivec& drop, double level) {
    const scan::TraitDesign kept = _design[t].Without(drop);
    std::vector<dmat> background;
    for (const dmat& q : trait_tables::Entry(_X_qtl, t)) DelElements(q, drop, background.emplace_back());
    for (const dmat& p : trait_tables::Entry(_X_pair, t)) DelElements(p, drop, background.emplace_back());
    for (dmat& c : candidates) DelElements(c, drop, c);
    const auto f = kept.NewFTest(0);
    // The QTL and pair columns enter before the selection, so that a triplet is judged by what it
    // adds to them.
    for (const dmat& b : background) f->PushBackX(b);
    // forward selection (a build family without selection methods selects stepwise)
    ivec chosen = f->ModelSlct(candidates, level, level, 0);
    // Ascending order is needed by the binary search in TriModelSlct, and both callers use the
    // numbers as indices, so numbers outside the candidates are taken out here.
    std::sort(chosen.begin(), chosen.end());
    chosen.erase(std::remove_if(chosen.begin(), chosen.end(),
                                [&](int k) { return k < 0 || k >= static_cast<int>(candidates.size()); }),
                 chosen.end());
    return chosen;
}

// Extends each known pair by a third locus already found for the trait, and appends the selected
// triplets to the trait's lists without clearing them. A trait without pairs, or with fewer than
// three distinct loci, is passed over. Pairs that share a SNP can give the same triplet twice:
// (10, 50) with 90 and (10, 90) with 50 are both candidates.
void MCIM_S_T::TriAmongQtl() {
    for (int t = 0; t < _trait_num; ++t) {
        const imat& pairs = _pair_snp[t];
        const imat& prange = _pair_range[t];
        if (pairs[0].empty()) continue;
        ivec loci = _qtl_snp[t];
        loci.insert(loci.end(), pairs[0].begin(), pairs[0].end());
        loci.insert(loci.end(), pairs[1].begin(), pairs[1].end());
        std::sort(loci.begin(), loci.end());
        // A SNP that is both a QTL and part of a pair counts as one locus; unique needs the sorted
        // order for this.
        loci.erase(std::unique(loci.begin(), loci.end()), loci.end());
        if (loci.size() < 3) continue;
        // Each pair with every locus neither in it nor next to one of its SNPs.
        std::vector<dmat> cands;
        std::vector<std::pair<std::size_t, int>> which;  // pair, third locus
        // Starts from the rows the pairs leave out and grows with each candidate, so the selection
        // runs once, after the loop, on rows usable for all candidates.
        ivec drop = PairDrop(t);
        for (std::size_t p = 0; p < pairs[0].size(); ++p)
            for (int s : loci) {
                // For the pair (10, 50) this skips the loci 9, 10, 11, 49, 50 and 51.
                if (std::abs(pairs[0][p] - s) <= 1 || std::abs(pairs[1][p] - s) <= 1) continue;
                drop = UnionDrop(drop, TripletCoeffOf(t, {pairs[0][p], pairs[1][p], s}, cands.emplace_back()));
                // Entry k of which must describe cands[k], as the selection returns only candidate
                // numbers.
                which.emplace_back(p, s);
            }
        if (cands.empty()) continue;
        const double K = static_cast<double>(cands.size());
        // Spreads the marker level over the K tests: with a level of 0.05 and 10 candidates each
        // is tested at 1 - 0.95^0.1, about 0.0051. K is read before the candidates are moved away.
        const double level = 1.0 - std::pow(1.0 - _settings.SL_marker, 1.0 / K);
        const ivec chosen = SelectTriplets(t, std::move(cands), drop, level);
        // The third locus takes the range it has in the model: as a pair's first SNP,
        // else as a pair's second SNP, else as a QTL.
        auto range_of = [&](int s) {
            for (int side = 0; side < 2; ++side)
                for (std::size_t p = 0; p < pairs[side].size(); ++p)
                    if (pairs[side][p] == s) return Locus{s, prange[2 * side][p], prange[2 * side + 1][p]};
            for (std::size_t q = 0; q < _qtl_snp[t].size(); ++q)
                if (_qtl_snp[t][q] == s) return Locus{s, _qtl_range[t][0][q], _qtl_range[t][1][q]};
            return Locus{s, s, s};
        };
        for (int k : chosen) {
            const auto [p, s] = which[static_cast<std::size_t>(k)];
            std::array<Locus, 3> l{Locus{pairs[0][p], prange[0][p], prange[1][p]},
                                   Locus{pairs[1][p], prange[2][p], prange[3][p]}, range_of(s)};
            // Each SNP moves together with its range: pair (40, 90) with third locus 12 is stored
            // as 12, 40, 90.
            std::stable_sort(l.begin(), l.end(), [](const Locus& x, const Locus& y) { return x.snp < y.snp; });
            for (int d = 0; d < 3; ++d) {
                // Axis d keeps its range start in list 2d and its end in list 2d + 1; all nine
                // lists grow together, so one index addresses a triplet in each.
                _triplet_snp[t][d].push_back(l[d].snp);
                _triplet_range[t][2 * d].push_back(l[d].start);
                _triplet_range[t][2 * d + 1].push_back(l[d].end);
            }
        }
    }
}

// Returns whether a QTL took the locus over; MergeTriLoci then tries neither pairs nor triplets.
bool MCIM_S_T::SnapToQtl(int t, int& snp, int& start, int& end) { return MergeWithQtl(t, snp, start, end); }

namespace {

// Whether the locus (other, L, R) may take the place of (snp, start, end): on its
// chromosome, its range meeting the current one and strictly narrower.
bool Takes(const data& d, int other, int L, int R, int snp, int start, int end) {
    // SNPs are numbered from 0 here, while Chr_of_mk is given numbers from 1. The width test is
    // strict: 12..18 may replace 10..20 (6 < 10), but 15..25 may not (10 against 10).
    return d.Chr_of_mk(other + 1) == d.Chr_of_mk(snp + 1) && scan::RangesOverlap(start, end, L, R) &&
           R - L < end - start;
}

}  // namespace

// The first fitting pair SNP wins, in pair order and with a pair's first SNP before its second; a
// narrower one further on is not looked for.
bool MCIM_S_T::SnapToPair(int t, int& snp, int& start, int& end) {
    const imat& pairs = _pair_snp[t];
    const imat& range = _pair_range[t];
    for (std::size_t p = 0; p < pairs[0].size(); ++p)
        for (int side = 0; side < 2; ++side) {
            const int L = range[2 * side][p], R = range[2 * side + 1][p];
            if (!Takes(*_data, pairs[side][p], L, R, snp, start, end)) continue;
            snp = pairs[side][p];
            start = L;
            end = R;
            return true;
        }
    return false;
}

// Goes through all triplets without stopping, and each replacement becomes the range that later
// ones are measured against. From 10..40 it may move to 15..30 and from there to 28..35. The
// locus's own entry is among those visited but cannot replace it, as it is never strictly
// narrower.
void MCIM_S_T::SnapToTriplet(int t, int& snp, int& start, int& end) {
    const imat& trip = _triplet_snp[t];
    const imat& range = _triplet_range[t];
    for (std::size_t i = 0; i < trip[0].size(); ++i)
        for (int d = 0; d < 3; ++d) {
            const int L = range[2 * d][i], R = range[2 * d + 1][i];
            if (!Takes(*_data, trip[d][i], L, R, snp, start, end)) continue;
            snp = trip[d][i];
            start = L;
            end = R;
        }
}

// Moves each triplet SNP onto a locus of the trait with a narrower overlapping range, then removes
// the triplets that have collapsed or become equal. Removal has to come last, since the moves are
// what make SNPs coincide.
void MCIM_S_T::MergeTriLoci() {
    for (int t = 0; t < _trait_num; ++t) {
        imat& trip = _triplet_snp[t];
        imat& range = _triplet_range[t];
        const std::size_t n = trip[0].size();
        for (std::size_t i = 0; i < n; ++i)
            for (int d = 0; d < 3; ++d) {
                int snp = trip[d][i], start = range[2 * d][i], end = range[2 * d + 1][i];
                // QTL come before pairs and pairs before other triplets; the first success ends
                // the search. A lone triplet has no others to move to.
                if (!SnapToQtl(t, snp, start, end) && !SnapToPair(t, snp, start, end) && n >= 2)
                    SnapToTriplet(t, snp, start, end);
                // Written back at once, so the loci handled after this one already see the new
                // position and range.
                trip[d][i] = snp;
                range[2 * d][i] = start;
                range[2 * d + 1][i] = end;
            }
        // Position g leaves all three SNP lists and all six range lists, which keeps them aligned.
        auto remove = [&](std::size_t g) {
            for (ivec& v : trip) v.erase(v.begin() + static_cast<std::ptrdiff_t>(g));
            for (ivec& v : range) v.erase(v.begin() + static_cast<std::ptrdiff_t>(g));
        };
        // A triplet holding one SNP twice is that SNP's main effect times the third
        // (a*a*b = b with codes of +-1), no interaction of three loci.
        for (std::size_t g = trip[0].size(); g-- > 0;)
            if (trip[0][g] == trip[1][g] || trip[0][g] == trip[2][g] || trip[1][g] == trip[2][g]) remove(g);
        // Of triplets of the same three SNPs (in any order) the last stays.
        auto sorted = [&](std::size_t g) {
            std::array<int, 3> s{trip[0][g], trip[1][g], trip[2][g]};
            std::sort(s.begin(), s.end());
            return s;
        };
        // After a removal the next triplet has slid into position g, so g stays. Of (3, 7, 9) and
        // (9, 3, 7) the first goes; the comparison sorts copies and leaves the stored order alone.
        for (std::size_t g = 0; g + 1 < trip[0].size();) {
            bool later = false;
            for (std::size_t h = g + 1; h < trip[0].size() && !later; ++h) later = sorted(h) == sorted(g);
            if (later)
                remove(g);
            else
                ++g;
        }
    }
}

// Lets a trait's triplets compete in one selection and deletes those not chosen; if none is chosen
// the trait ends with no triplets.
void MCIM_S_T::TriModelSlct() {
    for (int t = 0; t < _trait_num; ++t) {
        imat& trip = _triplet_snp[t];
        const std::size_t n = trip[0].size();
        // A single triplet stays untested.
        if (n < 2) continue;
        std::vector<dmat> cands(n);
        ivec drop;
        for (std::size_t i = 0; i < n; ++i)
            drop = UnionDrop(drop, TripletCoeffOf(t, {trip[0][i], trip[1][i], trip[2][i]}, cands[i]));
        drop = UnionDrop(drop, PairDrop(t));
        // Takes the marker level as it is, without the division over candidates made in
        // TriAmongQtl.
        const ivec chosen = SelectTriplets(t, std::move(cands), drop, _settings.SL_marker);
        imat& range = _triplet_range[t];
        // Runs from the back so that an erasure leaves the lower positions, and so the numbers in
        // chosen, valid.
        for (std::size_t g = n; g-- > 0;) {
            if (std::binary_search(chosen.begin(), chosen.end(), static_cast<int>(g))) continue;
            for (ivec& v : trip) v.erase(v.begin() + static_cast<std::ptrdiff_t>(g));
            for (ivec& v : range) v.erase(v.begin() + static_cast<std::ptrdiff_t>(g));
        }
    }
}

// Rebuilds from scratch the columns of the final triplets and the rows left out for any SNP of the
// model. It must run again after a change to the QTL, pairs or triplets, as neither result is
// updated elsewhere in step with them.
void MCIM_S_T::TripletColumns() {
    _X_triplet.assign(_trait_num, {});
    _left_out_qtl.assign(_trait_num, {});
    for (int t = 0; t < _trait_num; ++t) {
        const imat& trip = _triplet_snp[t];
        ivec& drop = _left_out_qtl[t];
        ivec snps = _qtl_snp[t];
        for (const ivec& side : trait_tables::Entry(_pair_snp, t)) snps.insert(snps.end(), side.begin(), side.end());
        for (const ivec& axis : trip) snps.insert(snps.end(), axis.begin(), axis.end());
        std::sort(snps.begin(), snps.end());
        snps.erase(std::unique(snps.begin(), snps.end()), snps.end());
        // Collects the missing rows of every distinct SNP once; the columns built below are not
        // shortened by this list.
        for (int s : snps) drop = UnionDrop(drop, SnpMissing(t, s));
        _X_triplet[t].resize(trip[0].size());
        for (std::size_t i = 0; i < trip[0].size(); ++i)
            TripletCoeffOf(t, {trip[0][i], trip[1][i], trip[2][i]}, _X_triplet[t][i]);
    }
}

void MCIM_S_T::OutTripletsFound() const {
    for (int t = 0; t < _trait_num; ++t) {
        if (!_design[t].Mapped()) continue;
        std::cout << "Triplets of trait " << kels::shown_text(_data->Trait_name(t)) << ":";
        const imat& trip = _triplet_snp[t];
        if (trip[0].empty()) std::cout << " none";
        for (std::size_t k = 0; k < trip[0].size(); ++k)
            std::cout << (k ? ", " : " ") << LocusHead(trip[0][k], true) << " x " << LocusHead(trip[1][k], true)
                      << " x " << LocusHead(trip[2][k], true);
        std::cout << "\n\n" << std::flush;
    }
}
