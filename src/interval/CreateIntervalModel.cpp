// The marker-interval engine factory.
#include "interval/CreateIntervalModel.h"

#include <iostream>

#include "base/Error.h"
#include "base/ShownText.h"
#include "cfg/RunSettings.h"
#include "data/RunRequest.h"
#include "data/data.h"
#include "interval/HetQTL.h"
#include "interval/MCIM_D.h"
#include "interval/MCIM_DE.h"
#include "interval/MCIM_DI_B.h"
#include "interval/MCIM_DIE_B.h"
#include "interval/MCIM_E.h"
#include "interval/MCIM_I.h"
#include "interval/MCIM_IE.h"
#include "interval/MCIM_MV.h"
#include "interval/MCIM_MT.h"
#include "interval/MCIM_T.h"
#include "select/HetMkSlct.h"
#include "select/mk_slct.h"
#include "select/mk_slct_D.h"
#include "select/mk_slct_DE.h"
#include "select/mk_slct_DI_B.h"
#include "select/mk_slct_DIE_A.h"
#include "select/mk_slct_E.h"
#include "select/mk_slct_I.h"
#include "select/mk_slct_IE.h"
#include "select/mk_slct_MV.h"
#include "select/mk_slct_MT.h"
#include "select/mk_slct_T.h"

namespace {

enum class Model { additive, dominance, none };

// Population codes: 0 DH, 1 RIL, 2 and 3 backcrosses, 4 BxFy, 5 F2, 6 IF2, 9 RIX (7, 8
// and the SNP codes 10, 11 have no marker-interval model). Populations of more than two
// founder lines have the additive model for DH and RIL and the dominance model for IF2
// and RIX only.
Model ModelOf(int pop_code, bool two_founders) {
    switch (pop_code) {
        case 0: case 1: return Model::additive;
        case 2: case 3: case 4: return two_founders ? Model::additive : Model::none;
        case 5: return two_founders ? Model::dominance : Model::none;
        case 6: case 9: return Model::dominance;
        default: return Model::none;
    }
}

[[noreturn]] void NoModel() { throw kels::Error("Invalid QTL mapping model selection!"); }

// The engine of a family: its name with the suffix of the model's terms, e.g. "MCIM" +
// "_DIE_A". With environments the E joins the other letters: I + E is "IE", DI_A + E
// is "DIE_A".
std::string WithEnv(const std::string& letters, bool env) {
    if (!env) return letters;
    if (letters.empty()) return "_E";
    const std::size_t cut = letters.find("_", 1);
    return cut == std::string::npos ? letters + "E" : letters.substr(0, cut) + "E" + letters.substr(cut);
}

// The engines built so far, each with the selector it is made with.
using Builder = std::unique_ptr<MCIM> (*)(const data&, const RunSettings&);

template <class Engine, class Selector>
std::unique_ptr<MCIM> Build(const data& pData, const RunSettings& settings) {
    // The engine takes the selector over as it is built; a constructor that throws
    // leaves nothing behind.
    return std::make_unique<Engine>(pData, settings, std::make_unique<Selector>(pData));
}

struct BuiltEngine {
    const char* engine;
    const char* selector;
    Builder build;
};

const BuiltEngine kBuilt[] = {
    {"MCIM", "mk_slct", &Build<MCIM, mk_slct>},
    {"MCIM_D", "mk_slct_D", &Build<MCIM_D, mk_slct_D>},
    {"HetQTL", "HetMkSlct", &Build<HetQTL, HetMkSlct>},
    {"MCIM_E", "mk_slct_E", &Build<MCIM_E, mk_slct_E>},
    {"MCIM_DE", "mk_slct_DE", &Build<MCIM_DE, mk_slct_DE>},
    // The pair engine with the interval-pair selector, and without the two-dimensional
    // scan ("-2d 0": pairs among the QTL).
    {"MCIM_I", "mk_slct_I", &Build<MCIM_I, mk_slct_I>},
    {"MCIM_I", "mk_slct", &Build<MCIM_I, mk_slct>},
    // The dominance pair engines (a and d per QTL; aa, or aa, ad, da and dd per pair).
    {"MCIM_DI_A", "mk_slct_DI_A", &Build<MCIM_DI_A, mk_slct_DI_A>},
    {"MCIM_DI_A", "mk_slct_D", &Build<MCIM_DI_A, mk_slct_D>},
    {"MCIM_DI_B", "mk_slct_DI_B", &Build<MCIM_DI_B, mk_slct_DI_B>},
    {"MCIM_DI_B", "mk_slct_D", &Build<MCIM_DI_B, mk_slct_D>},
    {"MCIM_IE", "mk_slct_IE", &Build<MCIM_IE, mk_slct_IE>},
    {"MCIM_IE", "mk_slct_E", &Build<MCIM_IE, mk_slct_E>},
    {"MCIM_DIE_A", "mk_slct_DIE_A", &Build<MCIM_DIE_A, mk_slct_DIE_A>},
    {"MCIM_DIE_A", "mk_slct_DE", &Build<MCIM_DIE_A, mk_slct_DE>},
    {"MCIM_DIE_B", "mk_slct_DIE_B", &Build<MCIM_DIE_B, mk_slct_DIE_B>},
    {"MCIM_DIE_B", "mk_slct_DE", &Build<MCIM_DIE_B, mk_slct_DE>},
    // Trait groups without epistasis.
    {"MCIM_MV", "mk_slct_MV", &Build<MCIM_MV, mk_slct_MV>},
    {"MCIM_MV_D", "mk_slct_MV_D", &Build<MCIM_MV_D, mk_slct_MV_D>},
    {"MCIM_MV_E", "mk_slct_MV_E", &Build<MCIM_MV_E, mk_slct_MV_E>},
    {"MCIM_MV_DE", "mk_slct_MV_DE", &Build<MCIM_MV_DE, mk_slct_MV_DE>},
    {"MCIM_MT", "mk_slct_MT", &Build<MCIM_MT, mk_slct_MT>},
    // The triplet engine: with the triplet selector for the 3D scan ("T 3D"), else
    // triplets among the loci of the pair search (with or without its 2D scan).
    {"MCIM_T", "mk_slct_T", &Build<MCIM_T, mk_slct_T>},
    {"MCIM_T", "mk_slct_I", &Build<MCIM_T, mk_slct_I>},
    {"MCIM_T", "mk_slct", &Build<MCIM_T, mk_slct>},
};

Builder BuilderOf(const IntervalModelChoice& choice) {
    for (const BuiltEngine& b : kBuilt)
        if (choice.engine == b.engine && choice.selector == b.selector) return b.build;
    return nullptr;
}

}  // namespace

