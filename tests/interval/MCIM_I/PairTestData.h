#pragma once
// The pair engine's tests: a selector that proposes fixed candidate interval pairs and
// gives fixed cofactors per interval pair, and an engine on a fixture with it.

#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "interval/IntervalTestData.h"
#include "interval/MCIM_I.h"

// Candidates per trait as the pair selector would give them; the cofactors of a tested
// interval pair (trait, u, v) from cofactors, none where it has no entry. A test that
// is about errors on the threads sets fail, which pair_cofactors calls first.
struct FixedPairs : NoCofactors {
    using NoCofactors::NoCofactors;
    std::vector<mk_slct::PairLists> candidates;
    std::map<std::array<int, 3>, dmat> cofactors;
    std::function<void(int, int, int)> fail;

    void pair_regions(std::vector<PairLists>& out) const override { out = candidates; }
    bool pair_cofactors(int t, int u, int v, dmat& out) const override {
        if (fail) fail(t, u, v);
        const auto c = cofactors.find({t, u, v});
        if (c == cofactors.end()) return false;
        out = c->second;
        return true;
    }
};

// A pair engine on d with a FixedPairs selector; InitTraits has run with the given
// permutation count and every trait has no QTL yet.
template <class Engine>
struct PairEngineOf {
    std::unique_ptr<Engine> engine;
    FixedPairs* slct = nullptr;

    PairEngineOf(const data& d, int permutations, const RunSettings& settings = kIntervalSettings) {
        auto s = std::make_unique<FixedPairs>(d);
        slct = s.get();
        engine = std::make_unique<Engine>(d, settings, std::move(s));
        engine->InitTraits(permutations);
        const auto T = static_cast<std::size_t>(engine->_trait_num);
        engine->_X_qtl.assign(T, {});
        engine->_qtl_interval.assign(T, {});
        engine->_qtl_pos.assign(T, {});
        engine->_qtl_range.assign(T, {});
        engine->_qtl_idx.assign(T, {});
    }
    Engine* operator->() const { return engine.get(); }

    // The additive column of trait t at pos cM of the interval.
    dvec Column(int t, int interval, double pos) const {
        dvec a;
        engine->PositionCoeff(a, t, interval, pos);
        return a;
    }
    // Trait t's candidate pairs (first, second), in this order.
    void Candidates(int t, std::vector<std::array<int, 2>> pairs) {
        slct->candidates.resize(static_cast<std::size_t>(engine->_trait_num));
        for (const auto& p : pairs) {
            slct->candidates[t][0].push_back(p[0]);
            slct->candidates[t][1].push_back(p[1]);
        }
        engine->_epi_cand = slct->candidates;
    }
};
using PairEngine = PairEngineOf<MCIM_I>;

// The position of trait 0's pair grid on an axis at cM x of chromosome c (from 0); -1
// when it has none.
inline int GridAt(const MCIM& e, const data& d, int axis, int c, int x) {
    const ivec& iv = e._grid_interval_2D[0][axis];
    for (std::size_t k = 0; k < iv.size(); ++k)
        if (d.Chr_of_mk(iv[k]) == c && std::fabs(d.Mk_pos(iv[k]) + e._grid_dist_2D[0][axis][k] - x) < 1e-9)
            return static_cast<int>(k);
    return -1;
}
