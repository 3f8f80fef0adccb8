// Loading the genetic map: the native map file, short chromosome names and the
// one-chromosome map of the SNP algorithm.
#include <algorithm>

#include "base/Error.h"
#include "data/data.h"
#include "io/NativeMapFile.h"
#include "base/BuildFamily.h"

void data::read_map(const std::string& path) {
    NativeMapFile map = read_native_map_file(path);
    if (map.base_pairs && _run.algorithm != 1)
        throw kels::Error(
            "The map file \"" + path +
            "\" gives base-pair positions (\"_DistanceUnit bp\"): the marker-interval algorithm needs genetic "
            "distances in cM or M!");
    _chr_num = map.chr_num;
    _mk_num_chr = std::move(map.mk_num_chr);
    _unit = std::move(map.unit);
    _unit_factor = map.unit_factor;
    _map_func_txt = std::move(map.map_func_txt);
    if (map.map_func >= 0) _flags.map_func = map.map_func;
    _chr_names = std::move(map.chr_names);
    _dist = std::move(map.dist);
    // The SNP algorithm reads only the chromosomes and the order of their markers.
    if (map.base_pairs) lay_default_distances();
    short_chr_names();
}

void data::short_chr_names() {
    // A short name starts at the first character that can begin a chromosome number
    // or a sex-chromosome letter: Chr01 -> 1, LG2b -> 2b, ChrX -> X.
    const std::string starts = kFamily.chromosome_initials;
    const int n = std::min<int>(_chr_num, static_cast<int>(_chr_names.size()));
    for (int c = 0; c < n; ++c) {
        const std::string& name = _chr_names[c];
        const auto pos = name.find_first_of(starts);
        // A name without such a character (LG0, ChrZ) is its own short name.
        _chr_snames.push_back(pos == std::string::npos ? name : name.substr(pos));
    }
}

void data::default_map() {
    // SNPs laid on one chromosome in file order, 10 cM apart; marker names come with
    // the genotypes.
    _chr_num = 1;
    _mk_num_chr = {_mk_num};
    _unit = "cM";
    _unit_factor = 1.0;
    _map_func_txt = "H";
    _flags.map_func = 0;
    _dist.assign(1, std::vector<double>(_mk_num, 10.0));
    if (_mk_num > 0) _dist[0][0] = 0.0;
    _chr_names = {"Chr1"};
    _chr_snames = {"1"};
}
