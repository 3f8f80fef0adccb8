#pragma once
// Sets the options a reader consults for one test and puts them, and the input-file
// flags the reader sets, back afterwards.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "cfg/Options.h"
#include "data/InputFlags.h"
#include "support/KeepGlobals.h"

struct ReadScope {
    ReadScope(int alg_type, bool map_epi = true, bool scan_2d = true) {
        reset_input_flags();
        g_QTLMapping = alg_type;
        g_MapEpi = map_epi;
        g_2D_scan = scan_2d;
    }
    ~ReadScope() { reset_input_flags(); }
    ReadScope(const ReadScope&) = delete;
    ReadScope& operator=(const ReadScope&) = delete;

private:
    support::KeepGlobals<std::int32_t, bool, bool> _keep{g_QTLMapping, g_MapEpi, g_2D_scan};
};

inline std::string write_temp_file(const std::string& name, const std::string& text) {
    const auto path = std::filesystem::temp_directory_path() / ("kels_data_" + name);
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
}
