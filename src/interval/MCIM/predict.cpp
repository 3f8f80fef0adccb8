// Predictions from the estimated effects: the parental lines and the superior lines
// ("_genotype_value", "_superior_genotype"), and the genotypic values of the
// individuals with their ranking ("_individual_genotype_value") and the copies the
// residual tables read. The genotype values, line search, tables and ranking are the
// prediction library's, shared with the SNP engines.
#include <cfloat>
#include <cmath>
#include <iomanip>
#include <sstream>

#include "base/Error.h"
#include "data/data.h"
#include "interval/MCIM.h"
#include "interval/TraitEntry.h"
#include "predict/EffectFilter.h"
#include "predict/GenotypeLabels.h"
#include "predict/GenotypeValue.h"
#include "predict/IndividualRanking.h"
#include "predict/LineSearch.h"
#include "predict/SuperiorTables.h"
#include "report/ReportCells.h"
#include "base/BuildFamily.h"

// Turns a trait's estimated effects into predicted values and keeps the finished text for the
// report. There are two entry points, PredictSuperior for the lines and EstimateIndividuals for
// the individuals, and each computes its values first and formats them second. Both rebuild the
// parental genotypes, size the effect tables that are still empty and then filter the effects, so
// neither needs the other to have run. The filtering changes the member effect tables themselves.
// EffectsOf then gathers one trait's effects for the value calculations, and the texts end in
// _superior_txt and _ind_txt, one entry per trait.
void MCIM::PredictSuperior() {
    PredictLines();
    OutSuperior(_settings.precision, 15);
}

// The genotypes must exist before they are copied as starting lines, and the filter must run
// before EffectsOf, or the values and searches would still use the effects it sets to 0.
void MCIM::PredictLines() {
    EnumGenotypes();
    InitPrediction();
    DropInsignificant();
    const auto T = static_cast<std::size_t>(_trait_num);
    _val_P1.assign(T, 0.0);
    _val_P2.assign(T, 0.0);
    _val_SL_max.assign(T, 0.0);
    _val_SL_min.assign(T, 0.0);
    // Both searches start from the first parent's genotype, which also gives every trait a row
    // with one entry per QTL. The rows are reported later together with the values found for them.
    _gen_SL_max = _geno_P1;
    _gen_SL_min = _geno_P1;
    for (std::size_t t = 0; t < T; ++t) {
        const TraitEffects e = EffectsOf(static_cast<int>(t));
        _val_P1[t] = SnpGenotypeValue(_geno_P1[t], e);
        _val_P2[t] = SnpGenotypeValue(_geno_P2[t], e);
        _val_SL_max[t] = SearchLine(_gen_SL_max[t], e, kHighest, kMarkTie);
        _val_SL_min[t] = SearchLine(_gen_SL_min[t], e, kLowest, kMarkTie);
    }
}

// Builds homozygous parents and their F1 for each trait. A trait with 3 QTL gets kQQ, kQQ, kQQ for
// P1, kqq three times for P2 and kQq three times for F1; a trait without QTL gets empty rows.
void MCIM::EnumGenotypes() {
    // OutSuperior labels its loci from this copy, so it has to stay in step with the genotype rows
    // built below.
    _pred_interval = _qtl_interval;
    const auto T = static_cast<std::size_t>(_trait_num);
    _geno_P1.assign(T, {});
    _geno_P2.assign(T, {});
    _geno_F1.assign(T, {});
    for (std::size_t t = 0; t < T; ++t) {
        const std::size_t Q = EntryOf(_qtl_interval, t).size();
        _geno_P1[t].assign(Q, kQQ);
        _geno_P2[t].assign(Q, kqq);
        _geno_F1[t].assign(Q, kQq);
    }
}

// Only tables that are wholly empty are sized, so effects an engine has already estimated are
// kept. A new table has one empty row per trait, and an empty row is what later tells
// IndividualValues that this kind of effect is absent.
void MCIM::InitPrediction() {
    const auto T = static_cast<std::size_t>(_trait_num);
    for (dmat* m : {&_d, &_aa, &_ad, &_da, &_dd, &_aaa})
        if (m->empty()) m->assign(T, {});
    if (_pred_pairs.empty()) _pred_pairs.assign(T, {});
    if (_epi_sig.empty()) _epi_sig.assign(T, {});
}

