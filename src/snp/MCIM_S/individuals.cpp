// Genotypic values of individuals: every observation line valued with the filtered
// effects of its trait's QTL, pairs and triplets and its own SNP genotypes, the two
// parental genotypes, the ranking by value, the "_individual_genotype_value" block
// with its optional prediction list, and the values the residual section subtracts.
//
// Lines of a trait: every observation line of the data set. The CPU-only build's
// population codes SNPs only for the trait's kept lines, so there the lines of a trait
// are its kept lines; the residual copies are spread back over every line.
#include <cmath>
#include <iomanip>
#include <limits>
#include <sstream>

#include "base/Error.h"
#include "data/Hemizygous.h"
#include "data/data.h"
#include "predict/IndividualRanking.h"
#include "snp/MCIM_S.h"
#include "snp/TraitTables.h"
#include "base/BuildFamily.h"

using trait_tables::Entry;

namespace {

// Tolerance for deciding that the requested ratio of individuals is 1, so a tiny rounding
// difference still selects the whole list.
constexpr double kEps = std::numeric_limits<double>::epsilon();

// The additive SNP coding of every line of trait t at marker i of chromosome c.
void LineAdditive(const data& d, dvec& out, int t, int c, int i) {
    // The choice is made at build time and must agree with LineNum: the coefficients have to be
    // indexed by the same lines that LineNum counts.
    if constexpr (kFamily.all_lines)
        d.SNP_a_coeff_obs(out, t, c, i);
    else
        d.SNP_a_coeff(out, t, c, i);
}

// A term's share: effect times coefficient product, added to the line's total and to
// the term's own list.
void AddTerm(const ivec& lines, const dvec& coeff, double effect, dvec& total, dvec& term) {
    // Only the listed lines change, which lets one table be filled environment by environment. A
    // coefficient of -1 with an effect of 0.5 lowers both the line's total and its term value by
    // 0.5, so the total stays the sum of the terms.
    for (int i : lines) {
        const double v = coeff[i] * effect;
        total[i] += v;
        term[i] += v;
    }
}

}  // namespace

// Every per-line table and line list in this section is sized or bounded by this count, so a line
// index means a data set line in one build family and a kept line of the trait in the other.
int MCIM_S::LineNum(int t) const { return kFamily.all_lines ? _ind_num : Entry(_obs_num, t); }

// Collects line indices in ascending order. A negative e takes every line of the trait; otherwise
// a line belongs to e when its label equals that environment's name. An index past the name list
// throws through at().
void MCIM_S::EnvLines(int t, int e, ivec& out, int& count) const {
    out.clear();
    if (e < 0) {
        for (int i = 0; i < LineNum(t); ++i) out.push_back(i);
    } else {
        const auto labels = kFamily.all_lines ? _data->Env_labels_all() : _data->Env_labels(t);
        const auto names = _data->Env_names();
        const std::string& name = names.at(e);
        // The second bound stops at the end of the labels, so a line without a label joins no
        // environment.
        for (int i = 0; i < LineNum(t) && i < static_cast<int>(labels.size()); ++i)
            if (labels[i] == name) out.push_back(i);
    }
    count = static_cast<int>(out.size());
}

