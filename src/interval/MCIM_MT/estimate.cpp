// The multi-founder engine's estimation: its QTL declared to the core's runner as
// founder loci of a multi-founder mixed model, the effect table's head, the variance
// coefficients of the founders and the QTL's variance shares.
#include <algorithm>
#include <cmath>
#include <iomanip>
#include <numeric>
#include <sstream>

#include "base/Error.h"
#include "data/data.h"
#include "interval/MCIM_MT.h"
#include "interval/TraitEntry.h"
#include "mixed/mixed_model_MT.h"
#include "report/Progress.h"
#include "report/ReportCells.h"
#include "select/mk_slct.h"

// Declares the QTL of a multi-way cross to the core's runner and turns the fitted founder effects
// into variance shares. The callbacks of EffectGroups collect each locus's founder groups before
// the fit and its effects and serials after it. TraitVariances then combines these with the
// founder frequencies bred from the generation records. The groups and serials are held for one
// trait at a time, so a trait's shares must be computed before the next trait's loci are asked
// for. MCIM is a virtual base, so a class derived from this one has to construct it itself.
MCIM_MT::MCIM_MT(const data& pData, const RunSettings& settings, std::unique_ptr<mk_slct> slct)
    : MCIM(pData, settings, std::move(slct)), _founder_num(pData.Founder_num()) {
    // Superior genotypes rest on two-founder effects: none for the run of this engine.
    _settings.superior_prediction = false;
}

MCIM_MT::~MCIM_MT() = default;

bool MCIM_MT::ReplicationBlocks() const { return _rep_num > 1; }

// The floor of 1 keeps the width positive when the founder count is 0.
int MCIM_MT::LocusColumns() const { return std::max(_founder_num, 1); }

bool MCIM_MT::CompareOnP() const { return true; }

std::unique_ptr<mixed_model> MCIM_MT::NewMixedModel(int t) const {
    const scan::TraitDesign& design = _design.at(static_cast<std::size_t>(t));
    auto model = std::make_unique<mixed_model_MT>();
    model->set_founder_num(_founder_num);
    // The counts of the factors the design pushes: a block or environment factor left
    // out counts as one level.
    const auto levels = [](const dmat& block) { return block.empty() ? 1 : static_cast<int>(block.size()); };
    model->set_design_counts(levels(design.X_rep), levels(design.X_env()));
    model->set_merge_level(_settings.SL_QTL);
    // The model is given away here, so its founder number, factor counts and merge level have to
    // be set above.
    return design.NewMixedModel(std::move(model));
}

// The callbacks capture this and the pointers lead to the engine's own tables, so the returned
// groups must not outlive the engine.
std::vector<MCIM::EffectGroup> MCIM_MT::EffectGroups() {
    EffectGroup qtl;
    qtl.count = [this](int t) { return _qtl_num.at(static_cast<std::size_t>(t)); };
    qtl.cells = [this](int t, int k, std::ostream& os, int interval_width) { OutQtlRowCells(t, k, os, interval_width); };
    qtl.head = [this](int t, int interval_width, int value_width) { Out1DEffectHead(t, interval_width, value_width); };
    qtl.rows = &_eff_1D_rows;
    qtl.blocks = &_eff_1D_blocks;
    qtl.shown = &_qtl_sig;
    qtl.founder_kind = 0;
    // The same 12 by which founder_cells widens its cells over the precision.
    qtl.value_extra = 12;
    // The runner asks for a trait's loci in order, from the first.
    qtl.founder_columns = [this](int t, int k, dmat& columns, imat& groups) {
        // Drops the previous trait's groups. As each call appends one entry, _grps_f[k] belongs to
        // locus k just as long as the loci come in order.
        if (k == 0) _grps_f.clear();
        QtlFounderColumns(t, k, columns, groups);
        _grps_f.push_back(groups);
    };
    qtl.founder_cells = [this](int t, int k, mixed_model& model, std::ostream& os, int precision) {
        const auto i = static_cast<std::size_t>(t);
        const auto q = static_cast<std::size_t>(k);
        // The first locus prepares the tables for the whole trait. The resize leaves the effects
        // of other traits in place, while _grp_sn is overwritten because it holds a single trait.
        if (k == 0) {
            const auto T = static_cast<std::size_t>(_trait_num);
            const auto Q = static_cast<std::size_t>(_qtl_num.at(i));
            for (std::vector<dmat>* table : {&_eff_f, &_se_f, &_p_f}) {
                table->resize(T);
                (*table)[i].assign(Q, {});
            }
            _grp_sn.assign(Q, {});
        }
        model.FixedEffect(_eff_f[i].at(q), _se_f[i].at(q), _p_f[i].at(q), k, 0);
        // The serials are fetched before the cells are printed, since they mark the estimates;
        // CalcuQtlVar reads them again afterwards.
        model.EffGrpSN(_grp_sn.at(q), k, 0);
        return OutEffectCells(_eff_f[i][q], _se_f[i][q], _p_f[i][q], _grp_sn[q], os, k, precision, precision + 12, 0);
    };
    return {qtl};
}