void MCIM::DropInsignificant() {
    // An effect whose P-value is above "_SL_effect" counts as 0 from here on.
    const PredictionFilter filter = PredictionFilter::Level(_settings.SL_effect);
    // Each effect table is paired with its own P-values. A new kind of effect needs a pair here,
    // or it would enter the predictions unfiltered.
    const std::pair<dmat*, const dmat*> tables[] = {{&_a, &_a_p},   {&_d, &_d_p},   {&_aa, &_aa_p},
                                                    {&_ad, &_ad_p}, {&_da, &_da_p}, {&_dd, &_dd_p},
                                                    {&_aaa, &_aaa_p}};
    for (const auto& [effects, p] : tables)
        for (std::size_t t = 0; t < effects->size(); ++t) filter.Apply((*effects)[t], EntryOf(*p, t), 0.0);
}

// Collects one trait's rows. Pair and triplet indices are set only when the trait has some.
TraitEffects MCIM::EffectsOf(int t) const {
    const auto i = static_cast<std::size_t>(t);
    TraitEffects e;
    e.a = EntryOf(_a, i);
    e.d = EntryOf(_d, i);
    e.aa = EntryOf(_aa, i);
    e.ad = EntryOf(_ad, i);
    e.da = EntryOf(_da, i);
    e.dd = EntryOf(_dd, i);
    if (i < _pred_pairs.size() && !_pred_pairs[i][0].empty())
        e.pair_idx = {_pred_pairs[i][0], _pred_pairs[i][1]};
    // The effects aaa are handed over only along with their indices. IndividualTripletValues reads
    // one for each triplet with a checked access, so a trait with triplets needs _pred_triplets
    // filled beforehand.
    if (TripletNum(t) > 0 && i < _pred_triplets.size() && !_pred_triplets[i].empty()) {
        e.aaa = EntryOf(_aaa, i);
        e.triplet_idx = _pred_triplets[i];
    }
    return e;
}

// Formats what PredictLines left in the value and genotype tables. Each pair in the source holds a
// general table and its environment counterpart; index -1 asks for the general one and 0 or above
// for an environment.
void MCIM::OutSuperior(int precision, int) {
    _superior_txt.assign(static_cast<std::size_t>(_trait_num), {});
    const SuperiorSource source{{_val_P1, _val_P1_env},
                                {_val_P2, _val_P2_env},
                                {_val_SL_max, _val_SL_max_env},
                                {_val_SL_min, _val_SL_min_env},
                                {_gen_SL_max, _gen_SL_max_env},
                                {_gen_SL_min, _gen_SL_min_env},
                                {_val_F1, _val_F1_env},
                                {_val_SH_max, _val_SH_max_env},
                                {_val_SH_min, _val_SH_min_env},
                                {_gen_SH_max, _gen_SH_max_env},
                                {_gen_SH_min, _gen_SH_min_env}};
    for (int t = 0; t < _trait_num; ++t) {
        const auto i = static_cast<std::size_t>(t);
        // A trait without any QTL, pair or triplet keeps an empty text.
        if (_qtl_num.at(i) == 0 && EpiPairNum(t) == 0 && TripletNum(t) == 0) continue;
        SuperiorTables tables;
        tables.row_QQ = "P1";
        tables.row_qq = "P2";
        for (int iv : _pred_interval.at(i)) tables.locus_labels.push_back(IntervalLabel(iv));
        // Hybrid tables are shown only if an engine has filled the F1 values; PredictLines does
        // not compute them.
        tables.hybrids = !_val_F1.empty();
        tables.general = source.Of(t, -1, tables.hybrids);
        // The environment engines fill one table per environment.
        for (std::size_t e = 0; _env_num > 1 && e < _val_P1_env.size(); ++e)
            tables.env.push_back(source.Of(t, static_cast<int>(e), tables.hybrids));
        _superior_txt[i] = FormatSuperior(tables, precision);
    }
}

