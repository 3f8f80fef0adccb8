#include "scan/TraitDesign.h"

#include <algorithm>

#include "data/data.h"
#include "ftest/Hend3_Permu.h"
#include "ftest/Hend3_ST.h"
#include "mixed/mixed_model.h"
#include "numeric/DelElements.h"

namespace scan {

TraitDesign TraitDesign::Of(const data& d, int t, const DesignOptions& options) {
    TraitDesign out;
    d.Pheno_vec(t, out.Y);
    out.missing = d.Miss_obs(t);
    MatFunc::coeff_X(d.Pop_labels(t), out.X_fixed);
#ifndef KELS_CPU_ONLY
    if (options.cofactors && d.Cof_num() > 0) {
        const dmat cof = d.Cof_vals(t);
        for (int j = 0; j < d.Cof_num() && j < static_cast<int>(cof.size()); ++j) {
            const auto n = std::min(cof[j].size(), out.Y.size());
            out.X_cov.emplace_back(cof[j].begin(), cof[j].begin() + static_cast<std::ptrdiff_t>(n));
        }
    }
#endif
    if (options.rep_blocks && d.Rep_num() > 1) MatFunc::coeff_X(d.Rep_labels(t), out.X_rep);
    if (d.Env_num() > 1) out.env = TraitEnvironments::Of(d, t);
    return out;
}

std::vector<const dmat*> TraitDesign::Background() const {
    std::vector<const dmat*> blocks;
    for (const dmat* b : {&X_fixed, &X_cov, &X_rep, &env.columns})
        if (!b->empty()) blocks.push_back(b);
    return blocks;
}

TraitDesign TraitDesign::Without(const ivec& drop) const {
    TraitDesign out = *this;
    if (drop.empty()) return out;
    DelElementsVec(Y, drop, out.Y);
    for (dmat* b : {&out.X_fixed, &out.X_cov, &out.X_rep, &out.env.columns})
        if (!b->empty()) DelElements(*b, drop, *b);
    return out;
}

std::unique_ptr<Hend3_ST> TraitDesign::NewFTest(int permutations) const {
    std::unique_ptr<Hend3_ST> f;
    if (permutations > 0)
        f = std::make_unique<Hend3_Permu>(permutations);
    else
        f = std::make_unique<Hend3_ST>();
    f->init(Y);
    f->CalcuYtY();
    for (const dmat* b : Background()) f->PushBackX(*b);
    return f;
}

std::unique_ptr<mixed_model> TraitDesign::NewMixedModel() const {
    auto model = std::make_unique<mixed_model>();
    model->import(Y);
    model->push_back_X(X_fixed);
    for (const dmat* b : {&X_cov, &X_rep, &env.columns})
        if (!b->empty()) model->push_back_U(*b);
    model->_var_method = 5;
    model->_fixed_method = 1;
    model->_rand_method = 1;
    return model;
}

}  // namespace scan