// The head grows with the founders: four of them give A1 to A4, each followed by SE and P-Value,
// twelve value columns in all.
void MCIM_MT::Out1DEffectHead(int t, int interval_width, int value_width) {
    std::ostringstream head;
    head << std::left << std::setw(10) << "QTL" << std::setw(interval_width) << "interval" << std::setw(12)
         << "position" << std::setw(15) << "range";
    for (int k = 1; k <= _founder_num; ++k)
        head << std::setw(value_width) << "A" + std::to_string(k) << std::setw(value_width) << "SE"
             << std::setw(value_width) << "P-Value";
    Lines& rows = _eff_1D_rows.at(static_cast<std::size_t>(t));
    rows.insert(rows.begin(), head.str());
}

void MCIM_MT::Out1DHeritability(int precision, int width) {
    _herit_1D_txt.assign(static_cast<std::size_t>(_trait_num), {});
    for (int t = 0; t < _trait_num; ++t) {
        const auto i = static_cast<std::size_t>(t);
        std::ostringstream os;
        report::TableFormat(os, precision);
        // The first effect row is the head, so more than one row is needed before there is a QTL
        // to list.
        if (EntryOf(_qtl_num, i) > 0 && EntryOf(_eff_1D_rows, i).size() > 1) {
            os << "_1D_heritability\n" << std::setw(10) << "QTL" << std::setw(width) << "h^2(a)" << "\n";
            const ivec& shown = EntryOf(_qtl_sig, i);
            for (std::size_t j = 0; j < shown.size(); ++j) {
                // Skips the QTL not flagged in _qtl_sig, the table the effect group hands to the
                // runner as shown.
                if (shown[j] != 1) continue;
                OutIntervalId(os, _qtl_interval[i][j]);
                os << std::setw(width) << EntryOf(EntryOf(_a_h2, i), j) << "\n";
            }
        }
        _herit_1D_txt[i] = os.str();
    }
}

// CalcuQtlVar needs this trait's groups, serials and effects, so the founder_cells callback must
// have run for its loci first.
void MCIM_MT::TraitVariances(int t, mixed_model&) {
    CalcuGenVar(t);
    CalcuQtlVar(t);
}

