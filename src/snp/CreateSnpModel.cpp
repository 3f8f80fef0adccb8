// The SNP engine factory: the model follows the population code (additive or
// dominance coding), two or more environments (the E forms), the epistasis option and
// the input's triplet request.
#include <string>

#include "base/Error.h"
#include "cfg/RunSettings.h"
#include "data/RunRequest.h"
#include "data/data.h"
#include "snp/CreateSnpModel.h"
#include "snp/MCIM_S_D.h"
#include "snp/MCIM_S_DE.h"
#include "snp/MCIM_S_DIE.h"
#include "snp/MCIM_S_E.h"
#include "snp/MCIM_S_I.h"
#include "snp/MCIM_S_IE.h"
#include "snp/MCIM_S_T.h"
#include "snp/MCIM_S_TE.h"

namespace {

// Maps the population code to a coding, then tries the most specific engines first: triplets, then
// epistasis, then the single-locus ones, and the first match returns. Data that no engine can take
// is refused by an exception, so a caller that gets a pointer back holds a usable choice. Within
// each branch the environment variant is tested before the plain one.
enum class Coding { additive, dominance, none };

// Codes outside both lists, 7 and 8 among them, give none; that is no error here, the caller
// refuses it.
Coding CodingOf(int pop_code) {
    switch (pop_code) {
        case 0: case 1: case 2: case 3: case 4: case 10: return Coding::additive;
        case 5: case 6: case 9: case 11: return Coding::dominance;
        default: return Coding::none;
    }
}

}  // namespace

std::unique_ptr<MCIM_S> CreateSnpModel(const data& pData, const RunSettings& settings) {
    const data* d = &pData;
    const Coding coding = CodingOf(d->Pop_code());
    // A single environment counts as none: Env_num() 1 gets the plain engine, 2 the environment
    // form.
    const bool env = d->Env_num() >= 2;
    if (d->Founder_num() != 2) throw kels::Error("Invalid marker type for SNP mapping!");
    if (d->Is_multi_trait()) throw model_error("Invalid QTL mapping model selection!", pData, settings);
    // Without the epistasis option a triplet request is ignored and selection falls through to the
    // single-locus engines.
    if (settings.map_epistasis && d->Input_flags().map_triplet) {
        if (coding != Coding::additive)
            throw model_error("Invalid triplet interaction model selection!", pData, settings);
        if (env) return std::make_unique<MCIM_S_TE>(d, settings);
        return std::make_unique<MCIM_S_T>(d, settings);
    }
    if (coding == Coding::none) throw model_error("Invalid QTL mapping model selection!", pData, settings);
    if (settings.map_epistasis) {
        if (coding == Coding::additive) {
            if (env) return std::make_unique<MCIM_S_IE>(d, settings);
            return std::make_unique<MCIM_S_I>(d, settings);
        }
        if (env) return std::make_unique<MCIM_S_DIE>(d, settings);
        return std::make_unique<MCIM_S_DI>(d, settings);
    }
    if (coding == Coding::additive) {
        if (env) return std::make_unique<MCIM_S_E>(d, settings);
        return std::make_unique<MCIM_S>(d, settings);
    }
    if (env) return std::make_unique<MCIM_S_DE>(d, settings);
    return std::make_unique<MCIM_S_D>(d, settings);
}
