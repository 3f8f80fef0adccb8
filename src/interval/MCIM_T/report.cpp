// The triplet sections of the report, the configuration's triplet phrases and the
// genotype enumeration of the prediction.
#include <iomanip>
#include <sstream>

#include "base/BuildFamily.h"
#include "data/data.h"
#include "interval/MCIM_T.h"
#include "interval/TraitEntry.h"
#include "predict/GenotypeLabels.h"
#include "predict/LineSearch.h"
#include "report/Configuration.h"
#include "select/mk_slct.h"

// Writes the triplet parts of the report and extends the prediction's locus list by the triplets'
// loci. Most methods let the pair engine do its part first and append their own, so the triplet
// blocks follow the pair blocks. The effect table's header is put in front of the rows already
// collected, which is why other code takes a table of one row as empty. The plot reads the scan's
// grid and needs its cells to be still held, while the other blocks use the texts prepared during
// estimation.
void MCIM_T::Out3DEffectHead(int t, int interval_width, int value_width) {
    std::ostringstream head;
    head << std::left;
    for (const char* locus : {"i", "j", "k"}) {
        const std::string l = locus;
        head << std::setw(10) << "QTL_" + l << std::setw(interval_width) << "interval_" + l << std::setw(12)
             << "position_" + l << std::setw(15) << "range_" + l;
    }
    OutTermHeads(head, {TripletTables()}, value_width);
    Lines& rows = _eff_3D_rows.at(static_cast<std::size_t>(t));
    rows.insert(rows.begin(), head.str());
}

void MCIM_T::OutPlotTriplet(int t, std::ostream& os) const {
    const auto i = static_cast<std::size_t>(t);
    // A trait that was not scanned has no grid positions and prints no block.
    if (i >= _grid_interval_3D.size() || _grid_interval_3D[i].size() < 3 || _grid_interval_3D[i][0].empty()) return;
    const imat& iv = _grid_interval_3D[i];
    const dmat& dist = _grid_dist_3D[i];
    auto list = [&os](const char* label, const auto& values) {
        os << label;
        for (const auto& v : values) os << v << " ";
        os << ";\n";
    };
    os << "_plot_triplet\n" << "_critical_value " << _crit_3D[i][1] << "\n";
    // The plot's x is axis 2 and its z is axis 0, matching the loops below, where axis 2 runs
    // fastest. Axes of 2, 3 and 4 positions print as 2 groups of 3 lines with 4 values each.
    list("_interval_x ", iv[2]);
    list("_interval_y ", iv[1]);
    list("_interval_z ", iv[0]);
    list("_distance_x ", dist[2]);
    list("_distance_y ", dist[1]);
    list("_distance_z ", dist[0]);
    os << "\n";
    // Cells no test reached print 0.
    const Grid3D g = GridOf(t);
    for (std::size_t x = 0; x < iv[0].size(); ++x) {
        for (std::size_t y = 0; y < iv[1].size(); ++y) {
            for (std::size_t z = 0; z < iv[2].size(); ++z) {
                // The axis indices are passed in storage order, axis 0 first, not in the order of
                // the plot's labels.
                const float* F = CellF3D(t, g, static_cast<int>(x), static_cast<int>(y), static_cast<int>(z));
                os << (F ? static_cast<double>(*F) : 0.0) << " ";
            }
            os << ";\n";
        }
        os << "\n";
    }
    os << "\n";
}

bool MCIM_T::HasEffectRows(int t) const {
    return MCIM_I::HasEffectRows(t) || !EntryOf(_eff_3D_rows, static_cast<std::size_t>(t)).empty();
}

// The pair engine's plots, and in the GPU builds the triplet plot of the 3D scan.
void MCIM_T::OutTraitPlots(std::ostream& os, int t, bool selector_plot, bool qtl_plot) {
    MCIM_I::OutTraitPlots(os, t, selector_plot, qtl_plot);
    // Decided at compile time; the grid exists only when the 3D scan was asked for, hence the
    // flag.
    if constexpr (kFamily.trait_plots)
        if (qtl_plot && _data->Input_flags().scan_3d) OutPlotTriplet(t, os);
}