void MCIM::EstimateIndividuals() {
    ValueIndividuals();
    OutIndividuals(_settings.precision, 15);
}

// InitIndividuals sets every value to 0 first, because the calculations below add to what is
// there. A second run therefore starts afresh rather than doubling the totals.
void MCIM::ValueIndividuals() {
    EnumGenotypes();
    InitIndividuals();
    InitPrediction();
    DropInsignificant();
    for (int t = 0; t < _trait_num; ++t) {
        const auto i = static_cast<std::size_t>(t);
        const TraitEffects e = EffectsOf(t);
        const int Q = _qtl_num[i], P = EpiPairNum(t), R = TripletNum(t);
        FixedGenotypeRow(_geno_P1[i], e, Q, P, R, kPredictionCoding, _ind_P1[i]);
        FixedGenotypeRow(_geno_P2[i], e, Q, P, R, kPredictionCoding, _ind_P2[i]);
        IndividualValues(t, e, _ind_obs[i][0], _ind_pred[i], _ind_qtl_val[i], _ind_pair_val[i]);
        IndividualTripletValues(t, e, _ind_obs[i][0], _ind_pred[i], _ind_tri_val[i]);
    }
    // The copies are taken before the ranking and are indexed by observation, as the trait's Y is
    // in the residual section.
    if (_settings.out_residuals) {
        _res_pred = _ind_pred;
        _res_qtl_val = _ind_qtl_val;
        _res_pair_val = _ind_pair_val;
    }
    if (std::fabs(_data->Input_flags().est_ind_ratio - 1.0) >= DBL_EPSILON)
        for (int t = 0; t < _trait_num; ++t) {
            const auto i = static_cast<std::size_t>(t);
            // Ranking changes the lists of observation numbers, which are then stored back. With a
            // ratio of 1 this is skipped, the list stays in observation order and the second list
            // stays empty.
            imat lists{_ind_obs[i][0], _ind_obs[i][1]};
            SortIndividuals(_ind_pred[i], lists, _ind_count[i], _ind_labels[i]);
            _ind_obs[i] = {lists[0], lists[1]};
        }
}

// Sizes everything for the individuals and sets it to 0. A parental row holds the total at entry
// 0, then the QTL, the pairs and the triplets: with Q = 3, P = 2 and R = 1 it has 7 entries, QTL
// at 1 to 3, pairs at 4 and 5, the triplet at 6.
void MCIM::InitIndividuals() {
    const auto T = static_cast<std::size_t>(_trait_num);
    _ind_labels.assign(T, {});
    _ind_obs.assign(T, {});
    _ind_count.assign(T, 0);
    _ind_pred.assign(T, {});
    _ind_P1.assign(T, {});
    _ind_P2.assign(T, {});
    _ind_qtl_val.assign(T, {});
    _ind_pair_val.assign(T, {});
    _ind_tri_val.assign(T, {});
    for (int t = 0; t < _trait_num; ++t) {
        const auto i = static_cast<std::size_t>(t);
        _ind_labels[i] = _data->Ind_labels(DataTrait(t));
        ListObservations(t, -1, _ind_obs[i][0], _ind_count[i]);
        const auto n = static_cast<std::size_t>(_ind_count[i]);
        const auto Q = static_cast<std::size_t>(_qtl_num[i]);
        const auto P = static_cast<std::size_t>(EpiPairNum(t));
        const auto R = static_cast<std::size_t>(TripletNum(t));
        _ind_pred[i].assign(n, 0.0);
        _ind_P1[i].assign(Q + P + R + 1, 0.0);
        _ind_P2[i].assign(Q + P + R + 1, 0.0);
        _ind_qtl_val[i].assign(Q, dvec(n, 0.0));
        _ind_pair_val[i].assign(P, dvec(n, 0.0));
        _ind_tri_val[i].assign(R, dvec(n, 0.0));
    }
    // With environments the same per environment: each environment's observations, and
    // one value per observation of the trait, which its own environment's effects give.
    _ind_obs_env.clear();
    _ind_count_env.clear();
    _ind_P1_env.clear();
    _ind_P2_env.clear();
    _ind_pred_env.clear();
    _ind_qtl_val_env.clear();
    _ind_pair_val_env.clear();
    // The environment tables were cleared above, so with a single environment nothing from an
    // earlier run remains.
    if (_env_num <= 1) return;
    const auto E = static_cast<std::size_t>(_env_num);
    _ind_obs_env.assign(E, std::vector<std::array<ivec, 2>>(T));
    _ind_count_env.assign(E, ivec(T, 0));
    _ind_P1_env.assign(E, dmat(T));
    _ind_P2_env.assign(E, dmat(T));
    // These copies are still all 0 and serve for their shape. They have no environment index,
    // since an observation belongs to one environment and needs a single slot.
    _ind_pred_env = _ind_pred;
    _ind_qtl_val_env = _ind_qtl_val;
    _ind_pair_val_env = _ind_pair_val;
    for (std::size_t e = 0; e < E; ++e)
        for (int t = 0; t < _trait_num; ++t) {
            const auto i = static_cast<std::size_t>(t);
            ListObservations(t, static_cast<int>(e), _ind_obs_env[e][i][0], _ind_count_env[e][i]);
            _ind_P1_env[e][i] = _ind_P1[i];
            _ind_P2_env[e][i] = _ind_P2[i];
        }
}