// Sets up all value tables with zeros, because IndividualValues adds to them and does not clear
// them. The QTL, pair and triplet counts must be final by now, since they fix how many term lists
// each trait gets.
void MCIM_S::InitIndividuals() {
    const int T = _trait_num, E = _env_num;
    _line_names.assign(T, {});
    if constexpr (kFamily.all_lines) _ind_names = _data->Obs_ind_names();
    // Each trait has two lists here. The first is filled below with its line indices, and the
    // ranking receives both.
    _ind_order.assign(T, imat(2));
    _ind_count.assign(T, 0);
    trait_tables::Reset<dmat>({&_ind_value, &_P1_value, &_P2_value}, T);
    trait_tables::Reset<std::vector<dmat>>({&_ind_qtl_value, &_ind_pair_value, &_ind_triplet_value}, T);
    auto zero_terms = [&](int t, dvec& total, dmat& qtl, dmat& pair, dmat& triplet) {
        const dvec zeros(LineNum(t), 0.0);
        total = zeros;
        qtl.assign(Entry(_qtl_num, t), zeros);
        pair.assign(EpiPairNum(t), zeros);
        triplet.assign(TripletNum(t), zeros);
    };
    for (int t = 0; t < T; ++t) {
        _line_names[t] = kFamily.all_lines ? _ind_names : _data->Ind_labels(t);
        EnvLines(t, -1, _ind_order[t][0], _ind_count[t]);
        zero_terms(t, _ind_value[t], _ind_qtl_value[t], _ind_pair_value[t], _ind_triplet_value[t]);
    }
    // With a single environment the G+GE tables are left untouched, and the later steps test the
    // same count before using them.
    if (E <= 1) return;
    _env_ind_order.assign(E, std::vector<imat>(T, imat(2)));
    _env_ind_count.assign(E, ivec(T, 0));
    _env_line_count.assign(E, ivec(T, 0));
    _env_P1_value.assign(E, dmat(T));
    _env_P2_value.assign(E, dmat(T));
    // Unlike the parental rows and line lists, the line values have no environment index. A line
    // lies in one environment, so a single table per trait can hold the G+GE values of all of
    // them.
    _env_ind_value.assign(T, {});
    trait_tables::Reset<std::vector<dmat>>({&_env_ind_qtl_value, &_env_ind_pair_value, &_env_ind_triplet_value}, T);
    for (int e = 0; e < E; ++e)
        for (int t = 0; t < T; ++t) {
            EnvLines(t, e, _env_ind_order[e][t][0], _env_ind_count[e][t]);
            // A separate copy of the full line count, because the other count is handed to the
            // ranking by reference. The prediction list uses this one together with freshly
            // gathered lines.
            _env_line_count[e][t] = _env_ind_count[e][t];
        }
    for (int t = 0; t < T; ++t)
        zero_terms(t, _env_ind_value[t], _env_ind_qtl_value[t], _env_ind_pair_value[t],
                   _env_ind_triplet_value[t]);
}

// Each prediction locus in the coding its individuals have there, so a parental row
// equals an individual with that parent's genotype at every locus, on a sex chromosome
// too.
void MCIM_S::FixedGenotypeRows(const std::vector<ivec>& codes, int env, dmat& rows) {
    rows.assign(_trait_num, {});
    for (int t = 0; t < _trait_num; ++t) {
        std::vector<GenotypeCoding> codings;
        // SNP indices are stored from 0 while the marker lookups take them from 1, hence the + 1.
        // The codings are collected in the order of _sup_snp, so position i describes the same
        // locus as position i of the genotype codes.
        for (int snp : Entry(_sup_snp, t))
            codings.push_back(IndividualCoding(IsHemizygous(_data->Chr_short_name(_data->Chr_of_mk(snp + 1)))));
        // PredictionSnps must have run for the codes and loci, and the effects must already be
        // filtered. OutIndividuals later reads entry 0 of the row as the parent's total and the
        // following entries as QTL, pairs and triplets in that order.
        FixedGenotypeRow(Entry(codes, t), EffectsOf(t, env), Entry(_qtl_num, t), EpiPairNum(t),
                         TripletNum(t), codings, rows[t]);
    }
}

// Fills the additive coefficients of one SNP for all lines of the trait, and the dominance ones
// too when D is given. A null D skips the dominance lookup altogether.
void MCIM_S::LineCoeffs(int t, int snp, dvec& A, dvec* D) {
    LineAdditive(*_data, A, t, _data->Chr_of_mk(snp + 1), _data->Mk_in_chr(snp + 1));
    if (D) {
        D->clear();
        if constexpr (kFamily.all_lines)
            DomCoeffAll(*D, t, snp);
        else
            DomCoeff(*D, t, snp);
    }
    // AddTerm indexes the coefficients by line without a bounds check, so a coding shorter than
    // the line count is stopped here with an error. Longer vectors are accepted.
    const std::size_t n = static_cast<std::size_t>(LineNum(t));
    if (A.size() < n || (D && D->size() < n))
        throw kels::Error("The SNP coding does not cover every line! MCIM_S::IndividualValues");
}

