// Observation lines after reading: replicate means, outlier removal, and the per-trait
// lists that link lines to genotyped individuals.
#include <algorithm>
#include <cmath>
#include <iostream>
#include <map>
#include <sstream>
#include <unordered_map>

#include "base/Error.h"
#include "data/data.h"
#include "io/InputPlace.h"
#include "io/Tokens.h"
#include "base/BuildFamily.h"

namespace {

// Case-insensitive lookup of a name's first position in a list.
class NameIndex {
public:
    explicit NameIndex(const std::vector<std::string>& names) {
        for (std::size_t i = 0; i < names.size(); ++i) _pos.emplace(upper_copy(names[i]), static_cast<int>(i));
    }
    int find(const std::string& name) const {
        const auto it = _pos.find(upper_copy(name));
        return it == _pos.end() ? -1 : it->second;
    }

private:
    std::unordered_map<std::string, int> _pos;  // emplace keeps the first position
};

}  // namespace

// Always throws. The file position can be named only while the source lists still run parallel to
// the observation lines; otherwise the message falls back to the name alone.
void data::no_individual(int line) const {
    const std::string& name = _ind_of_obs[line];
    const auto& source = _trait_source;
    // The lines are those as read until replicates are averaged.
    if (source.lines.size() != static_cast<std::size_t>(_obs_num))
        throw kels::Error("No predefined ind. " + shown_text(name) + " in data file!");
    const std::string& written = source.individuals[static_cast<std::size_t>(line)];
    throw at_place("No predefined ind. " + shown_text(written) + " in " + source.kind + "!",
                   {source.path, source.lines[line], 0, written});
}

// Collapses the lines of a group into one and renumbers the observations, so it must run before
// RemoveMissObs records line positions. Cofactor columns are not averaged here; the readers refuse
// that combination.
void data::average_reps() {
    // Lines are grouped by (individual, environment), both as positions, and the groups
    // ordered by individual, then environment.
    std::vector<std::string> inds;
    if (_pop_code == 9) {  // RIX: the crosses named on the lines, in text order
        inds = _ind_of_obs;
        std::sort(inds.begin(), inds.end());
        inds.erase(std::unique(inds.begin(), inds.end()), inds.end());
    } else {
        // Positions follow the genotyped individuals, so a line naming anyone else ends in
        // no_individual.
        inds = _ind_index;
    }
    const NameIndex ind_pos(inds), env_pos(_env_set);

    std::map<std::pair<int, int>, std::vector<int>> groups;  // key -> lines
    for (int i = 0; i < _obs_num; ++i) {
        // The lookup ignores case: crosses written "A1" and "a1" both find the position of "A1",
        // which sorts first, and form one group under that spelling.
        const int g = ind_pos.find(_ind_of_obs[i]);
        if (g < 0) no_individual(i);
        const int e = _has_env ? env_pos.find(_env_of_obs[i]) : 0;
        groups[{g, e}].push_back(i);
    }

    std::vector<std::vector<std::string>> pheno(_trait_num);
    std::vector<std::string> ind_of_obs, env_of_obs;
    for (const auto& [key, lines] : groups) {
        for (int t = 0; t < _trait_num; ++t) {
            // The mean runs over the observed values only: "10", "." and "13" give 11.5, and a
            // group with no value stays ".".
            double sum = 0;
            int n = 0;
            for (int i : lines)
                if (_pheno[t][i] != ".") {
                    sum += leading_double(_pheno[t][i]);
                    ++n;
                }
            if (n == 0) {
                pheno[t].push_back(".");
            } else {
                std::ostringstream mean;  // six significant digits
                mean << sum / n;
                pheno[t].push_back(mean.str());
            }
        }
        ind_of_obs.push_back(inds[key.first]);
        if (_has_env) env_of_obs.push_back(_env_set[key.second]);
    }
    // Replaced only now, because the loop above still reads the old lines by their old numbers.
    _pheno = std::move(pheno);
    _obs_num = static_cast<int>(groups.size());
    _ind_of_obs = std::move(ind_of_obs);
    if (_has_env) _env_of_obs = std::move(env_of_obs);
    _trait_source.lines.clear();  // the averaged lines stand for several lines of the file
    _trait_source.individuals.clear();
}

// Makes a single pass per trait: mean and deviation include the outliers and are not recomputed
// after a removal. It must precede RemoveMissObs, which files the new "." entries as missing.
void data::filter_outliers() {
    for (int t = 0; t < _trait_num; ++t) {
        int dropped = 0;
        auto& values = _pheno[t];
        double sum = 0, sum2 = 0;
        int n = 0;
        for (int i = 0; i < _obs_num; ++i)
            if (values[i] != ".") {
                const double v = leading_double(values[i]);
                sum += v;
                sum2 += v * v;
                ++n;
            }
        if (n == 0) continue;
        const double mean = sum / n;
        // The divisor is n, so no score can exceed sqrt(n - 1) and a trait with 16 values or fewer
        // loses none. One 100 among 19 zeros has mean 5, deviation 21.8 and score 4.36, and is
        // dropped.
        const double sd = std::sqrt(sum2 / n - mean * mean);
        for (int i = 0; i < _obs_num; ++i) {
            if (values[i] == ".") continue;
            const double z = (leading_double(values[i]) - mean) / sd;  // NaN when all are equal: kept
            if (z > 4 || z < -4) {
                values[i] = ".";
                ++dropped;
            }
        }
        if (dropped > 0)
            std::cout << "Trait \""
                      << (t < static_cast<int>(_trait_names.size()) ? shown_text(_trait_names[t]) : std::to_string(t + 1))
                      << "\": " << dropped
                      << " value(s) more than 4 standard deviations from the trait mean are taken as missing.\n";
    }
}

// Deletes no line: it builds index lists beside the unchanged _pheno. Lines are visited in
// ascending order, which calc_sample_ratio relies on when it steps through _miss.
void data::RemoveMissObs() {
    _used_ind.assign(_trait_num, {});
    _obs_ind.assign(_trait_num, {});
    _miss.assign(_trait_num, {});
    _miss_g.assign(_trait_num, {});
    const NameIndex ind_pos(_ind_index);
    for (int line = 0; line < _obs_num; ++line) {
        const int g = ind_pos.find(_ind_of_obs[line]);
        if (g < 0) no_individual(line);
        // One missing cofactor makes the line unusable for every trait.
        bool cofactor_missing = false;
        if (kFamily.cofactors && _has_cof)
            for (const auto& column : _cof_txt) cofactor_missing = cofactor_missing || column[line] == ".";
        for (int t = 0; t < _trait_num; ++t) {
            // The two lists hold different things: individual positions for kept lines, line
            // numbers for missing ones. Lines of individuals 4, 4 and 7 with the second value
            // missing give _used_ind {4, 7} and _miss {1}.
            if (!cofactor_missing && _pheno[t][line] != ".") _used_ind[t].push_back(g);
            else _miss[t].push_back(line);
            if (kFamily.all_lines) _obs_ind[t].push_back(g);
        }
    }
    // The as-read copy has its own line count and was taken before averaging and outlier removal,
    // so only values missing in the input count here.
    for (int k = 0; k < _obs_num_g; ++k)
        for (int t = 0; t < _trait_num; ++t)
            if (_pheno_g[t][k] == ".") _miss_g[t].push_back(k);
}
