#pragma once
// The data factory: finds the population type of an input data set, makes the matching
// population object and has it loaded. The caller owns the object.
//
// Until the population readers are in place, the factory checks that the data file can
// be opened and answers that loading is not available yet.

#include <fstream>
#include <memory>
#include <string>

#include "cfg/Options.h"
#include "data/data.h"

namespace data_creator {

// srcForm: 0 own format, 1 QTL Cartographer, 2 MapMaker/QTL. The data path is the single
// data file or, with a genotype file, the phenotype file. Gives no object when "alg_type"
// names no algorithm.
inline std::unique_ptr<data> create(int srcForm, const std::string& mapPath, const std::string& gnoPath,
                                    const std::string& dataPath) {
    (void)srcForm, (void)mapPath, (void)gnoPath;
    if (!std::ifstream(dataPath)) throw "Can not open the data file \"" + dataPath + "\" !";
    if (g_QTLMapping != 0 && g_QTLMapping != 1) return nullptr;
    throw "Reading input data sets is not available yet!";
}

}  // namespace data_creator
