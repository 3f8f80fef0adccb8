#pragma once
// One run of filter: read the data set, select SNPs by the keep and kick lists and
// the quality-control filters, write the outputs asked for.

#include "filter/NameIdxMap.h"
#include "filter/SnpMask.h"

#include <boost/program_options/variables_map.hpp>

#include <iosfwd>
#include <string>

namespace Gwas {

// Sets (keep) or clears the bits of the SNPs named in a SNP-list file.
void markSnps(const NameIdxMap& snps, const std::string& fileName, bool keep, SnpMask& kept);

// The steps after option parsing; progress and completion lines go to out.
void runFilter(const boost::program_options::variables_map& options, std::ostream& out);

// The program: options, run, and the error handlers with the exit status.
int filterMain(int argc, const char* const argv[]);

} // namespace Gwas
