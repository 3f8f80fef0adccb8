#pragma once
// The command line of filter: its option groups, help and version texts.

#include <boost/program_options/options_description.hpp>
#include <boost/program_options/variables_map.hpp>

#include <iosfwd>
#include <optional>

namespace Gwas {

// The four option groups combined, as the parser uses them and the help prints them.
boost::program_options::options_description optionsDescription();

std::string versionText();

// Parses the command line. Prints the help (no argument, or "help") or the version
// and returns nothing when the run ends there; errors of the option library are thrown.
std::optional<boost::program_options::variables_map> parseOptions(int argc, const char* const argv[],
                                                                 std::ostream& out);

} // namespace Gwas