// Lists observation numbers, counted from 0: all of the trait's for a negative env, else those
// whose label equals the environment's name. Labels A, B, A and the name A give 0 and 2 with a
// count of 2; a name that no label matches gives an empty list and 0.
void MCIM::ListObservations(int t, int env, ivec& out, int& count) const {
    out.clear();
    if (env < 0) {
        for (int o = 0; o < _obs_num.at(static_cast<std::size_t>(t)); ++o) out.push_back(o);
    } else {
        const std::vector<std::string> labels = _data->Env_labels(DataTrait(t));
        const std::string name = _data->Env_names().at(static_cast<std::size_t>(env));
        for (std::size_t o = 0; o < labels.size(); ++o)
            if (labels[o] == name) out.push_back(static_cast<int>(o));
    }
    count = static_cast<int>(out.size());
}

// Adds each effect times its coefficient to the observations listed in obs; the others are
// untouched, so a caller can pass one environment's list. The mean is not part of the total, and
// total and parts must be sized and set to 0 beforehand.
void MCIM::IndividualValues(int t, const TraitEffects& e, const ivec& obs, dvec& total, dmat& qtl,
                            dmat& pair) const {
    const auto i = static_cast<std::size_t>(t);
    const std::size_t n = total.size();
    // The same amount goes to the total and to the locus's or pair's own part, which keeps the
    // total equal to the sum of its parts. A coefficient of -1 with an effect of 0.5 takes 0.5 off
    // both.
    auto add = [&](dvec& part, const dvec& coeff, double effect) {
        if (coeff.size() != n || part.size() != n)
            throw kels::Error(
                "The size of the coefficients and the observations mismatch! MCIM::IndividualValues");
        for (int o : obs) {
            const double v = coeff.at(static_cast<std::size_t>(o)) * effect;
            total[static_cast<std::size_t>(o)] += v;
            part[static_cast<std::size_t>(o)] += v;
        }
    };
    // MCIM's own DomCoeff leaves its vector untouched. An engine that estimates dominance must
    // supply one that fills it, or the size check in add throws.
    const bool dominance = !e.d.empty();
    dvec x, z;
    for (int j = 0; j < _qtl_num[i]; ++j) {
        const auto jj = static_cast<std::size_t>(j);
        PositionCoeff(x, t, _qtl_interval[i][jj], _qtl_pos[i][jj]);
        add(qtl.at(jj), x, e.a.at(jj));
        if (dominance) {
            DomCoeff(z, t, _qtl_interval[i][jj], _qtl_pos[i][jj]);
            add(qtl[jj], z, e.d.at(jj));
        }
    }
    // The dominance interactions are added only when all three kinds are present; otherwise a pair
    // contributes its aa effect alone.
    const bool pair_dominance = !e.ad.empty() && !e.da.empty() && !e.dd.empty();
    dvec x1, x2, z1, z2, prod;
    for (int k = 0; k < EpiPairNum(t); ++k) {
        const auto kk = static_cast<std::size_t>(k);
        const auto& iv = _epi_interval.at(i);
        const auto& pos = _epi_pos.at(i);
        PositionCoeff(x1, t, iv[0].at(kk), pos[0].at(kk));
        PositionCoeff(x2, t, iv[1].at(kk), pos[1].at(kk));
        MatFunc::comp_product(x1, x2, prod);
        add(pair.at(kk), prod, e.aa.at(kk));
        if (!pair_dominance) continue;
        DomCoeff(z1, t, iv[0][kk], pos[0][kk]);
        DomCoeff(z2, t, iv[1][kk], pos[1][kk]);
        // The order of the loci matters: ad takes the additive coefficient of the first locus and
        // the dominance coefficient of the second, and da the reverse.
        MatFunc::comp_product(x1, z2, prod);
        add(pair[kk], prod, e.ad.at(kk));
        MatFunc::comp_product(z1, x2, prod);
        add(pair[kk], prod, e.da.at(kk));
        MatFunc::comp_product(z1, z2, prod);
        add(pair[kk], prod, e.dd.at(kk));
    }
}

