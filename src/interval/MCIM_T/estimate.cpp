// Effects of the QTL, pairs and triplets, the triplets' variance shares,
// "_3D_heritability" and the "_variance_components" block of the triplet engine. The
// core's estimation fits the triplets as one more group of declared terms
// (EffectGroups), after the QTL and the pairs.
#include <algorithm>
#include <iomanip>
#include <numeric>
#include <sstream>

#include "interval/MCIM_T.h"
#include "interval/TraitEntry.h"
#include "report/ReportCells.h"

// Turns the triplets found by the search into fitted effects, shares of the phenotypic variance
// and report cells. EstimateEffects fixes the counts and then hands over to the pair engine's
// estimation, to which EffectGroups describes the triplets through callbacks. CalcuHeritability
// adds up V(P) from the QTL, pairs, triplets and residual and only then divides by it. The text
// and share methods read those results, so they have to run after it.
void MCIM_T::EstimateEffects(int precision) {
    // The triplet counts come first: sorting a trait's QTL takes its triplets along.
    const auto T = static_cast<std::size_t>(_trait_num);
    _tri_num.assign(T, 0);
    for (std::size_t t = 0; t < T; ++t) _tri_num[t] = static_cast<int>(EntryOf(_tri_interval, t)[0].size());
    // Zeroed per trait, so that a trait whose heritability is not worked out reads 0.
    for (dvec* v : {&_h2_T, &_h2_TE, &_h2_A_AA_AAA, &_h2_AE_AAE_AAAE}) v->assign(T, 0.0);
    MCIM_I::EstimateEffects(precision);
}

// Hands out the addresses of the member tables, not copies, so values written through them land in
// this object.
MCIM::TermTables MCIM_T::TripletTables() {
    return {&_aaa, &_aaa_p, &_aaa_h2, &_aaae, &_aaae_p, &_aaae_h2, "AAA", "aaa"};
}

std::vector<MCIM::EffectGroup> MCIM_T::EffectGroups() {
    // The pair engine's groups stay in front; the triplets are appended as the last group.
    std::vector<EffectGroup> groups = MCIM_I::EffectGroups();
    EffectGroup triplets;
    triplets.terms = {TripletTables()};
    // The callbacks capture this, so the groups must not outlive the engine, and they read the
    // counts and loci at the time of the call.
    triplets.count = [this](int t) { return TripletNum(t); };
    triplets.column = [this](int t, std::size_t, int k, dvec& out) {
        TripletColumn(t, static_cast<std::size_t>(k), out);
    };
    triplets.cells = [this](int t, int k, std::ostream& os, int interval_width) {
        OutTripletRowCells(t, k, os, interval_width);
    };
    triplets.head = [this](int t, int interval_width, int value_width) {
        Out3DEffectHead(t, interval_width, value_width);
    };
    triplets.rows = &_eff_3D_rows;
    triplets.blocks = &_eff_3D_blocks;
    triplets.shown = &_tri_sig;
    groups.push_back(std::move(triplets));
    return groups;
}

void MCIM_T::OutTripletRowCells(int t, int k, std::ostream& os, int interval_width) const {
    const auto i = static_cast<std::size_t>(t);
    const auto kk = static_cast<std::size_t>(k);
    const auto& iv = _tri_interval.at(i);
    // The loci in interval order (equal intervals keep their order).
    std::array<std::size_t, 3> order{0, 1, 2};
    // Only the order of the indices is sorted, the stored lists stay as they are: intervals 12, 3
    // and 7 give the order 1, 2, 0. The same index then picks the interval, the position and the
    // range of a locus.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return iv[a][kk] < iv[b][kk]; });
    const std::array<dvec, 6>& range = EntryOf(_tri_range, i);
    // A triplet beyond the end of a range list shows 0 for that bound. Axis l has its start in
    // list 2l and its end in list 2l + 1.
    auto at = [kk](const dvec& list) { return kk < list.size() ? list[kk] : 0.0; };
    for (std::size_t l : order)
        OutQTLCells(iv[l].at(kk), _tri_pos[i][l].at(kk), at(range[2 * l]), at(range[2 * l + 1]), os, interval_width,
                    true);
}

// The order matters: the shares are taken from _var_P, so the genetic parts and the residual must
// be in it before the first division. The triplet step comes last because it builds on the pair
// step's h^2(A+AA).
void MCIM_T::CalcuHeritability(int t, const dvec& components) {
    const auto i = static_cast<std::size_t>(t);
    CalcuCoeff();
    _var_P.at(i) += CalcuQTLVar(t);
    CalcuEpiVar(t);
    CalcuTriVar(t);
    AddResidualVariance(t, components.back());
    ScaleQTLVar(t);
    CalcuEpiHeritability(t);
    CalcuTriHeritability(t);
}

