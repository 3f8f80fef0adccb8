// The heterosis of the dominance engines: per QTL over the mid-parent and the better
// parent, each epistatic pair's heterosis (engines with high-order epistasis), the
// trait's totals, and their report texts "_QTL_heterosis", "_epistasis_heterosis" and
// "_heterosis".
#include <algorithm>
#include <cmath>
#include <iomanip>
#include <sstream>

#include "data/GenetFunc.h"
#include "data/data.h"

#include "interval/MCIM_D.h"
#include "interval/TraitEntry.h"
#include "report/ReportCells.h"

namespace {

// Entry k of a per-environment list, 0 where the list has none.
double EnvEntry(const dvec& values, std::size_t k) { return k < values.size() ? values[k] : 0.0; }

}  // namespace

// Appends one value per QTL, so list index and QTL index agree, and OutHeterosis relies on that.
// Calling it twice for a trait without SizeHeterosisTables in between would duplicate the entries.
// Example: d = 4 and a = 1 give HMP 2 and HBP 2 - 1 = 1.
void MCIM_D::CalcuHetQTL(int t) {
    const auto i = static_cast<std::size_t>(t);
    for (int j = 0; j < _qtl_num.at(i); ++j) {
        const auto jj = static_cast<std::size_t>(j);
        const double d = _d.at(i).at(jj), a = _a.at(i).at(jj);
        _HMP_qtl.at(i).push_back(d * 0.5);
        _HBP_qtl.at(i).push_back(d * 0.5 - a);
    }    if (_pair_heterosis) CalcuPairHet(t);
}

// An empty hook, so CalcuHetSum can call it for every engine; the per-environment lists then stay
// empty and add nothing to the sums.
void MCIM_D::CalcuHetQE(int) {}

// Fills the lists first, then sums them. Example: HMP values 2 and 1, HBP values 1 and 0.5 and one
// pair with 0.5 give totals of 3.5 over the mid-parent and 2.0 over the better parent.
void MCIM_D::CalcuHetSum(int t) {
    const auto i = static_cast<std::size_t>(t);
    CalcuHetQTL(t);
    CalcuHetQE(t);
    double mp = 0.0, bp = 0.0, qq = 0.0;
    for (double h : _HMP_qtl.at(i)) mp += h;
    for (double h : _HBP_qtl.at(i)) bp += h;
    for (double h : EntryOf(_Hr_pair, i)) qq += h;
    _HMP_sum.at(i) = mp;
    _HBP_sum.at(i) = bp;
    if (i < _Hr_pair_sum.size()) _Hr_pair_sum[i] = qq;
    _HMP_total.at(i) = mp + qq;
    _HBP_total.at(i) = bp + qq;
    // Per environment: the QTL-by-environment and pair-by-environment sums of the
    // environment, and the total with the general total added.
    if (_env_num <= 1) return;
    const auto E = static_cast<std::size_t>(_env_num);
    // Back to zero because the loop below adds in place.
    for (dmat* m : {&_HMP_env_sum, &_HBP_env_sum, &_HMP_env_total, &_HBP_env_total}) m->at(i).assign(E, 0.0);
    dvec pair_env(E, 0.0);
    for (std::size_t k = 0; k < E; ++k) {
        for (const dvec& h : EntryOf(_HMP_qtl_env, i)) _HMP_env_sum[i][k] += EnvEntry(h, k);
        for (const dvec& h : EntryOf(_HBP_qtl_env, i)) _HBP_env_sum[i][k] += EnvEntry(h, k);
        for (const dvec& h : EntryOf(_Hr_pair_env, i)) pair_env[k] += EnvEntry(h, k);
        // _HMP_total already holds the general pair sum, so only the environment's own pair part
        // is added here. Example: a general total of 3.5, an environment sum of 0.4 and a pair
        // part of -0.1 give 3.8.
        _HMP_env_total[i][k] = _HMP_env_sum[i][k] + _HMP_total[i] + pair_env[k];
        _HBP_env_total[i][k] = _HBP_env_sum[i][k] + _HBP_total[i] + pair_env[k];
    }
    if (i < _Hr_pair_env_sum.size()) _Hr_pair_env_sum[i] = pair_env;
}

