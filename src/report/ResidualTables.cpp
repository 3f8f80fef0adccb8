/*
 * Prints observed minus predicted values per trait, one row for each observation line of the data.
 * ResidualSection asks its callback for the lists of one trait at a time and passes each list that
 * is present to ResidualTable. ResidualTable walks the lines and matches them with value lists
 * that skip the missing observations. Notation and adjustment come from the stream, so the caller
 * sets them beforehand.
 */
#include "report/ResidualTables.h"

#include <iomanip>
#include <string>

#include "data/data.h"

namespace report {

void ResidualTable(std::ostream& os, const data& d, int t, const ResidualLayout& layout, const dvec& y,
                   const dvec& predicted) {
    if (layout.env) os << std::setw(10) << "#Env";
    if (layout.rep) os << std::setw(10) << "#Rep";
    os << std::setw(10) << "#PN" << std::setw(12) << d.Trait_name(t) << ";\n";
    const auto inds = d.Ind_labels_all();
    const auto envs = d.Env_labels_all();
    const auto reps = d.Rep_labels_all();
    const ivec miss = d.Miss_obs(t);
    auto label = [](const std::vector<std::string>& l, std::size_t i) { return i < l.size() ? l[i] : std::string(); };
    std::size_t m = 0, k = 0;
    for (std::size_t i = 0; i < inds.size(); ++i) {
        if (layout.env) os << std::setw(10) << label(envs, i);
        if (layout.rep) os << std::setw(10) << label(reps, i);
        os << std::setw(10) << inds[i];
        if (m < miss.size() && static_cast<int>(i) == miss[m]) {
            os << std::setw(12) << "." << ";\n";
            ++m;
        } else {
            const std::size_t at = layout.by_line ? i : k;
            // A list that is too short counts as 0 from its end on instead of being read past it.
            const double value = k < y.size() ? y[k] : 0.0;
            const double fit = at < predicted.size() ? predicted[at] : 0.0;
            os << std::setw(10) << value - fit << ";\n";
            ++k;
        }
    }
}

void ResidualSection(std::ostream& os, const data& d, int traits, const ResidualLayout& layout,
                     const std::function<TraitResiduals(int)>& of) {
    // The precision is not put back, so it also holds for what is written to the stream
    // afterwards.
    os.precision(4);
    os << "_residuals_in_computation\n\n";
    for (int t = 0; t < traits; ++t) {
        // r holds pointers only: the lists behind them must stay alive and unchanged until this
        // trait's tables are written, that is, until the next call of the callback.
        const TraitResiduals r = of(t);
        // An empty list that outlives the loop gives y something to refer to when the trait's
        // values are null.
        static const dvec none;
        const dvec& y = r.y ? *r.y : none;
        auto table = [&](const dvec* predicted) {
            if (predicted) ResidualTable(os, d, t, layout, y, *predicted);
        };
        os << "_trait_" << t + 1 << "\t" << d.Trait_name(t) << "\n";
        table(r.total);
        os << "\n\n";
        auto conditioned = [&](const char* what, const std::vector<const dvec*>& lists) {
            for (std::size_t i = 0; i < lists.size(); ++i) {
                os << "_conditioned_on_" << what << "_" << i + 1 << "_trait_" << t + 1 << "\n";
                table(lists[i]);
                os << "\n\n";
            }
        };
        conditioned("QTL", r.qtl);
        conditioned("Epistasis", r.pair);
        conditioned("Triplet_interaction", r.triplet);
    }
}

}  // namespace report