// Adds the genotypic values of the given lines to tables that InitIndividuals zeroed. Calling it
// twice for the same lines and tables would double their values. Each product is booked in the
// total and in its own term list.
void MCIM_S::IndividualValues(int env, const std::vector<ivec>& lines, dmat& total, std::vector<dmat>& qtl,
                              std::vector<dmat>& pair, std::vector<dmat>& triplet) {
    for (int t = 0; t < _trait_num; ++t) {
        const ivec& L = Entry(lines, t);
        if (L.empty()) continue;
        const TraitEffects e = EffectsOf(t, env);
        dvec A, D, A2, D2, A3, P;
        // The filtered effect lists decide whether dominance takes part: an empty d list means an
        // additive model, and D is then neither filled nor read.
        const bool dom = !e.d.empty();
        const ivec& qtl_snp = Entry(_qtl_snp, t);
        for (std::size_t j = 0; j < qtl_snp.size() && j < qtl[t].size(); ++j) {
            LineCoeffs(t, qtl_snp[j], A, dom ? &D : nullptr);
            if (j < e.a.size()) AddTerm(L, A, e.a[j], total[t], qtl[t][j]);
            if (dom && j < e.d.size()) AddTerm(L, D, e.d[j], total[t], qtl[t][j]);
        }
        const imat& ps = Entry(_pair_snp, t);
        // The three dominance products are used together or not at all. If one of the lists is
        // empty, only AA contributes, and neither locus needs its dominance coding.
        const bool pair_dom = !e.ad.empty() && !e.da.empty() && !e.dd.empty();
        for (int k = 0; k < EpiPairNum(t) && k < static_cast<int>(pair[t].size()); ++k) {
            LineCoeffs(t, ps[0][k], A, pair_dom ? &D : nullptr);
            LineCoeffs(t, ps[1][k], A2, pair_dom ? &D2 : nullptr);
            // The factor pairs and the effect lists below are matched by position: AA, AD, DA, DD.
            // In AD the second locus supplies the dominance coefficient, in DA the first, so
            // swapping entries in one array alone would value the wrong product.
            const std::pair<const dvec*, const dvec*> factors[] = {{&A, &A2}, {&A, &D2}, {&D, &A2}, {&D, &D2}};
            const dvec* effects[] = {&e.aa, &e.ad, &e.da, &e.dd};
            for (int f = 0; f < 4; ++f) {
                // A list shorter than the pair count has no effect for this pair. The f > 0 test
                // keeps the unfilled D and D2 out of the product when dominance is absent.
                if (static_cast<int>(effects[f]->size()) <= k || (f > 0 && !pair_dom)) continue;
                MatFunc::comp_product(*factors[f].first, *factors[f].second, P);
                AddTerm(L, P, (*effects[f])[k], total[t], pair[t][k]);
            }
        }
        const imat& ts = Entry(_triplet_snp, t);
        for (int k = 0; k < TripletNum(t) && k < static_cast<int>(triplet[t].size()); ++k) {
            if (static_cast<int>(e.aaa.size()) <= k) continue;
            LineCoeffs(t, ts[0][k], A, nullptr);
            LineCoeffs(t, ts[1][k], A2, nullptr);
            LineCoeffs(t, ts[2][k], A3, nullptr);
            MatFunc::comp_product(A, A2, P);
            // The product of the first two loci is extended by the third in place. Coefficients 1,
            // -1 and -1 multiply to 1, so an effect of 0.4 adds 0.4 to that line.
            MatFunc::comp_product(P, A3, P);
            AddTerm(L, P, e.aaa[k], total[t], triplet[t][k]);
        }
    }
}

void MCIM_S::GatherValues(const dmat& values, const std::vector<imat>& lists, dmat& out) const {
    out.assign(_trait_num, {});
    for (int t = 0; t < _trait_num; ++t)
        for (int line : lists[t][0]) out[t].push_back(values[t][line]);
}

// The values are taken by copy because each trait's vector is moved into the ranking. The caller's
// table stays in line order, which the report needs for looking values up by line.
void MCIM_S::SortIndividuals(dmat values, std::vector<imat>& lists, ivec& counts) const {
    for (int t = 0; t < _trait_num; ++t)
        ::SortIndividuals(std::move(values[t]), lists[t], counts[t], _line_names[t]);
}