double MCIM_D::PairLinkage(int t, std::size_t k) const {
    const auto i = static_cast<std::size_t>(t);
    const int li = _epi_interval.at(i)[0].at(k), lj = _epi_interval[i][1].at(k);
    const double pi = _epi_pos.at(i)[0].at(k), pj = _epi_pos[i][1].at(k);
    // Unlinked loci: 1 - 2 * 0.5 = 0.
    if (_data->Chr_of_mk(li) != _data->Chr_of_mk(lj)) return 0.0;
    // Whole cM between the left markers, then between the loci; the distance is taken
    // whatever the order of the loci (two loci of one interval may come in either order).
    const double markers = std::trunc(_data->M_M_dst(li, lj));
    // Locus offsets count from each interval's left marker, so the offset of the locus further
    // right is added and the other subtracted. With markers 20 cM apart, pi = 3 and pj = 8.4, the
    // distance is 25.4 when li comes first and 14.6 when lj does; truncation makes these 25 and
    // 14. Within one interval the difference can be negative, which fabs corrects.
    const double offset = _data->Mk_in_chr(li) > _data->Mk_in_chr(lj) ? pi - pj : pj - pi;
    // The cap keeps the result from going below 0; r = 0.1 gives 0.8.
    const double r = std::min(GenetFunc::r(std::trunc(std::fabs(markers + offset)), _data->Input_flags().map_func), 0.5);
    return 1.0 - 2.0 * r;
}

// Appends like CalcuHetQTL, so it also needs an emptied list. A pair without an estimate counts as
// 0. Example: unlinked loci with aa = 1 and dd = 2 give 0.25 * 2 - 1 = -0.5.
void MCIM_D::CalcuPairHet(int t) {
    const auto i = static_cast<std::size_t>(t);
    const dvec& aa = EntryOf(_aa, i);
    const dvec& dd = EntryOf(_dd, i);
    for (std::size_t k = 0; k < static_cast<std::size_t>(EpiPairNum(t)); ++k)
        _Hr_pair.at(i).push_back(PairHeterosis(PairLinkage(t, k), EnvEntry(aa, k), EnvEntry(dd, k)));
}

void MCIM_D::CalcuPairHetByEnv(int t) {
    const auto i = static_cast<std::size_t>(t);
    const auto P = static_cast<std::size_t>(EpiPairNum(t));
    const auto E = static_cast<std::size_t>(_env_num > 1 ? _env_num : 0);
    // Replaces the trait's whole table, so unlike CalcuPairHet this can be repeated without piling
    // up entries. With a single environment each pair gets an empty row.
    _Hr_pair_env.at(i).assign(P, dvec(E, 0.0));
    for (std::size_t k = 0; k < P; ++k) {
        // Linkage depends on the pair alone, so it is computed once and used for all its
        // environments.
        const double w = PairLinkage(t, k);
        const dvec& aae = EntryOf(EntryOf(_aae, i), k);
        const dvec& dde = EntryOf(EntryOf(_dde, i), k);
        for (std::size_t e = 0; e < E; ++e) _Hr_pair_env[i][k][e] = PairHeterosis(w, EnvEntry(aae, e), EnvEntry(dde, e));
    }
}

void MCIM_D::OutEpiHeterosis(int precision, int width) {
    _epi_het_txt.assign(static_cast<std::size_t>(_trait_num), {});
    const int E = _env_num > 1 ? _env_num : 0;
    for (int t = 0; t < _trait_num; ++t) {
        const auto i = static_cast<std::size_t>(t);
        std::ostringstream os;
        report::TableFormat(os, precision);
        // OutShownPairs gets two callbacks, one for the column headings and one for the cells of
        // pair k. Both must write 1 + E columns, or the table goes out of line.
        OutShownPairs(
            os, t, "_epistasis_heterosis",
            [&](std::ostream& o) {
                o << std::setw(width) << "Hr(qq)";
                // The + binds tighter than <<, so the label is joined first and the width applies
                // to all of "Hr(qqe1)". A width lasts for one output only, hence the setw before
                // each cell.
                for (int k = 1; k <= E; ++k) o << std::setw(width) << "Hr(qqe" + std::to_string(k) + ")";
            },
            [&](std::ostream& o, std::size_t k) {
                o << std::setw(width) << EnvEntry(EntryOf(_Hr_pair, i), k);
                const dvec& env = EntryOf(EntryOf(_Hr_pair_env, i), k);
                for (int e = 0; e < E; ++e) o << std::setw(width) << EnvEntry(env, static_cast<std::size_t>(e));
            });
        _epi_het_txt[i] = os.str();
    }
}

