// Superior-genotype prediction of the SNP engines: the prediction loci of every trait,
// the prediction's effect filter, the values of the all-QQ and all-qq lines, the
// superior lines (and, for the dominance engines, the F1 and the superior hybrids),
// once with the general effects and once per environment with its G+GE effects.
#include <sstream>

#include "data/data.h"
#include "predict/EffectFilter.h"
#include "predict/GenotypeLabels.h"
#include "predict/LineSearch.h"
#include "predict/SuperiorTables.h"
#include "snp/MCIM_S.h"
#include "snp/TraitTables.h"

using trait_tables::Entry;
using trait_tables::OneEntryPerTrait;

// Runs the prediction for lines only, so the F1 and hybrid results are not computed and their
// environment pointers stay null.
void MCIM_S::PredictSuperior() { PredictGenotypes(false); }

// Rebuilds the prediction loci of each trait from its QTL, pairs and triplets. The SNP list, the
// pair and triplet indices and the three code lists come from one result and have to be replaced
// together, because positions in the codes and indices refer to that SNP list.
void MCIM_S::PredictionSnps() {
    trait_tables::Reset<std::vector<ivec>>({&_sup_snp, &_codes_QQ, &_codes_qq, &_codes_Qq}, _trait_num);
    trait_tables::Reset<std::vector<imat>>({&_sup_pair_idx, &_sup_triplet_idx}, _trait_num);
    for (int t = 0; t < _trait_num; ++t) {
        PredictionLoci loci = MakePredictionLoci(Entry(_qtl_snp, t), Entry(_pair_snp, t),
                                                 EpiPairNum(t), Entry(_triplet_snp, t), TripletNum(t));
        _sup_snp[t] = std::move(loci.snps);
        _sup_pair_idx[t] = std::move(loci.pair_idx);
        _sup_triplet_idx[t] = std::move(loci.triplet_idx);
        _codes_QQ[t] = std::move(loci.codes_QQ);
        _codes_qq[t] = std::move(loci.codes_qq);
        _codes_Qq[t] = std::move(loci.codes_Qq);
    }
}

// Makes the tables of terms that a model may lack addressable by trait, before the filter and
// EffectsOf go through them. The shown flags of pairs and triplets are treated alike because
// OutIndividuals reads them for each trait.
void MCIM_S::InitEffectTables() {
    for (dmat* table : {&_d, &_aa, &_ad, &_da, &_dd, &_aaa, &_ddd}) OneEntryPerTrait(*table, _trait_num);
    OneEntryPerTrait(_pair_row_shown, _trait_num);
    OneEntryPerTrait(_triplet_row_shown, _trait_num);
}

void MCIM_S::InitEnvEffectTables() {
    for (std::vector<dmat>* table : {&_de, &_aae, &_ade, &_dae, &_dde, &_aaae, &_ddde})
        OneEntryPerTrait(*table, _trait_num);
}

// Filters the general effects in place, using their p-values and the trait's phenotypic variance,
// so the variance must have been computed before. Superior prediction and individual values both
// call this; when both run, the second works on effects that are already filtered.
void MCIM_S::DropWeakEffects() {
    const PredictionFilter filter = PredictionFilter::FromSettings(_settings, _data->Input_flags());
    const std::pair<dmat*, const dmat*> tables[] = {{&_a, &_a_p},   {&_d, &_d_p},   {&_aa, &_aa_p},
                                                    {&_ad, &_ad_p}, {&_da, &_da_p}, {&_dd, &_dd_p},
                                                    {&_aaa, &_aaa_p}, {&_ddd, &_ddd_p}};
    // A table with no entry for the trait is passed over, so an engine that does not estimate a
    // term needs no special case.
    for (int t = 0; t < _trait_num; ++t)
        for (const auto& [effects, p] : tables)
            if (t < static_cast<int>(effects->size()))
                filter.Apply((*effects)[t], Entry(*p, t), Entry(_var_P, t));
}

// The environment counterpart of DropWeakEffects. The general effects are left alone here, and
// EffectsOf combines them with the filtered environment effects afterwards.
void MCIM_S::DropWeakEnvEffects() {
    const PredictionFilter filter = PredictionFilter::FromSettings(_settings, _data->Input_flags());
    const std::pair<std::vector<dmat>*, const std::vector<dmat>*> tables[] = {
        {&_ae, &_ae_p},   {&_de, &_de_p},   {&_aae, &_aae_p},   {&_ade, &_ade_p},
        {&_dae, &_dae_p}, {&_dde, &_dde_p}, {&_aaae, &_aaae_p}, {&_ddde, &_ddde_p}};
    for (int t = 0; t < _trait_num; ++t)
        for (const auto& [effects, p] : tables)
            if (t < static_cast<int>(effects->size()))
                filter.ApplyEnv((*effects)[t], Entry(*p, t), Entry(_var_P, t));
}