void MCIM::IndividualTripletValues(int t, const TraitEffects& e, const ivec& obs, dvec& total, dmat& tri) const {
    const auto i = static_cast<std::size_t>(t);
    dvec x, prod;
    for (int k = 0; k < TripletNum(t); ++k) {
        const auto kk = static_cast<std::size_t>(k);
        // The product starts at 1 and takes in one locus at a time, so coefficients 1, -1 and -1
        // give 1 and the full aaa effect is added. It is formed for all observations, but only
        // those in obs receive it.
        prod.assign(total.size(), 1.0);
        for (std::size_t l = 0; l < 3; ++l) {
            PositionCoeff(x, t, _tri_interval.at(i)[l].at(kk), _tri_pos.at(i)[l].at(kk));
            if (x.size() != prod.size())
                throw kels::Error("The size of the coefficients and the observations mismatch! MCIM::IndividualValues");
            for (std::size_t o = 0; o < x.size(); ++o) prod[o] *= x[o];
        }
        for (int o : obs) {
            const double v = prod.at(static_cast<std::size_t>(o)) * e.aaa.at(kk);
            total[static_cast<std::size_t>(o)] += v;
            tri.at(kk)[static_cast<std::size_t>(o)] += v;
        }
    }
}

// Writes one block for the trait and, with several environments, one more for each. Columns appear
// only for effects flagged significant, while the total holds every effect the filter kept, so the
// shown columns need not add up to it.
void MCIM::OutIndividuals(int precision, int) {
    _ind_txt.assign(static_cast<std::size_t>(_trait_num), {});
    const double r = _data->Input_flags().est_ind_ratio;
    const bool by_env = _env_num > 1 && !_ind_obs_env.empty();
    for (int t = 0; t < _trait_num; ++t) {
        const auto i = static_cast<std::size_t>(t);
        const int P = EpiPairNum(t), R = TripletNum(t);
        if (_qtl_num.at(i) == 0 && P == 0 && R == 0) continue;
        const int Q = _qtl_num[i];
        // The shown QTL and pairs: their heads and their entries in the parental rows.
        std::vector<std::string> heads;
        std::vector<std::size_t> shown;
        for (int j = 0; j < Q; ++j) {
            const auto jj = static_cast<std::size_t>(j);
            // The size is tested first, so a missing or short flag table hides the locus instead
            // of being read past its end.
            if (EntryOf(_qtl_sig, i).size() <= jj || _qtl_sig[i][jj] != 1) continue;
            heads.push_back(IntervalLabel(_qtl_interval[i][jj]));
            shown.push_back(jj + 1);
        }
        for (int k = 0; k < P; ++k) {
            const auto kk = static_cast<std::size_t>(k);
            if (EntryOf(_epi_sig, i).size() <= kk || _epi_sig[i][kk] != 1) continue;
            heads.push_back(IntervalLabel(_epi_interval[i][0][kk]) + "/" + IntervalLabel(_epi_interval[i][1][kk]));
            // Pairs follow the total and the Q loci in the parental rows: with Q = 3 the first
            // pair is entry 4.
            shown.push_back(static_cast<std::size_t>(Q) + 1 + kk);
        }
        for (int k = 0; k < R; ++k) {
            const auto kk = static_cast<std::size_t>(k);
            if (EntryOf(_tri_sig, i).size() <= kk || _tri_sig[i][kk] != 1) continue;
            heads.push_back(IntervalLabel(_tri_interval[i][0][kk]) + "/" + IntervalLabel(_tri_interval[i][1][kk]) +
                            "/" + IntervalLabel(_tri_interval[i][2][kk]));
            shown.push_back(static_cast<std::size_t>(Q + P) + 1 + kk);
        }
        auto write = [&](std::ostream& os, const std::string& value_head, const dvec& P1, const dvec& P2,
                         const dvec& total, const dmat& qtl, const dmat& pair, const std::array<ivec, 2>& obs,
                         int count) {
            RankingTable table;
            table.value_head = value_head;
            table.column_heads = heads;
            table.P1.push_back(P1.at(0));
            table.P2.push_back(P2.at(0));
            for (std::size_t c : shown) {
                table.P1.push_back(P1.at(c));
                table.P2.push_back(P2.at(c));
                const auto QP = static_cast<std::size_t>(Q + P);
                // Turns a parental-row entry back into its value column. With Q = 3 and P = 2,
                // entry 3 is the last QTL, entry 4 the first pair and entry 6 the first triplet.
                table.columns.push_back(c <= static_cast<std::size_t>(Q) ? &qtl.at(c - 1)
                                        : c <= QP ? &pair.at(c - 1 - static_cast<std::size_t>(Q))
                                                  : &EntryOf(_ind_tri_val, i).at(c - 1 - QP));
            }
            table.names = &_ind_labels[i];
            table.total = &total;
            // The table keeps only a pointer to this list, so the list must live until
            // OutRankingTables has returned.
            const imat order{obs[0], obs[1]};
            table.order = &order;
            table.count = count;
            table.whole = std::fabs(r - 1.0) < DBL_EPSILON;
            // Every block lists as many rows as the trait's whole list asks for.
            table.rows = static_cast<int>(_ind_count[i] * r);
            // The conversion cuts the fraction off: a ratio of 0.125 gives 12.
            table.percent = static_cast<int>(r * 100.0);
            table.name_tab = kFamily.name_tab;
            OutRankingTables(os, table);
        };
        std::ostringstream os;
        report::TableFormat(os, precision);
        // The width applies only to the next item written, and the newline inside that text counts
        // as one of the 20 characters.
        os << "_individual_genotype_value" << std::setw(20) << "\n_general" << "Mean: " << _mu[i];
        write(os, "G", _ind_P1[i], _ind_P2[i], _ind_pred[i], _ind_qtl_val[i], _ind_pair_val[i], _ind_obs[i],
              _ind_count[i]);
        for (std::size_t e = 0; by_env && e < _ind_obs_env.size(); ++e) {
            const std::string k = std::to_string(e + 1);
            // An environment without an estimated effect shows the plain mean. With a mean of 10
            // and an effect of -0.5 the heading shows 9.5.
            const double env_eff = e < EntryOf(_env_eff, i).size() ? _env_eff[i][e] : 0.0;
            os << "\n\n" << std::setw(20) << "_environment_" + k << "Mean: " << _mu[i] + env_eff;
            // The parental rows, lists and counts are taken by environment and trait, the values
            // by trait alone; the environment's list picks out its observations.
            write(os, "G+GE" + k, _ind_P1_env[e][i], _ind_P2_env[e][i], _ind_pred_env[i], _ind_qtl_val_env[i],
                  _ind_pair_val_env[i], _ind_obs_env[e][i], _ind_count_env[e][i]);
        }
        _ind_txt[i] = os.str();
    }
}
