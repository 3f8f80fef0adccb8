#include "snp/CreateSnpModel.h"

// No SNP engine has been built yet.
std::unique_ptr<MCIM_S> CreateSnpModel(const data&) {
    throw "The SNP mapping analysis (Kels) is not available yet!";
}