// Collects a trait's effects for one prediction. A negative env copies the general effects;
// otherwise each list is what EnvEffect makes of the general list and that environment's effects.
// It reads the current tables, so the filters must run first.
TraitEffects MCIM_S::EffectsOf(int t, int env) const {
    TraitEffects e;
    // Each row ties an output list to its general and environment tables. A new term would need a
    // row here as well as in both filters and both table initialisers.
    const std::pair<dvec*, std::pair<const dmat*, const std::vector<dmat>*>> lists[] = {
        {&e.a, {&_a, &_ae}},   {&e.d, {&_d, &_de}},   {&e.aa, {&_aa, &_aae}},   {&e.ad, {&_ad, &_ade}},
        {&e.da, {&_da, &_dae}}, {&e.dd, {&_dd, &_dde}}, {&e.aaa, {&_aaa, &_aaae}}, {&e.ddd, {&_ddd, &_ddde}}};
    for (const auto& [out, tables] : lists) {
        const dvec& general = Entry(*tables.first, t);
        *out = env < 0 ? general : EnvEffect(env, general, Entry(*tables.second, t));
    }
    // The pair and triplet indices come from PredictionSnps and belong to the same loci as the
    // genotype codes, so the codes passed along with these effects must come from that call or
    // from a search started from it.
    e.pair_idx = Entry(_sup_pair_idx, t);
    e.triplet_idx = Entry(_sup_triplet_idx, t);
    return e;
}

// Gives one total per trait for a fixed genotype. FixedGenotypeRows in the individuals section
// also keeps the single terms.
void MCIM_S::FixedGenotypeValues(const std::vector<ivec>& codes, int env, dvec& out) const {
    out.assign(_trait_num, 0.0);
    for (int t = 0; t < _trait_num; ++t) out[t] = SnpGenotypeValue(Entry(codes, t), EffectsOf(t, env));
}

namespace {

// One search of every trait from its start codes.
template <class Search>
void SearchTraits(const MCIM_S& engine, const std::vector<ivec>& start, int env, dvec& values,
                  std::vector<ivec>& codes, int direction, Search search) {
    values.resize(engine._trait_num, 0.0);
    // The search changes the codes it is given, so it works on a copy and the start codes stay
    // usable for the next search. Traits beyond the end of start get an empty code list.
    codes = start;
    codes.resize(engine._trait_num);
    for (int t = 0; t < engine._trait_num; ++t) values[t] = search(codes[t], engine.EffectsOf(t, env), direction);
}

}  // namespace

// The direction chooses between the highest and the lowest value. The values and the codes that
// reach them are returned side by side, one entry per trait.
void MCIM_S::SearchSuperiorLine(const std::vector<ivec>& start, int env, dvec& values,
                                std::vector<ivec>& codes, int direction) const {
    SearchTraits(*this, start, env, values, codes, direction,
                 [](ivec& c, const TraitEffects& e, int dir) { return SearchLine(c, e, dir); });
}

// Same procedure with the hybrid search. Its start codes are the superior line codes found in the
// same direction, so SearchSuperiorLine has to run first.
void MCIM_S::SearchSuperiorHybrid(const std::vector<ivec>& start, int env, dvec& values,
                                  std::vector<ivec>& codes, int direction) const {
    SearchTraits(*this, start, env, values, codes, direction,
                 [](ivec& c, const TraitEffects& e, int dir) { return SearchHybrid(c, e, dir); });
}