// Values per observation line of the data set, for the residual section.
void MCIM_S::KeepResiduals(const dmat& total, const std::vector<dmat>& qtl, const std::vector<dmat>& pair,
                           const std::vector<dmat>& triplet, dmat& r_total, std::vector<dmat>& r_qtl,
                           std::vector<dmat>& r_pair, std::vector<dmat>& r_triplet) const {
    // Brings a vector to one value per data set line. Where the trait's lines are already all
    // lines it passes through unchanged; otherwise the trait's design spreads the kept lines over
    // _ind_num entries.
    auto spread = [&](int t, const dvec& v) {
        if constexpr (kFamily.all_lines) return v;
        else return Entry(_design, t).OnEveryLine(v, _ind_num);
    };
    auto spread_terms = [&](int t, const dmat& terms) {
        dmat out;
        for (const dvec& v : terms) out.push_back(spread(t, v));
        return out;
    };
    r_total.assign(_trait_num, {});
    r_qtl.assign(_trait_num, {});
    r_pair.assign(_trait_num, {});
    r_triplet.assign(_trait_num, {});
    for (int t = 0; t < _trait_num; ++t) {
        r_total[t] = spread(t, total[t]);
        r_qtl[t] = spread_terms(t, qtl[t]);
        r_pair[t] = spread_terms(t, pair[t]);
        r_triplet[t] = spread_terms(t, triplet[t]);
    }
}

// Values every line with the general effects first and then, with several environments, with each
// environment's G+GE effects. The loci, zeroed tables and filtered effects must be ready before
// any value is computed. Filtering changes the engine's effect tables in place, so everything that
// runs afterwards sees the filtered effects.
void MCIM_S::EstimateIndividuals() {
    const int E = _env_num;
    PredictionSnps();
    InitIndividuals();
    InitEffectTables();
    DropWeakEffects();
    FixedGenotypeRows(_codes_QQ, -1, _P1_value);
    FixedGenotypeRows(_codes_qq, -1, _P2_value);
    std::vector<ivec> all(_trait_num);
    // The line lists are copied before SortIndividuals gets the order lists for writing. The
    // general list runs from 0 upwards, so positions and line numbers coincide and the values can
    // be ranked without GatherValues.
    for (int t = 0; t < _trait_num; ++t) all[t] = _ind_order[t][0];
    IndividualValues(-1, all, _ind_value, _ind_qtl_value, _ind_pair_value, _ind_triplet_value);
    if (_settings.out_residuals)
        KeepResiduals(_ind_value, _ind_qtl_value, _ind_pair_value, _ind_triplet_value, _resid_value,
                      _resid_qtl_value, _resid_pair_value, _resid_triplet_value);
    SortIndividuals(_ind_value, _ind_order, _ind_count);
    if (E > 1) {
        // The general effects were filtered above and are reused for the G+GE values, so only the
        // environment effects are filtered now.
        InitEnvEffectTables();
        DropWeakEnvEffects();
        for (int e = 0; e < E; ++e) {
            FixedGenotypeRows(_codes_QQ, e, _env_P1_value[e]);
            FixedGenotypeRows(_codes_qq, e, _env_P2_value[e]);
            std::vector<ivec> lines(_trait_num);
            for (int t = 0; t < _trait_num; ++t) lines[t] = _env_ind_order[e][t][0];
            IndividualValues(e, lines, _env_ind_value, _env_ind_qtl_value, _env_ind_pair_value,
                             _env_ind_triplet_value);
            dmat values;
            // An environment's list holds only some of the lines, so its values are packed to
            // match list positions before ranking. The full table keeps its line order for the
            // report.
            GatherValues(_env_ind_value, _env_ind_order[e], values);
            SortIndividuals(std::move(values), _env_ind_order[e], _env_ind_count[e]);
        }
        // Every line lies in one environment, so after the last one the tables hold
        // every line's G+GE value.
        if (_settings.out_residuals)
            KeepResiduals(_env_ind_value, _env_ind_qtl_value, _env_ind_pair_value, _env_ind_triplet_value,
                          _resid_env_value, _resid_env_qtl_value, _resid_env_pair_value,
                          _resid_env_triplet_value);
    }
    OutIndividuals();
}