void MCIM_T::CalcuTriVar(int t) {
    const auto i = static_cast<std::size_t>(t);
    const auto K = static_cast<std::size_t>(TripletNum(t));
    const double vA = TermVariance(QtlTerm::additive);
    // The variance of a product of three loci is taken as the product of their variances. With vA
    // = 0.5 the factor is 0.125, and an effect of 2 adds 4 * 0.125 = 0.5.
    const double v = vA * vA * vA;
    dvec& h = _aaa_h2.at(i);
    h.assign(K, 0.0);
    const dvec& eff = EntryOf(_aaa, i);
    const dvec& p = EntryOf(_aaa_p, i);
    double sum = 0.0;
    // Effects whose P is not below SL_effect, or that have no P, keep the 0 set above and add
    // nothing to V(P).
    for (std::size_t k = 0; k < K && k < p.size(); ++k)
        if (p[k] < _settings.SL_effect) sum += (h[k] = eff.at(k) * eff[k] * v);
    _var_P[i] += sum;
}

void MCIM_T::CalcuTriHeritability(int t) {
    const auto i = static_cast<std::size_t>(t);
    const double h = ToShares(_aaa_h2.at(i), _var_P[i]);
    _h2_T.at(i) = h;
    // Cumulative: with h^2(A+AA) = 0.4 and h^2(T) = 0.05 it is 0.45.
    _h2_A_AA_AAA.at(i) = _h2_A_AA.at(i) + h;
}

void MCIM_T::Out1DHeritability(int precision, int width) {
    MCIM_I::Out1DHeritability(precision, width);
    const auto T = static_cast<std::size_t>(_trait_num);
    _herit_3D_txt.assign(T, {});
    const std::vector<TermTables> terms{TripletTables()};
    for (std::size_t i = 0; i < T; ++i) {
        const int t = static_cast<int>(i);
        std::ostringstream os;
        report::TableFormat(os, precision);
        // The first row is the table's header line, so more than one row means that at least one
        // effect is shown.
        if (TripletNum(t) > 0 && EntryOf(_eff_3D_rows, i).size() > 1) {
            os << "_3D_heritability\n" << std::setw(10) << "QTL_i" << std::setw(10) << "QTL_j" << std::setw(10)
               << "QTL_k";
            OutHeritHead(os, terms, width);
            os << "\n";
        }
        const ivec& shown = EntryOf(_tri_sig, i);
        for (std::size_t k = 0; k < shown.size(); ++k) {
            if (shown[k] != 1) continue;
            // The loci appear here in axis order, whereas the effect table sorts them by interval.
            for (std::size_t l = 0; l < 3; ++l) OutIntervalId(os, _tri_interval[i][l].at(k));
            OutHeritCells(os, terms, t, static_cast<int>(k), width);
            os << "\n";
        }
        _herit_3D_txt[i] = os.str();
    }
}

std::vector<MCIM::ShareCells> MCIM_T::VarCompCells(int t) const {
    const auto i = static_cast<std::size_t>(t);
    // Pairs and triplets share one epistatic total: h^2(I) = 0.10 and h^2(T) = 0.05 show as
    // h^2(I+T) = 0.15.
    const ShareCells totals{{"h^2(A)", _h2_A.at(i)},
                            {"h^2(I+T)", _h2_I.at(i) + _h2_T.at(i)},
                            {"V(e)/V(P)", _ve_share.at(i)}};
    // Each kind of locus with an effect row on its own, and the additive totals.
    const bool qtl = EntryOf(_eff_1D_rows, i).size() > 1;
    const bool pairs = EntryOf(_eff_2D_rows, i).size() > 1;
    const bool triplets = EntryOf(_eff_3D_rows, i).size() > 1;
    // The single shares come first, then the cumulative ones. A trait with QTL and triplet rows
    // but no pair rows gets h^2(A), h^2(T) and h^2(A+AA+AAA).
    ShareCells parts;
    if (qtl) parts.push_back({"h^2(A)", _h2_A[i]});
    if (pairs) parts.push_back({"h^2(I)", _h2_I[i]});
    if (triplets) parts.push_back({"h^2(T)", _h2_T[i]});
    if (pairs) parts.push_back({"h^2(A+AA)", _h2_A_AA.at(i)});
    if (triplets) parts.push_back({"h^2(A+AA+AAA)", _h2_A_AA_AAA.at(i)});
    return {totals, parts};
}
