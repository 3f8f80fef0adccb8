// Reading the native data file and the genotype/phenotype pair.
#include "data/data.h"

void data::read_data(const std::string&) { throw "The native data file reader is not available yet! data::read_data"; }
void data::RemoveMissObs() {}
