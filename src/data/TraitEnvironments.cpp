/*
 * Splits a data set's environments into those where a trait was observed and those where it was
 * not, with a 0/1 column for each observed one. Of fills the lists; Spread and UnobservedLine use
 * them to return to the data set's own numbering.
 */
#include "data/TraitEnvironments.h"

#include "base/Error.h"
#include "data/data.h"

TraitEnvironments TraitEnvironments::Of(const data& d, int t) {
    TraitEnvironments out;
    out.slots = d.Env_num();
    // slots is already set here, so with one environment Spread still returns one slot, filled
    // with absent.
    if (out.slots < 2) return out;
    const std::vector<std::string> names = d.Env_names();
    const std::vector<std::string> labels = d.Env_labels(t);
    for (std::size_t e = 0; e < names.size(); ++e) {
        dvec col(labels.size(), 0.0);
        bool seen = false;
        for (std::size_t i = 0; i < labels.size(); ++i)
            if (labels[i] == names[e]) col[i] = 1.0, seen = true;
        if (seen) {
            // observed and columns grow together, so position k means the same environment in
            // both.
            out.observed.push_back(static_cast<int>(e));
            out.columns.push_back(std::move(col));
        } else {
            out.unobserved.push_back(static_cast<int>(e));
        }
    }
    return out;
}

dvec TraitEnvironments::Spread(const dvec& values, double absent) const {
    if (values.size() != observed.size())
        throw kels::Error("One value per observed environment expected! TraitEnvironments::Spread");
    dvec out(static_cast<std::size_t>(slots > 0 ? slots : 0), absent);
    // With 3 slots, observed {0, 2} and values {1.5, 2.5}, the result is 1.5, absent, 2.5.
    for (std::size_t k = 0; k < observed.size(); ++k) out.at(static_cast<std::size_t>(observed[k])) = values[k];
    return out;
}

std::string TraitEnvironments::UnobservedLine(const std::vector<std::string>& names) const {
    if (unobserved.empty()) return {};
    std::string line = "No observation of this trait in environment";
    if (unobserved.size() > 1) line += "s";
    for (std::size_t k = 0; k < unobserved.size(); ++k) {
        const auto e = static_cast<std::size_t>(unobserved[k]);
        line += (k == 0 ? " " : ", ") + std::to_string(e + 1);
        // Numbers are shown from 1, and the name is added only if the list reaches that far.
        if (e < names.size()) line += " (" + names[e] + ")";
    }
    return line + ": no effect or heritability there.";
}
