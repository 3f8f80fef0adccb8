/*
 * Defines the accepted command line, renders its help and version texts, and turns the arguments
 * into a variables map. parseOptions builds the combined description once and uses it both to
 * parse and to print, so the help matches what is accepted. An empty result tells the caller that
 * a text was printed and the run is over.
 */
#include "filter/Options.h"

#include <boost/format.hpp>
#include <boost/program_options/parsers.hpp>
#include <boost/program_options/value_semantic.hpp>

#include <ostream>
#include <string>

namespace po = boost::program_options;

namespace Gwas {
namespace {

// The difference of the two widths, 80 - 40, bounds the column of option names, so long names
// cannot squeeze the descriptions.
constexpr unsigned lineLength = 80;
constexpr unsigned minDescriptionLength = 40;

po::options_description group(const char* caption) {
    return po::options_description(caption, lineLength, minDescriptionLength);
}

} // namespace

po::options_description optionsDescription() {
    auto general = group("General Options");
    // A name such as "help,h" gives the long and the short form. An entry without po::value is a
    // switch that takes no argument, and the newline closing each text sets the entries apart in
    // the help.
    general.add_options()
        ("help,h", "display this helping message\n")
        ("version,v", "show program version information\n")
        ("keep-snps,e", po::value<std::string>(), "the file providing the names of the SNPs which will be kept\n")
        ("kick-snps,c", po::value<std::string>(), "the file providing the names of the SNPs which will be kicked\n");

    auto qc = group("Quality Control Options");
    qc.add_options()
        ("missing,i", po::value<double>(),
         "upper bound of the missing genotype proportion for each SNP, any SNP whose missing genotype "
         "proportion is higher than the given value will be kicked\n")
        ("maf,a", po::value<double>(),
         "lower bound of the minor allele frequency (MAF), any SNP whose MAF is lower than the given value "
         "will be kicked\n")
        ("hwe,w", po::value<double>(),
         "lower bound of Hardy\u2013Weinberg equilibrium (HWE) P-value, any SNP whose HWE P-value is lower "
         "(more significant) than the given value will be kicked\n");

    auto input = group("Input Data Files");
    input.add_options()
        ("map", po::value<std::string>(), "native format map file\n")
        ("verdalix-map", po::value<std::string>(), "Verdalix-like format map file\n")
        ("geno,g", po::value<std::string>(), "native format genotype file\n")
        ("pheno,p", po::value<std::string>(), "native format phenotype file\n")
        ("verdalix-data", po::value<std::string>(), "Verdalix-like format data file\n");

    auto output = group("Output Files");
    // out-qc is the one option with a default, so it is present in the parsed map even when the
    // user leaves it out.
    output.add_options()
        ("out-qc", po::value<std::string>()->default_value("QC-Result"), "prefix of the quality control result files\n")
        ("out-map", po::value<std::string>(), "native format map file\n")
        ("out-verdalix-map", po::value<std::string>(), "Verdalix-like format map file\n")
        ("out-geno", po::value<std::string>(), "native format genotype file\n")
        ("out-verdalix-data", po::value<std::string>(), "Verdalix-like format data file\n")
        ("out-geno-as-num",
         "output the genotypes as numerical values (0/1/2), missing genotypes are outputted as a dot (.)\n")
        ("out-verdalix-trait", po::value<std::string>(),
         "Verdalix-like format data file, but only contains the trait body\n");

    po::options_description all(lineLength, minDescriptionLength);
    all.add(general).add(qc).add(input).add(output);
    return all;
}

std::string versionText() {
    return (boost::format("filter, %s, version 1.0, Subversion revision %s") % "Linux 64-bit" % "15").str();
}

std::optional<po::variables_map> parseOptions(int argc, const char* const argv[], std::ostream& out) {
    const auto description = optionsDescription();
    po::variables_map options;
    // Parsing comes before the help check, so a malformed argument throws even when help is also
    // given.
    po::store(po::parse_command_line(argc, argv, description), options);
    po::notify(options);
    // argc is 1 when only the program name is present. Help is tested before version, so giving
    // both prints the help alone.
    if (argc == 1 || options.count("help")) {
        out << description << std::endl;
        return std::nullopt;
    }
    if (options.count("version")) {
        out << versionText() << std::endl;
        return std::nullopt;
    }
    return options;
}

} // namespace Gwas
