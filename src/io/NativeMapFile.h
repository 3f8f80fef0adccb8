#pragma once
// The system's own map file: "_Chromosomes", "_MarkerNumbers", "_DistanceUnit"
// (or "_Distance"), "_MapFunction", then a body from "*MapBegin*" to "*MapEnd*" with
// a line of chromosome names and one line of distances per marker row. Rows are
// ragged: a chromosome whose markers have ended has no token in later rows.

#include <string>
#include <vector>

struct NativeMapFile {
    int chr_num = 0;
    std::vector<int> mk_num_chr;
    std::string unit = "cM";          // as written, upper-cased; "cM" when not named
    double unit_factor = 1.0;         // to centimorgans
    // Unit "bp" (the map filter writes): the rows hold each marker's base-pair position
    // on its chromosome instead of a distance, and a chromosome may have one marker.
    bool base_pairs = false;
    std::string map_func_txt = "H";   // "H", "HW" or "K"
    int map_func = -1;                // 0, 1, 2; -1 when the file names none
    std::vector<std::string> chr_names;
    // Row per chromosome, as long as the largest marker count: distance in cM of marker i
    // from marker i-1 (entry 0 from the chromosome start); -10 past the chromosome's markers.
    std::vector<std::vector<double>> dist;
};

// Reads and checks a native map file; throws the reader's message at the first fault.
// A map in base pairs is read as it stands; what it is good for is the caller's choice.
NativeMapFile read_native_map_file(const std::string& path);