// Q[i][j] and Q[j][i] both hold the full frequency of the unordered founder pair, and the diagonal
// holds the homozygotes. Four founders start with 1 / (2 * 2) = 0.25 for each crossed pair. One
// selfing then gives 0.125 on each diagonal entry and 0.125 for each crossed pair: 4 * 0.125 + 4 *
// 0.125 = 1.
dmat MCIM_MT::FounderFrequencies(int F, const std::vector<ivec>& generations, const dvec& weights) {
    const auto n = static_cast<std::size_t>(std::max(F, 0));
    dmat P(n, dvec(n, 0.0));
    // The first cross joins the first half of the founders with the second: each of its
    // (F/2)^2 founder combinations equally often.
    const double half = static_cast<double>(F / 2);
    // Fewer than two founders leave no cross; the test avoids a division by zero.
    const double cross = half > 0.0 ? 1.0 / (half * half) : 0.0;
    for (std::size_t r = 0; r < generations.size(); ++r) {
        dmat Q(n, dvec(n, 0.0));
        for (std::size_t l = 0; l < n / 2; ++l)
            for (std::size_t m = n / 2; m < n; ++m) Q[l][m] = Q[m][l] = cross;
        // The codes are applied one after the other, each to the frequencies the previous one
        // left.
        for (int code : generations[r]) {
            // The row sums are taken before the switch, so the diagonal gains rest on the
            // frequencies at the start of the generation.
            dvec off(n, 0.0);
            for (std::size_t i = 0; i < n; ++i)
                for (std::size_t j = 0; j < n; ++j)
                    if (i != j) off[i] += Q[i][j];
            switch (code) {
                case -1:  // doubled haploids
                    // A heterozygote yields either homozygote with probability one half. For four
                    // founders straight from the cross, off is 0.5 and each diagonal entry becomes
                    // 0.25.
                    for (std::size_t i = 0; i < n; ++i) Q[i][i] += 0.5 * off[i];
                    break;
                case 0: case -2: case -5:  // selfing
                    // Selfing turns a quarter of a heterozygote's offspring into each homozygote
                    // and leaves half heterozygous, hence the halving that follows.
                    for (std::size_t i = 0; i < n; ++i) Q[i][i] += 0.25 * off[i];
                    for (std::size_t i = 0; i < n; ++i)
                        for (std::size_t j = i + 1; j < n; ++j) Q[i][j] = Q[j][i] = Q[i][j] / 2.0;
                    break;
                default: throw kels::Error("Invalid cross information! cross_simu_MT::CalcuCoeff");
            }
        }
        // A record without a weight counts with weight 1.
        const double w = r < weights.size() ? weights[r] : 1.0;
        for (std::size_t i = 0; i < n; ++i)
            for (std::size_t j = 0; j < n; ++j) P[i][j] = w * Q[i][j];
    }
    return P;
}

namespace {

// An entry that a merged founder's row or column was cleared to.
bool Cleared(double x) { return std::fabs(x + 1.0) < 2.220446049250313e-16; }

}  // namespace

// Folds the rows and columns of founders with equal serials into one and marks the emptied entries
// with -1, a value no frequency takes. With serials {1, 2, 1}, founder 2 is folded into founder 0,
// so entry (0, 0) becomes P00 + P02 + P20 + P22. The results come in the order of each group's
// lowest founder, not of the serials.
std::pair<dvec, dvec> MCIM_MT::GroupCoeff(const dmat& P, const ivec& sn) {
    dmat q = P;
    const std::size_t F = q.size();
    ivec order(F);
    std::iota(order.begin(), order.end(), 0);
    // The sort brings equal serials together; being stable, it puts the lowest-numbered founder
    // first, and that one receives the sums.
    std::stable_sort(order.begin(), order.end(), [&sn](int a, int b) {
        return sn.at(static_cast<std::size_t>(a)) < sn.at(static_cast<std::size_t>(b));
    });
    for (std::size_t s = 0; s < F;) {
        const auto a = static_cast<std::size_t>(order[s]);
        std::size_t e = s + 1;
        for (; e < F && sn[static_cast<std::size_t>(order[e])] == sn[a]; ++e) {
            const auto b = static_cast<std::size_t>(order[e]);
            // The row is folded before the column, so the column pass also carries the entries
            // where both founders are merged ones. Without the Cleared tests the -1 marks would be
            // added into the sums.
            for (std::size_t k = 0; k < F; ++k)
                if (!Cleared(q[b][k])) q[a][k] += q[b][k], q[b][k] = -1.0;
            for (std::size_t k = 0; k < F; ++k)
                if (!Cleared(q[k][b])) q[k][a] += q[k][b], q[k][b] = -1.0;
        }
        s = e;
    }
    std::pair<dvec, dvec> out;
    for (std::size_t j = 0; j < F; ++j) {
        if (Cleared(q[j][j])) continue;
        out.first.push_back(q[j][j]);
        // Entries on both sides of the diagonal are added, so each pair of groups appears once,
        // with both orders in it.
        for (std::size_t k = j + 1; k < F; ++k)
            if (!Cleared(q[j][k])) out.second.push_back(q[j][k] + q[k][j]);
    }
    return out;
}

