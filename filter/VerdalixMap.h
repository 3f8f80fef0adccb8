#pragma once
// Parsers of the map file and the chromosome header lines in the layouts of the
// mapping program's files.

#include "filter/Genotype.h"
#include "filter/SnpLocationsFactory.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Gwas::Utility {
class TextFile;
}

namespace VerdalixInternal {

using MarkerCounts = std::vector<std::uint32_t>;

// The counts of the first "_MarkerNumbers" line that has any.
MarkerCounts readMarkerNumbers(Gwas::Utility::TextFile& file);
// From the "*MapBegin*" line on: column header and position rows.
void readSnpLocations(Gwas::Utility::TextFile& file, const MarkerCounts& counts, Gwas::SnpLocations& locations);
void readChrs(Gwas::Utility::TextFile& file, const MarkerCounts& counts, std::uint8_t* chrs);
void readBps(Gwas::Utility::TextFile& file, const MarkerCounts& counts, std::uint32_t* bps);
// "Ch" followed by 0 to 255.
std::uint8_t parseChrNo_Map(const std::string& token);

// The tokens of a "_Chromosomes" line behind the keyword; every count 0. Its first token,
// the number of chromosomes, must be the number it names (Gwas::HeaderTotalException).
Gwas::ChrsHeaders readChromosomes(const std::vector<std::string>& tokens);
// The tokens of a "_TotalSnps" line behind the keyword fill the counts; its first token,
// the total, must be their sum (Gwas::HeaderTotalException).
void fillTotalSnps(Gwas::ChrsHeaders& headers, const std::vector<std::string>& tokens);
// "Chr" followed by 0 to 255.
std::uint8_t parseChrNo_ChrsHeaders(const std::string& token);

} // namespace VerdalixInternal
