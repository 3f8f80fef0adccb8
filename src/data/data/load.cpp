// Loading a data set: the map, the data (or genotype/phenotype pair) and the sample
// ratios; the readers of the QTL Cartographer and MapMaker/QTL dialects.
#include <algorithm>
#include <cstddef>
#include <iostream>

#include "base/Error.h"
#include "data/RunRequest.h"
#include "data/data.h"
#include "io/InputPlace.h"
#include "io/CrossData.h"
#include "io/InputPlace.h"
#include "io/MapLayout.h"
#include "io/MapMakerFile.h"
#include "io/QtlCartFile.h"

namespace {

// The fixed symbol list of the foreign dialects: their readers store '1' to '5'.
const std::vector<std::string> kForeignCodes = {"P1=1", "P2=2", "F1=3", "F1P1=4", "F1P2=5"};

}  // namespace

void data::load(const std::string& map_path, const std::string& gno_path, const std::string& data_path,
                std::istream* phenotype) {
    _pop_file = data_path;
    if (_src_form < 0 || _src_form > 2) {
        InputPlace place{data_path};
        place.asked = source_format_text(_src_form);
        throw at_place("Invalid format of data file!", place);
    }
    if (!map_path.empty()) {
        switch (_src_form) {
            case 0: read_map(map_path); break;
            case 1: read_map_qtlcart(map_path); break;
            default: read_map_mapmaker(map_path); break;
        }
        Sum_len();
        if (_founder_num == 2) AddCoeff();
    }
    if (!gno_path.empty()) {
        if (phenotype)
            read_phenotype_file(*phenotype, data_path);
        else
            read_phenotype_file(data_path);
        read_genotype_file(gno_path);
    } else {
        switch (_src_form) {
            case 0: read_data(data_path); break;
            case 1: read_data_qtlcart(data_path); break;
            default: read_data_mapmaker(data_path); break;
        }
    }
    // Without a map file the data reader may have laid out the default distances; a
    // reader that lays none leaves the length at 0.
    if (map_path.empty() && _dist.size() >= static_cast<std::size_t>(_chr_num)) Sum_len();
    if (gno_path.empty())
        check_genotype_calls(data_path, "data file");
    else
        check_genotype_calls(gno_path, "genotype file");
    calc_sample_ratio();
}

void data::check_genotype_calls(const std::string& path, const std::string& kind) {
    _chr_genotyped.clear();
    // The multi-way crosses keep their genotypes as class names, outside the store.
    if (_geno.rows() == 0) return;
    const auto called = [&](char symbol) {
        return symbol != '\0' && std::find(_mk_sym.begin(), _mk_sym.end(), symbol) != _mk_sym.end();
    };
    const int chromosomes = std::min(_chr_num, _geno.chromosomes());
    for (int c = 0; c < chromosomes; ++c) {
        bool any = false;
        for (int m = 0; m < _geno.markers(c) && !any; ++m)
            for (const char symbol : _geno.marker(c, m))
                if (called(symbol)) {
                    any = true;
                    break;
                }
        _chr_genotyped.push_back(any ? 1 : 0);
    }
    if (std::find(_chr_genotyped.begin(), _chr_genotyped.end(), 1) == _chr_genotyped.end())
        throw at_place("No genotype at any marker in " + kind + "! Every genotype is missing.", {path});
    for (int c = 0; c < chromosomes; ++c)
        if (!_chr_genotyped[c])
            std::cout << "Chromosome \""
                      << (static_cast<std::size_t>(c) < _chr_names.size() ? shown_text(_chr_names[c])
                                                                            : std::to_string(c + 1))
                      << "\": no genotype at any marker: not scanned\n\n"
                      << std::flush;
}

bool data::Chr_genotyped(int c) const {
    return c < 0 || static_cast<std::size_t>(c) >= _chr_genotyped.size() || _chr_genotyped[c] != 0;
}

void data::calc_sample_ratio() {
    _sample_ratio.clear();
    if (_env_num < 2) return;
    // One list per kept-line list (per trait; per group in the trait-group wrapper).
    for (const auto& miss : _miss) {
        std::vector<int> count(_env_set.size(), 0);
        int kept = 0;
        std::size_t next = 0;
        for (int i = 0; i < _obs_num; ++i) {
            if (next < miss.size() && miss[next] == i) {
                ++next;
                continue;
            }
            ++kept;
            const std::string& label = static_cast<std::size_t>(i) < _env_of_obs.size() ? _env_of_obs[i] : "";
            for (std::size_t e = 0; e < _env_set.size(); ++e)
                if (_env_set[e] == label) {
                    ++count[e];
                    break;
                }
        }
        // Each trait's own kept lines are the divisor; a trait without kept lines has
        // ratios 0, which Sample_ratio refuses.
        auto& ratios = _sample_ratio.emplace_back();
        for (int c : count) ratios.push_back(kept > 0 ? static_cast<double>(c) / kept : 0.0);
    }
}

// ---------------------------------------------------------------- foreign dialects

void data::take_map(MapLayout&& map) {
    _chr_num = map.chr_num;
    _mk_num = map.mk_num;
    _mk_num_chr = std::move(map.mk_num_chr);
    _chr_names = std::move(map.chr_names);
    _mk_names = std::move(map.mk_names);
    _dist = std::move(map.dist);
    _unit = std::move(map.unit);
    _unit_factor = map.unit_factor;
    _map_func_txt = std::move(map.map_func_txt);
    if (map.map_func >= 0) _flags.map_func = map.map_func;
    // Short names from the chromosome names, for the SNP codings.
    short_chr_names();
}

void data::read_map_qtlcart(const std::string& path) { take_map(read_qtlcart_map(path)); }
void data::read_map_mapmaker(const std::string& path) { take_map(read_mapmaker_map(path)); }

MapLayout data::map_layout() const {
    MapLayout map;
    map.chr_num = _chr_num;
    map.mk_num = _mk_num;
    map.mk_num_chr = _mk_num_chr;
    map.mk_names = _mk_names;
    return map;
}

void data::take_cross(CrossData&& x) {
    _pop_name = std::move(x.pop_name);
    _ind_num = _obs_num = x.ind_num;
    _trait_num = static_cast<int>(x.trait_names.size());
    _trait_names = std::move(x.trait_names);
    set_marker_codes(kForeignCodes);
    _geno = GenotypeStore::ByIndividual(x.geno);
    _ind_index = std::move(x.ind_index);
    _ind_of_obs = std::move(x.ind_of_obs);
    _pheno = std::move(x.pheno);
    _used_ind = std::move(x.used_ind);
    _miss = std::move(x.miss);
    _env_num = _rep_num = 1;
    _has_env = _has_rep = false;
    // The lines as read are the lines: nothing is averaged or filtered in these dialects.
    _obs_num_g = _obs_num;
    _ind_of_obs_g = _ind_of_obs;
    _pheno_g = _pheno;
    _miss_g = _miss;
}

void data::read_data_qtlcart(const std::string& path) { take_cross(read_qtlcart_cross(path, map_layout())); }
void data::read_data_mapmaker(const std::string& path) { take_cross(read_mapmaker_data(path, map_layout())); }