// Both parts are printed counting from 1: chromosome index 1 and marker index 4 give "2-5". With
// chr_name set, the chromosome's short name replaces the number.
std::string MCIM_S::LocusHead(int snp, bool chr_name) const {
    const int c = _data->Chr_of_mk(snp + 1);
    std::ostringstream os;
    os << (chr_name ? _data->Chr_short_name(c) : std::to_string(c + 1)) << "-" << _data->Mk_in_chr(snp + 1) + 1;
    return os.str();
}

void MCIM_S::OutQtlHeadCell(int snp, std::ostream& os) const { os << std::setw(15) << LocusHead(snp, true); }

static const char* const kLocusJoin = kFamily.locus_join;

void MCIM_S::OutPairHeadCell(int s1, int s2, std::ostream& os) const {
    // The sum is formed before the stream operator applies, so the width of 15 pads the joined
    // label as a whole and not just its first part.
    os << std::setw(15) << LocusHead(s1, false) + kLocusJoin + LocusHead(s2, false);
}

void MCIM_S::OutTripletHeadCell(int s1, int s2, int s3, std::ostream& os) const {
    os << std::setw(15)
       << LocusHead(s1, false) + kLocusJoin + LocusHead(s2, false) + kLocusJoin + LocusHead(s3, false);
}

// The entries of lines index both names and values, so the value table has to be in line order.
// The loop ends at the smaller of count and list length, and a line outside either table throws.
void MCIM_S::OutPredictionRows(int t, const dvec& values, const ivec& lines, int count, std::ostream& os) const {
    for (int p = 0; p < count && p < static_cast<int>(lines.size()); ++p)
        os << _line_names[t].at(lines[p]) << '\t' << std::setw(15) << values.at(lines[p]) << '\n';
}