void MCIM_T::OutInteractionBlocks(std::ostream& os, int t) {
    MCIM_I::OutInteractionBlocks(os, t);
    const auto i = static_cast<std::size_t>(t);
    if (TripletNum(t) == 0) return;
    // The list holds the pair texts of all traits first and the triplet texts after them: with 3
    // traits, trait 1 has its triplet text at entry 4.
    if (_settings.show_all_peaks && _data->Input_flags().scan_3d)
        os << EntryOf(_all_peaks_2D_txt, static_cast<std::size_t>(_trait_num) + i);
    const Lines& rows = EntryOf(_eff_3D_rows, i);
    // A lone row is just the header, so the table is left out.
    if (rows.size() >= 2) {
        os << "_3D_effect\n";
        for (const std::string& row : rows) os << row << "\n";
    }
    os << "\n" << EntryOf(_herit_3D_txt, i) << "\n";
}

std::ostream& MCIM_T::OutConfiguration(std::ostream& os, int precision) {
    const InputFlags& flags = _data->Input_flags();
    report::ConfigurationSection(os, _settings, _data->Rep_blocks(), precision, flags.map_triplet, flags.scan_3d);
    return os;
}

void MCIM_T::EnumGenotypes() {
    // Has to run first: the loop below appends to the per-trait locus and genotype lists it
    // leaves.
    MCIM_I::EnumGenotypes();
    const auto T = static_cast<std::size_t>(_trait_num);
    _pred_triplets.assign(T, {});
    struct Locus {
        int interval;
        double pos;
    };
    auto same = [](const Locus& a, const Locus& b) { return SameLocus(a.interval, a.pos, b.interval, b.pos); };
    for (std::size_t t = 0; t < T; ++t) {
        const int R = TripletNum(static_cast<int>(t));
        if (R == 0) continue;
        // The loci the pair enumeration listed: the QTL, then the pairs' new loci.
        std::vector<Locus> loci;
        // Rebuilt in the same order as the pair enumeration, because the place of a locus in this
        // list has to match its place in _pred_interval. Adding the triplets before the pairs
        // would shift the places.
        const ivec& qtl = EntryOf(_qtl_interval, t);
        for (std::size_t q = 0; q < qtl.size(); ++q) loci.push_back({qtl[q], _qtl_pos.at(t).at(q)});
        const int P = EpiPairNum(static_cast<int>(t));
        std::vector<std::vector<Locus>> pair_members(2), members(3);
        for (std::size_t l = 0; l < 2; ++l)
            for (int k = 0; k < P; ++k)
                pair_members[l].push_back({_epi_interval.at(t)[l].at(static_cast<std::size_t>(k)),
                                           _epi_pos.at(t)[l].at(static_cast<std::size_t>(k))});
        // Called for the loci it appends; its result is not needed here.
        AddPredictionLoci(loci, pair_members, P, same);
        // Marks where the triplets' own loci begin. With 2 QTL and 1 further pair locus it is 3; a
        // triplet bringing one new locus makes the list 4 long, and only entry 3 is appended
        // below.
        const std::size_t listed = loci.size();
        for (std::size_t l = 0; l < 3; ++l)
            for (int k = 0; k < R; ++k)
                members[l].push_back({_tri_interval.at(t)[l].at(static_cast<std::size_t>(k)),
                                      _tri_pos.at(t)[l].at(static_cast<std::size_t>(k))});
        // Loci match by interval and position through the same test as above, so a triplet locus
        // that is already a QTL or pair locus is not listed twice.
        _pred_triplets[t] = AddPredictionLoci(loci, members, R, same);
        // The triplet loci that are neither QTL nor pair loci follow them.
        for (std::size_t m = listed; m < loci.size(); ++m) {
            // The four lists grow together, one entry per locus, so that an index means the same
            // locus in each.
            _pred_interval[t].push_back(loci[m].interval);
            _geno_P1[t].push_back(kQQ);
            _geno_P2[t].push_back(kqq);
            _geno_F1[t].push_back(kQq);
        }
    }
}
