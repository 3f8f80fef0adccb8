#pragma once
// The "_genotype_value" and "_superior_genotype" tables of one trait, in the one layout
// every engine writes: the SNP engines name the parental rows "QQ" and "qq", the
// marker-interval engines "P1" and "P2", each with its own locus labels.

#include <string>
#include <vector>

#include "numeric/MatFunc.h"

// One prediction (general effects, or one environment's G+GE effects).
struct SuperiorPrediction {
    double gv_QQ = 0, gv_qq = 0, SL_plus = 0, SL_minus = 0;
    ivec SL_plus_code, SL_minus_code;
    // Dominance models only:
    double gv_F1 = 0, SH_plus = 0, SH_minus = 0;
    ivec SH_plus_code, SH_minus_code;
};

// One quantity of an engine's predictions: per trait (general), and per environment and
// trait.
template <class V>
struct SuperiorField {
    const std::vector<V>& general;
    const std::vector<std::vector<V>>& env;
    // Trait t's general value (e < 0) or environment e's; a table without the entry
    // gives the default value.
    V Of(int t, int e) const {
        const std::vector<V>* table = &general;
        if (e >= 0) {
            static const std::vector<V> none;
            table = static_cast<std::size_t>(e) < env.size() ? &env[static_cast<std::size_t>(e)] : &none;
        }
        return t >= 0 && static_cast<std::size_t>(t) < table->size() ? (*table)[static_cast<std::size_t>(t)] : V{};
    }
};

// An engine's prediction tables, field by field.
struct SuperiorSource {
    SuperiorField<double> gv_QQ, gv_qq, SL_plus, SL_minus;
    SuperiorField<ivec> SL_plus_code, SL_minus_code;
    SuperiorField<double> gv_F1, SH_plus, SH_minus;
    SuperiorField<ivec> SH_plus_code, SH_minus_code;
    // Trait t's general prediction (e < 0) or environment e's; the hybrid fields only
    // with hybrids.
    SuperiorPrediction Of(int t, int e, bool hybrids) const;
};

struct SuperiorTables {
    std::string row_QQ = "QQ", row_qq = "qq";
    std::vector<std::string> locus_labels;  // one per prediction locus
    bool hybrids = false;                   // F1 and superior-hybrid rows and columns
    SuperiorPrediction general;
    std::vector<SuperiorPrediction> env;    // one per environment, only when more than one
};

// The trait's text: fixed notation, left-aligned, precision decimals, the cells packed
// without separators (a label longer than its cell shifts the rest of the row).
std::string FormatSuperior(const SuperiorTables& tables, int precision);