// Writes the text block of each trait from the ranked lists. It picks its columns by the row flags
// set while the effect tables were printed, so those tables must be made first. A trait without
// QTL, pairs or triplets keeps an empty text.
void MCIM_S::OutIndividuals() {
    _ind_text.assign(_trait_num, {});
    const int E = _env_num;
    const double r = _data->Input_flags().est_ind_ratio;
    const bool whole = std::abs(r - 1) < kEps;
    for (int t = 0; t < _trait_num; ++t) {
        const int J = Entry(_qtl_num, t), K = EpiPairNum(t), T = TripletNum(t);
        if (J <= 0 && K <= 0 && T <= 0) continue;
        // The shown terms: their heads and their entries in the parental rows.
        std::vector<std::string> heads;
        // With 2 QTL, 1 pair and 1 triplet, the QTL have indices 1 and 2, the pair 3 and the
        // triplet 4; index 0 is the total.
        ivec shown;  // index into a parental row (1 + term)
        const ivec& qtl_snp = Entry(_qtl_snp, t);
        const imat& ps = Entry(_pair_snp, t);
        const imat& ts = Entry(_triplet_snp, t);
        auto head = [&](auto write) {
            std::ostringstream os;
            os << std::left;
            write(os);
            std::string s = os.str();
            // The cell writers pad to 15 characters on the right, and the padding is cut off here.
            // For a cell of blanks only, the search result plus 1 wraps to 0 and the whole string
            // is erased.
            s.erase(s.find_last_not_of(' ') + 1);
            heads.push_back(s);
        };
        for (int j = 0; j < J; ++j)
            if (Entry(_row_shown, t).size() > static_cast<std::size_t>(j) && _row_shown[t][j] == 1) {
                head([&](std::ostream& os) { OutQtlHeadCell(qtl_snp[j], os); });
                shown.push_back(1 + j);
            }
        for (int k = 0; k < K; ++k)
            if (Entry(_pair_row_shown, t).size() > static_cast<std::size_t>(k) && _pair_row_shown[t][k] == 1) {
                head([&](std::ostream& os) { OutPairHeadCell(ps[0][k], ps[1][k], os); });
                shown.push_back(1 + J + k);
            }
        for (int k = 0; k < T; ++k)
            if (Entry(_triplet_row_shown, t).size() > static_cast<std::size_t>(k) &&
                _triplet_row_shown[t][k] == 1) {
                head([&](std::ostream& os) { OutTripletHeadCell(ts[0][k], ts[1][k], ts[2][k], os); });
                shown.push_back(1 + J + K + k);
            }
        const int n = _ind_count[t];
        // The row count is cut to a whole number: 25 individuals at a ratio of 0.1 give 2 rows.
        const int rows = static_cast<int>(n * r);
        // Builds one ranking table. Names, totals, columns and order are stored as pointers into
        // the engine's tables, so those must stay in place until the table has been printed; the
        // heads and parental rows are copied.
        auto table = [&](const std::string& value_head, const dvec& P1, const dvec& P2, const dvec& total,
                         const dmat& qtl, const dmat& pair, const dmat& triplet, const imat& order, int count,
                         bool blank) {
            RankingTable tab;
            tab.value_head = value_head;
            tab.column_heads = heads;
            for (const dvec* row : {&P1, &P2}) {
                // The address of the row tells which parent is being copied. Both get the total
                // first and then the shown terms, in the same order as the column heads.
                dvec& out = row == &P1 ? tab.P1 : tab.P2;
                out.push_back(row->at(0));
                for (int i : shown) out.push_back(row->at(i));
            }
            tab.names = &_line_names[t];
            tab.total = &total;
            // Reverses the index layout of the parental rows to find the line values of a term.
            // With J = 2 and K = 1, index 3 is pair 0 and index 4 is triplet 0.
            for (int i : shown)
                tab.columns.push_back(i <= J ? &qtl.at(i - 1) : i <= J + K ? &pair.at(i - 1 - J) : &triplet.at(i - 1 - J - K));
            tab.order = &order;
            tab.count = count;
            tab.whole = whole;
            tab.rows = rows;
            tab.percent = static_cast<int>(r * 100);
            tab.blank_after_lower_parent = blank;
            tab.name_tab = kFamily.name_tab;
            return tab;
        };
        std::ostringstream os;
        os << std::fixed << std::left << std::setprecision(_settings.precision);
        os << "_individual_genotype_value" << std::setw(20) << "\n_general" << "Mean: " << Entry(_mean, t);
        OutRankingTables(os, table("G", _P1_value[t], _P2_value[t], _ind_value[t], _ind_qtl_value[t],
                                   _ind_pair_value[t], _ind_triplet_value[t], _ind_order[t], n, true));
        if (E >= 2) {
            for (int e = 1; e <= E; ++e) {
                const dvec& eff = Entry(_env_eff, t);
                // An environment without an estimated effect counts as 0, so its heading shows the
                // general mean.
                const double env_eff = e - 1 < static_cast<int>(eff.size()) ? eff[e - 1] : 0.0;
                os << "\n\n" << std::setw(20) << "_environment_" + std::to_string(e) << "Mean: "
                   << Entry(_mean, t) + env_eff;
                // The value tables are the same for every environment; only the parental rows, the
                // order list and the count select the environment.
                OutRankingTables(os, table("G+GE" + std::to_string(e), _env_P1_value[e - 1][t], _env_P2_value[e - 1][t],
                                           _env_ind_value[t], _env_ind_qtl_value[t], _env_ind_pair_value[t],
                                           _env_ind_triplet_value[t], _env_ind_order[e - 1][t],
                                           _env_ind_count[e - 1][t], false));
            }
        }
        if (kFamily.prediction_options && _data->Input_flags().prediction) {
            os << "\n\n\n_prediction_genotype_values:\n";
            // The lines are gathered again so that the rows follow line order, independent of what
            // the ranking did to the order lists. With several environments they are grouped by
            // environment.
            ivec lines;
            int count = 0;
            if (E < 2) {
                EnvLines(t, -1, lines, count);
                OutPredictionRows(t, _ind_value[t], lines, count, os);
            } else {
                for (int e = 0; e < E; ++e) {
                    EnvLines(t, e, lines, count);
                    OutPredictionRows(t, _env_ind_value[t], lines, _env_line_count[e][t], os);
                }
            }
        }
        _ind_text[t] = os.str();
    }
}
