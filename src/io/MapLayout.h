#pragma once
// A genetic map as a map reader hands it over: chromosomes, marker counts and names,
// distances in centimorgans, unit and map function.

#include <string>
#include <vector>

struct MapLayout {
    int chr_num = 0;
    int mk_num = 0;
    std::vector<int> mk_num_chr;
    std::vector<std::string> chr_names;
    std::vector<std::vector<std::string>> mk_names;
    // Row per chromosome: distance in cM of marker i from marker i-1 (entry 0 from the
    // chromosome start); -10 past the chromosome's markers.
    std::vector<std::vector<double>> dist;
    std::string unit = "cM";          // as the file names it
    double unit_factor = 1.0;         // to centimorgans
    std::string map_func_txt = "H";   // "H", "HW" or "K"
    int map_func = -1;                // 0 Haldane, 1 Haldane-Waddington, 2 Kosambi; -1 none named
};