// Prepares loci and filtered effects once, then repeats the same prediction for the general
// effects and for each environment. The texts are made last from the stored results.
void MCIM_S::PredictGenotypes(bool hybrids) {
    const int E = _env_num;
    PredictionSnps();
    InitEffectTables();
    DropWeakEffects();
    // One prediction with the general effects (env -1) or an environment's.
    auto predict = [&](int env, dvec& gv_QQ, dvec& gv_qq, dvec& sl_plus, dvec& sl_minus,
                       std::vector<ivec>& sl_plus_code, std::vector<ivec>& sl_minus_code, dvec* gv_F1,
                       dvec* sh_plus, dvec* sh_minus, std::vector<ivec>* sh_plus_code,
                       std::vector<ivec>* sh_minus_code) {
        FixedGenotypeValues(_codes_QQ, env, gv_QQ);
        FixedGenotypeValues(_codes_qq, env, gv_qq);
        SearchSuperiorLine(_codes_QQ, env, sl_plus, sl_plus_code, kHighest);
        // The search for the lowest line also starts from the all-QQ codes; only the direction
        // differs.
        SearchSuperiorLine(_codes_QQ, env, sl_minus, sl_minus_code, kLowest);
        // Leaves before the hybrid pointers are used, since the environment calls pass null for
        // them when no hybrids are wanted.
        if (!hybrids) return;
        FixedGenotypeValues(_codes_Qq, env, *gv_F1);
        SearchSuperiorHybrid(sl_plus_code, env, *sh_plus, *sh_plus_code, kHighest);
        SearchSuperiorHybrid(sl_minus_code, env, *sh_minus, *sh_minus_code, kLowest);
    };
    // OutSuperior takes a filled _gv_F1 as the sign that hybrids were predicted. Clearing it keeps
    // values of an earlier hybrid run from switching the hybrid tables on.
    _gv_F1.clear();
    predict(-1, _gv_QQ, _gv_qq, _SL_plus, _SL_minus, _SL_plus_code, _SL_minus_code, &_gv_F1, &_SH_plus,
            &_SH_minus, &_SH_plus_code, &_SH_minus_code);
    if (E > 1) {
        // The outer lists need one slot per environment before the loop below takes references to
        // them.
        for (dmat* table : {&_gv_QQ_env, &_gv_qq_env, &_SL_plus_env, &_SL_minus_env})
            table->assign(E, {});
        _SL_plus_code_env.assign(E, {});
        _SL_minus_code_env.assign(E, {});
        if (hybrids) {
            for (dmat* table : {&_gv_F1_env, &_SH_plus_env, &_SH_minus_env}) table->assign(E, {});
            _SH_plus_code_env.assign(E, {});
            _SH_minus_code_env.assign(E, {});
        }
        InitEnvEffectTables();
        // This must come after the general prediction's filter and before the loop, so each
        // environment combines general and environment effects that have both been filtered.
        DropWeakEnvEffects();
        for (int e = 0; e < E; ++e)
            predict(e, _gv_QQ_env[e], _gv_qq_env[e], _SL_plus_env[e], _SL_minus_env[e], _SL_plus_code_env[e],
                    _SL_minus_code_env[e], hybrids ? &_gv_F1_env[e] : nullptr,
                    hybrids ? &_SH_plus_env[e] : nullptr, hybrids ? &_SH_minus_env[e] : nullptr,
                    hybrids ? &_SH_plus_code_env[e] : nullptr, hybrids ? &_SH_minus_code_env[e] : nullptr);
    }
    OutSuperior();
}

void MCIM_S::OutSuperior() {
    _text_superior.assign(_trait_num, {});
    const bool hybrids = !_gv_F1.empty();
    // With one environment the count is set to 0, because no environment results were computed and
    // the general tables stand alone.
    const int E = _env_num > 1 ? _env_num : 0;
    // The members are set by position, each from a general table and its environment table. Their
    // order must follow the declaration of SuperiorSource, or results would appear under the wrong
    // heading.
    const SuperiorSource source{{_gv_QQ, _gv_QQ_env},
                                {_gv_qq, _gv_qq_env},
                                {_SL_plus, _SL_plus_env},
                                {_SL_minus, _SL_minus_env},
                                {_SL_plus_code, _SL_plus_code_env},
                                {_SL_minus_code, _SL_minus_code_env},
                                {_gv_F1, _gv_F1_env},
                                {_SH_plus, _SH_plus_env},
                                {_SH_minus, _SH_minus_env},
                                {_SH_plus_code, _SH_plus_code_env},
                                {_SH_minus_code, _SH_minus_code_env}};
    for (int t = 0; t < _trait_num; ++t) {
        // A trait with no loci keeps an empty text, although a value was stored for it in each
        // result list.
        if (Entry(_qtl_num, t) <= 0 && EpiPairNum(t) <= 0 && TripletNum(t) <= 0) continue;
        SuperiorTables tables;
        tables.hybrids = hybrids;
        for (int snp : _sup_snp[t]) {
            std::ostringstream label;
            // Width 0 gives the label without padding, so FormatSuperior receives the plain locus
            // name.
            OutQtlLabel(label, 0, snp);
            tables.locus_labels.push_back(label.str());
        }
        tables.general = source.Of(t, -1, hybrids);
        for (int e = 0; e < E; ++e) tables.env.push_back(source.Of(t, e, hybrids));
        _text_superior[t] = FormatSuperior(tables, _settings.precision);
    }
}