void MCIM_D::OutHeterosis(int precision, int width) {
    _qtl_het_txt.assign(static_cast<std::size_t>(_trait_num), {});
    const int E = _env_num > 1 ? _env_num : 0;
    auto label = [](const char* head, int k) { return std::string(head) + std::to_string(k) + ")"; };
    for (int t = 0; t < _trait_num; ++t) {
        const auto i = static_cast<std::size_t>(t);
        std::ostringstream os;
        report::TableFormat(os, precision);
        if (EntryOf(_eff_1D_rows, i).size() >= 2) {
            os << "_QTL_heterosis\n" << std::setw(10) << "QTL" << std::setw(width) << "HMP(q)";
            for (int k = 1; k <= E; ++k) os << std::setw(width) << label("HMP(qe", k);
            os << std::setw(width) << "HBP(q)";
            for (int k = 1; k <= E; ++k) os << std::setw(width) << label("HBP(qe", k);
            os << "\n";
        }
        const ivec& sig = EntryOf(_qtl_sig, i);
        // j runs over all the trait's QTL, shown or not, because the same index reads
        // _qtl_interval and the heterosis lists.
        for (std::size_t j = 0; j < sig.size(); ++j) {
            if (sig[j] != 1) continue;
            OutIntervalId(os, _qtl_interval[i][j]);
            // The QTL's value, then its value in each environment.
            auto cells = [&](const dmat& general, const std::vector<dmat>& by_env, bool known) {
                const dvec& env = EntryOf(EntryOf(by_env, i), j);
                // k = -1 stands for the general value and 0 to E - 1 for the environments, which
                // matches the heading: with two environments HMP(q), HMP(qe1), HMP(qe2).
                for (int k = -1; k < E; ++k) {
                    if (!known)
                        os << std::setw(width) << "---";
                    else
                        os << std::setw(width) << (k < 0 ? general.at(i).at(j) : EnvEntry(env, static_cast<std::size_t>(k)));
                }
            };
            cells(_HMP_qtl, _HMP_qtl_env, true);
            // When the better parent is unknown, "---" fills the general and the environment cells
            // alike, so the row keeps its width.
            cells(_HBP_qtl, _HBP_qtl_env, _better_parent);
            os << "\n";
        }
        _qtl_het_txt[i] = os.str();
    }    if (_pair_heterosis) OutEpiHeterosis(precision, width);
}

// Reads the sums left by CalcuHetSum. With several environments there is no "general" column,
// since each environment's total already includes the general one.
void MCIM_D::OutHeterosisTotal() {
    _het_txt.assign(static_cast<std::size_t>(_trait_num), {});
    const int E = _env_num > 1 ? _env_num : 0;
    for (int t = 0; t < _trait_num; ++t) {
        const auto i = static_cast<std::size_t>(t);
        std::ostringstream os;
        report::TableFormat(os, _settings.precision);
        os << "_heterosis\n" << std::setw(15) << "Hr";
        if (E == 0) os << std::setw(15) << "general";
        for (int k = 1; k <= E; ++k) os << std::setw(15) << "e" + std::to_string(k);
        auto line = [&](const char* name, double total, const dmat& by_env, bool known) {
            os << "\n" << std::setw(15) << name;
            // Runs once for the single "general" column when there are no environment columns,
            // otherwise once per environment.
            for (int k = 0; k < (E == 0 ? 1 : E); ++k) {
                if (!known)
                    os << std::setw(15) << "---";
                else if (E == 0)
                    os << std::setw(15) << total;
                else
                    os << std::setw(15) << EnvEntry(EntryOf(by_env, i), static_cast<std::size_t>(k));
            }
        };
        line("mid-parent", EntryOf(_HMP_total, i), _HMP_env_total, true);
        line("better parent", EntryOf(_HBP_total, i), _HBP_env_total, _better_parent);
        os << "\n";
        _het_txt[i] = os.str();
    }
}
