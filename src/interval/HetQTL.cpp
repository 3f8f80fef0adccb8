#include "interval/HetQTL.h"

#include <iomanip>
#include <sstream>

#include "interval/TraitEntry.h"
#include "report/ReportCells.h"

HetQTL::HetQTL(const data& pData, const RunSettings& settings, std::unique_ptr<mk_slct> slct)
    : MCIM(pData, settings, std::move(slct)), MCIM_D(pData, settings, nullptr) {
    _sort_qtl = false;
    _better_parent = false;
}

HetQTL::~HetQTL() = default;

void HetQTL::QtlCoeff(int t, int interval, double pos, dmat& out) const {
    out.assign(1, dvec());
    DomCoeff(out[0], t, interval, pos);
}

std::vector<MCIM::QtlTerm> HetQTL::FixedQtlTerms() const { return {QtlTerm::dominance}; }

void HetQTL::TraitVariances(int t, mixed_model& model) {
    if (_rep_num >= 2) {
        // With replications the QTL-free model splits V(P) into the genotypes' and the
        // residual's parts, and the shares are taken of that V(P), which stays as it is.
        CalcuGenVar(t);
        CalcuCoeff();
        CalcuQTLVar(t);
        ScaleQTLVar(t);
    } else {
        // Without replications that split is one half whatever the data: V(P) and the
        // shares come from the QTL model, as in the other engines.
        MCIM::TraitVariances(t, model);
    }
    CalcuHetSum(t);
}

void HetQTL::Out1DEffectHead(int t, int interval_width, int) {
    std::ostringstream head;
    head << std::left << std::setw(10) << "QTL" << std::setw(interval_width) << "interval" << std::setw(12)
         << "position" << std::setw(15) << "range" << std::setw(12) << "D" << std::setw(12) << "SE" << std::setw(12)
         << "P-Value";
    Lines& rows = _eff_1D_rows.at(static_cast<std::size_t>(t));
    rows.insert(rows.begin(), head.str());
}

void HetQTL::Out1DHeritability(int precision, int width) {
    _herit_1D_txt.assign(static_cast<std::size_t>(_trait_num), {});
    for (int t = 0; t < _trait_num; ++t) {
        const auto i = static_cast<std::size_t>(t);
        std::ostringstream os;
        report::TableFormat(os, precision);
        const int Q = _qtl_num.at(i);
        if (Q > 0) os << "_QTL_heritability\n" << std::setw(10) << "QTL" << std::setw(width) << "h^2(d)" << "\n";
        for (int j = 0; j < Q; ++j) {
            OutIntervalId(os, _qtl_interval[i].at(static_cast<std::size_t>(j)));
            os << std::setw(width) << EntryOf(_d_h2, i).at(static_cast<std::size_t>(j)) << "\n";
        }
        _herit_1D_txt[i] = os.str();
    }
}
