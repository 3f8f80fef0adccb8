// The founder cells of the multi-founder effect tables: one cell triple per founder
// (founder pair, founder combination), the estimate marked with its group's serial.
#include <iomanip>
#include <sstream>

#include "base/Error.h"
#include "interval/MCIM_MT.h"
#include "report/ReportCells.h"

namespace {

// Prints the estimates of founder groups as fixed-width cells, so that merged founders repeat
// their group's values. OutEffectCells and OutEffectCellsGE pick the group table through GroupsOf,
// set the number format and leave the printing to FounderCells, the latter once per environment.
// Both return a significance flag taken from the P list itself, whether or not a group reached a
// cell.
constexpr int kExponentDigits = 3;

}  // namespace

const std::vector<imat>& MCIM_MT::GroupsOf(int kind) const {
    switch (kind) {
        case 0: return _grps_f;
        case 1: return _grps_fd;
        case 2: return _grps_ff;
        default: throw kels::Error("Illegal kind of founder effects (" + std::to_string(kind) + ")! MCIM_MT::OutEffectCells");
    }
}

// Inverts the group lists into a group index per cell, then prints cell by cell. Groups {0, 2} and
// {1} with effects 1.25 and -0.5, serials {1, 2, 1} and precision 4 print the estimates 1.2500(1),
// -0.5000(2) and 1.2500(1).
void MCIM_MT::FounderCells(std::ostream& os, const imat& groups, const dvec& eff, const dvec& se, const dvec& p,
                           const ivec& sn, int offset, int precision, int width) {
    const std::size_t m = sn.size();
    // The group naming each cell (-1: none); a founder-pair index counts from offset.
    ivec group_of(m, -1);
    // A group without an estimate is passed over, so its cells become dashes. If two groups name
    // the same cell, the later one stands.
    for (std::size_t g = 0; g < groups.size() && g < eff.size(); ++g)
        for (int v : groups[g]) {
            // With four founders and kind 1 the offset is 4: index 5 goes to cell 1, and an index
            // below 4 turns negative and is dropped.
            const int cell = v - offset;
            if (cell >= 0 && static_cast<std::size_t>(cell) < m) group_of[static_cast<std::size_t>(cell)] = static_cast<int>(g);
        }
    for (std::size_t i = 0; i < m; ++i) {
        const int g = group_of[i];
        // A cell without a value still fills its three columns, which keeps the following cells
        // under their heads.
        if (sn[i] == -1 || g < 0) {
            report::Dashes(os, width, 3);
            continue;
        }
        const auto gg = static_cast<std::size_t>(g);
        // Estimate and serial are joined in a stream of their own because setw pads just the next
        // item; written directly, the serial would fall outside the column.
        std::ostringstream estimate;
        estimate << std::fixed << std::setprecision(precision) << eff[gg] << "(" << sn[i] << ")";
        os << std::setw(width) << estimate.str();
        // A missing standard error prints as 0, and a missing P-value below as 1, which reads as
        // not significant.
        os << std::setw(width) << (gg < se.size() ? se[gg] : 0.0);
        os << std::setw(width) << report::PValueText(gg < p.size() ? p[gg] : 1.0, kExponentDigits);
    }
}

bool MCIM_MT::OutEffectCells(const dvec& eff, const dvec& se, const dvec& p, const ivec& sn, std::ostream& os, int q,
                             int precision, int width, int kind) const {
    const std::vector<imat>& table = GroupsOf(kind);
    const imat& groups = table.at(static_cast<std::size_t>(q));
    report::TableFormat(os, precision);
    FounderCells(os, groups, eff, se, p, sn, kind == 1 ? _founder_num : 0, precision, width);
    bool significant = false;
    // The comparison is strict: a P-value equal to the level does not count.
    for (std::size_t g = 0; g < eff.size() && g < p.size(); ++g) significant = significant || p[g] < _settings.SL_QTL;
    return significant;
}

bool MCIM_MT::OutEffectCellsGE(const dvec& eff, const dvec& se, const dvec& p, const ivec& sn, std::ostream& os,
                               int q, int precision, int width, int kind) const {
    const std::vector<imat>& table = GroupsOf(kind);
    const imat& groups = table.at(static_cast<std::size_t>(q));
    report::TableFormat(os, precision);
    const std::size_t G = groups.size();
    // Cuts one environment's values out of a list with the environment outermost: with G = 3,
    // environment 1 takes entries 3, 4 and 5. Entries past the end are left out, so FounderCells
    // handles a short list with its dashes and defaults.
    auto slice = [G](const dvec& v, int e) {
        dvec out;
        for (std::size_t g = 0; g < G; ++g) {
            const std::size_t at = static_cast<std::size_t>(e) * G + g;
            if (at < v.size()) out.push_back(v[at]);
        }
        return out;
    };
    for (int e = 0; e < _env_num; ++e)
        FounderCells(os, groups, slice(eff, e), slice(se, e), slice(p, e), sn, kind == 1 ? _founder_num : 0,
                     precision, width);
    bool significant = false;
    // Runs over the uncut list, so one group below the level in one environment is enough.
    for (std::size_t g = 0; g < eff.size() && g < p.size(); ++g) significant = significant || p[g] < _settings.SL_QTL;
    return significant;
}
