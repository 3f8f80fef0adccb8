#pragma once
// The multi-founder engine tests' data sets (tests/fixtures/multiway, make_multiway.R)
// and an engine that scans them without cofactors.

#include <memory>
#include <string>

#include "interval/IntervalTestData.h"
#include "interval/MCIM_MT.h"
#include "select/mk_slct_MT.h"

// Four-way RIL (selfing) and DH, RIL by sib mating, on Chr1 markers at 0..50 cM and Chr2
// at 0..40 cM every 10 cM: y with a QTL at Chr1 30 cM (founders A, B +0.8; C, D -0.8).
const std::string kMt4Map = KELS_FIXTURES "/multiway/mt4.map";
const std::string kMt4Ril = KELS_FIXTURES "/multiway/mt4_ril.dat";
// The same, founders B and D alike at every marker of Chr2.
const std::string kMt4Shared = KELS_FIXTURES "/multiway/mt4_shared.dat";
// Eight-way RIL on Chr1 at 0..40 cM: y with a QTL at 20 cM (A-D +0.7; E-H -0.7).
const std::string kMt8Map = KELS_FIXTURES "/multiway/mt8.map";
const std::string kMt8Ril = KELS_FIXTURES "/multiway/mt8_ril.dat";

// A multi-founder selector that gives no tested interval any cofactor.
struct NoMarkerCofactors : mk_slct_MT {
    // The family's root is a virtual base: the most derived class builds it.
    explicit NoMarkerCofactors(const data& d) : mk_slct(d), mk_slct_MT(d) {}
    bool get_cofactors(int, int, dmat& out) const override {
        out.clear();
        return false;
    }
};

// A multi-founder engine on d whose scan walks every interval without cofactors;
// InitTraits has run.
inline std::unique_ptr<MCIM_MT> MultiwayScan(const data& d, int permutations,
                                             const RunSettings& settings = kIntervalSettings) {
    auto engine = std::make_unique<MCIM_MT>(d, settings, std::make_unique<NoMarkerCofactors>(d));
    engine->InitTraits(permutations);
    for (int m = 1; m <= d.Mk_num(); ++m)
        if (d.Mk_in_chr(m) + 1 < d.Mk_num_chr(d.Chr_of_mk(m))) engine->_usable_iv.push_back(m);
    return engine;
}