IntervalModelInputs IntervalModelInputs::Of(const data& pData, const RunSettings& settings) {
    IntervalModelInputs in;
    in.heterosis_qtl = pData.Has_HetQTL();
    in.pop_code = pData.Pop_code();
    in.env_num = pData.Env_num();
    in.founder_num = pData.Founder_num();
    in.trait_groups = pData.Is_multi_trait();
    in.epistasis = settings.map_epistasis;
    in.high_order = settings.high_order_epistasis;
    in.scan_2D = settings.scan_2d;
    in.triplets = pData.Input_flags().map_triplet;
    in.scan_3D = pData.Input_flags().scan_3d;
    return in;
}

IntervalModelChoice ChooseIntervalModel(const IntervalModelInputs& in) {
    const bool env = in.env_num > 1;
    const bool two = in.founder_num == 2;
    const Model model = ModelOf(in.pop_code, two);
    // The heterosis-QTL engine scans dominance in a two-founder single-trait population;
    // several environments are allowed, epistasis is not consulted.
    if (in.heterosis_qtl) {
        if (!two || in.trait_groups || model != Model::dominance) NoModel();
        return {"HetQTL", "HetMkSlct"};
    }
    // Engine letters and the one-dimensional selector letters of the model; the pair
    // selectors carry the engine's letters.
    auto choice = [env](const std::string& family, const std::string& letters, const std::string& slct_letters,
                        bool pair_selector) {
        const std::string selector = pair_selector ? WithEnv(letters, env) : WithEnv(slct_letters, env);
        return IntervalModelChoice{"MCIM" + family + WithEnv(letters, env), "mk_slct" + family + selector};
    };
    if (in.trait_groups) {
        if (!two || model == Model::none) NoModel();
        if (!in.epistasis)
            return choice("_MV", model == Model::additive ? "" : "_D", model == Model::additive ? "" : "_D", false);
        if (model == Model::additive) return choice("_MV", "_I", "", in.scan_2D);
        return choice("_MV", in.high_order ? "_DI_B" : "_DI_A", "_D", in.scan_2D);
    }
    if (in.epistasis && in.triplets) {
        if (!two || model != Model::additive) throw kels::Error("Invalid triplet interaction model selection!");
        const std::string slct = in.scan_3D ? "_T" : in.scan_2D ? "_I" : "";
        return {"MCIM" + WithEnv("_T", env), "mk_slct" + WithEnv(slct, env)};
    }
    if (model == Model::none) NoModel();
    const std::string family = two ? "" : "_MT";
    if (!in.epistasis)
        return choice(family, model == Model::additive ? "" : "_D", model == Model::additive ? "" : "_D", false);
    if (model == Model::additive) return choice(family, "_I", "", in.scan_2D);
    // Multi-way crosses have no high-order form.
    const std::string pairs = !two || !in.high_order ? "_DI_A" : "_DI_B";
    return choice(family, pairs, "_D", in.scan_2D);
}

bool IntervalModelAvailable(const IntervalModelChoice& choice) { return BuilderOf(choice) != nullptr; }

std::unique_ptr<MCIM> CreateIntervalModel(const data& pData, const RunSettings& settings) {
    const IntervalModelInputs in = IntervalModelInputs::Of(pData, settings);
    const IntervalModelChoice choice = [&] {
        try {
            return ChooseIntervalModel(in);
        } catch (const kels::Error& e) {
            // The choice knows only the inputs; the message names the file and what was asked.
            throw model_error(e.what(), pData, settings);
        }
    }();
    // The engines of trait groups and of heterosis QTL map no triplets.
    if (in.triplets && in.epistasis && (in.trait_groups || in.heterosis_qtl))
        std::cout << "The triplets asked for in \"" << kels::shown_text(pData.Pop_file()) << "\" are not mapped by "
                  << choice.engine << " (" << (in.heterosis_qtl ? "\"_HeterosisQTL yes\"" : "trait groups")
                  << "): it maps without them.\n\n";
    if (const Builder build = BuilderOf(choice)) return build(pData, settings);
    std::string msg = "The marker-interval engine " + choice.engine + " (with " + choice.selector +
                      ") is not available yet";
    // The same data without epistasis (the data reader refuses a triplet request then).
    if (in.epistasis && !in.heterosis_qtl) {
        IntervalModelInputs without = in;
        without.epistasis = false;
        without.triplets = false;
        if (IntervalModelAvailable(ChooseIntervalModel(without))) msg += "; run without epistasis with \"-me 0\"";
    }
    throw kels::Error(msg + "!");
}
