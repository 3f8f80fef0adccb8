#pragma once
// The run settings a reader follows in one test (a data object takes them with
// set_run_settings).

#include <filesystem>
#include <fstream>
#include <string>

#include "cfg/RunSettings.h"

struct ReadScope {
    ReadScope(int alg_type, bool map_epi = true, bool scan_2d = true) {
        settings.algorithm = alg_type;
        settings.map_epistasis = map_epi;
        settings.scan_2d = scan_2d;
    }
    ReadScope(const ReadScope&) = delete;
    ReadScope& operator=(const ReadScope&) = delete;

    RunSettings settings;
};

inline std::string write_temp_file(const std::string& name, const std::string& text) {
    const auto path = std::filesystem::temp_directory_path() / ("kels_data_" + name);
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
}
