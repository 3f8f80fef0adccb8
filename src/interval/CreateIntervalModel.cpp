// The marker-interval engine factory.
#include "interval/CreateIntervalModel.h"

#include "cfg/Options.h"
#include "data/InputFlags.h"
#include "data/data.h"
#include "select/mk_slct.h"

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

[[noreturn]] void NoModel() { throw "Invalid QTL mapping model selection!"; }

// The engine of a family: its name with the suffix of the model's terms, e.g. "MCIM" +
// "_DIE_A". With environments the E joins the other letters: I + E is "IE", DI_A + E
// is "DIE_A".
std::string WithEnv(const std::string& letters, bool env) {
    if (!env) return letters;
    if (letters.empty()) return "_E";
    const std::size_t cut = letters.find("_", 1);
    return cut == std::string::npos ? letters + "E" : letters.substr(0, cut) + "E" + letters.substr(cut);
}

}  // namespace

IntervalModelChoice ChooseIntervalModel(const data& pData) {
    if (pData.Has_HetQTL()) return {"HetQTL", "HetMkSlct"};
    const bool env = pData.Env_num() > 1;
    const bool two = pData.Founder_num() == 2;
    const bool groups = pData.Is_multi_trait();
    const Model model = ModelOf(pData.Pop_code(), two);
    // Engine letters and the one-dimensional selector letters of the model; the pair
    // selectors carry the engine's letters.
    auto choice = [env](const std::string& family, const std::string& letters, const std::string& slct_letters,
                        bool pair_selector) {
        const std::string selector = pair_selector ? WithEnv(letters, env) : WithEnv(slct_letters, env);
        return IntervalModelChoice{"MCIM" + family + WithEnv(letters, env), "mk_slct" + family + selector};
    };
    if (groups) {
        if (!two || model == Model::none) NoModel();
        if (!g_MapEpi) return choice("_MV", model == Model::additive ? "" : "_D", model == Model::additive ? "" : "_D", false);
        if (model == Model::additive) return choice("_MV", "_I", "", g_2D_scan);
        return choice("_MV", g_MapHighOrderEpi ? "_DI_B" : "_DI_A", "_D", g_2D_scan);
    }
    if (g_MapEpi && g_MapTriplet) {
        if (!two || model != Model::additive) throw "Invalid triplet interaction model selection!";
        const std::string slct = g_3D_scan ? "_T" : g_2D_scan ? "_I" : "";
        return {"MCIM" + WithEnv("_T", env), "mk_slct" + WithEnv(slct, env)};
    }
    if (model == Model::none) NoModel();
    const std::string family = two ? "" : "_MT";
    if (!g_MapEpi) return choice(family, model == Model::additive ? "" : "_D", model == Model::additive ? "" : "_D", false);
    if (model == Model::additive) return choice(family, "_I", "", g_2D_scan);
    const std::string pairs = !two || !g_MapHighOrderEpi ? "_DI_A" : "_DI_B";
    return choice(family, pairs, "_D", g_2D_scan);
}

std::unique_ptr<MCIM> CreateIntervalModel(const data& pData) {
    const IntervalModelChoice choice = ChooseIntervalModel(pData);
    if (choice.engine == "MCIM" && choice.selector == "mk_slct") {
        // The engine takes the selector over as it is built; a constructor that throws
        // leaves nothing behind.
        auto selector = std::make_unique<mk_slct>(pData);
        return std::make_unique<MCIM>(pData, std::move(selector));
    }
    std::string msg = "The marker-interval engine " + choice.engine + " (with " + choice.selector +
                      ") is not available yet";
    if (g_MapEpi && choice.engine != "HetQTL")
        msg += "; run without epistasis with \"-me 0\"";
    throw msg + "!";
}