// Spreads group effects over founders: groups {0, 2} and {1} with effects 0.5 and -0.5 and F = 4
// give {0.5, -0.5, 0.5, 0}.
dvec MCIM_MT::FounderEffects(const imat& groups, const dvec& effects, int F) {
    dvec b(static_cast<std::size_t>(std::max(F, 0)), 0.0);
    for (std::size_t g = 0; g < groups.size() && g < effects.size(); ++g)
        for (int v : groups[g])
            if (v >= 0 && v < F) b[static_cast<std::size_t>(v)] = effects[g];
    return b;
}

// With serials {1, 1, 2, 2}, effects {1, 1, -1, -1}, 0.25 on the diagonal and 0 between founders
// of one group, the sum is 4 * 0.25 = 1. Products between different serials are left out.
double MCIM_MT::QtlVariance(const dmat& P, const ivec& sn, const dvec& b) {
    double v = 0.0;
    const std::size_t F = std::min({P.size(), sn.size(), b.size()});
    for (std::size_t i = 0; i < F; ++i) {
        if (sn[i] <= 0) continue;
        for (std::size_t j = 0; j < F; ++j)
            if (sn[j] == sn[i]) v += P[i][j] * b[i] * b[j];
    }
    return v;
}

dmat MCIM_MT::PopulationFrequencies() const {
    const std::vector<ivec> generations = _data->Gen_lists();
    dvec weights;
    // One weight per record in the same order, as FounderFrequencies matches the two lists by
    // index.
    for (const ivec& g : generations) weights.push_back(_data->Gen_weight(g));
    return FounderFrequencies(_founder_num, generations, weights);
}

void MCIM_MT::CalcuCoeff(int t) {
    const dmat P = PopulationFrequencies();
    const auto Q = static_cast<std::size_t>(_qtl_num.at(static_cast<std::size_t>(t)));
    _coeff_f.assign(Q, {});
    _coeff_fd.assign(Q, {});
    // A QTL without stored serials keeps empty coefficient lists.
    for (std::size_t q = 0; q < Q && q < _grp_sn.size(); ++q)
        std::tie(_coeff_f[q], _coeff_fd[q]) = GroupCoeff(P, _grp_sn[q]);
}

void MCIM_MT::CalcuQtlVar(int t) {
    const auto i = static_cast<std::size_t>(t);
    CalcuCoeff(t);
    const dmat P = PopulationFrequencies();
    const auto Q = static_cast<std::size_t>(_qtl_num.at(i));
    const double V = _var_P.at(i);
    _a_h2.at(i).assign(Q, 0.0);
    // The total is reset along with the shares, so a repeated call does not add to an earlier sum.
    _h2_A.at(i) = 0.0;
    for (std::size_t q = 0; q < Q; ++q) {
        // A QTL lacking groups, serials or effects keeps the share 0 and adds nothing to the
        // total.
        if (q >= _grp_sn.size() || q >= _grps_f.size() || i >= _eff_f.size() || q >= _eff_f[i].size()) continue;
        const dvec b = FounderEffects(_grps_f[q], _eff_f[i][q], _founder_num);
        const double v = QtlVariance(P, _grp_sn[q], b);
        // A variance of 1 with _var_P = 4 gives a share of 0.25; a _var_P of 0 gives 0 instead of
        // a division by zero.
        _a_h2[i][q] = V != 0.0 ? v / V : 0.0;
        _h2_A[i] += _a_h2[i][q];
    }
}

void MCIM_MT::EstimateIndividuals() {
    report::Progress("The genotypic values of individuals rest on two-founder effects: not estimated for a "
                     "multi-way cross.");
}

// Writes nothing and returns the stream unchanged, so a caller can go on writing to it.
std::ostream& MCIM_MT::OutResiduals(std::ostream& os, int) { return os; }
