#include "filter/Filter.h"

#include "filter/Data.h"
#include "filter/Exceptions.h"
#include "filter/Options.h"
#include "filter/QualityControl.h"
#include "filter/Writers.h"

#include <iostream>

namespace Gwas {

void markSnps(const NameIdxMap& snps, const std::string& fileName, bool keep, SnpMask& kept) {
    for (const auto i : snpIdxSet(snps, fileName)) kept[i] = keep;
}

namespace {

void runFilters(const Genotype& genotype, const boost::program_options::variables_map& options, SnpMask& kept) {
    const bool missing = options.count("missing"), maf = options.count("maf"), hwe = options.count("hwe");
    if (!missing && !maf && !hwe) return;
    const std::string prefix = options["out-qc"].as<std::string>();
    const auto counts = countGenotypes(genotype);
    if (missing) kickByMissing(genotype, options["missing"].as<double>(), prefix, kept, &counts);
    if (maf) kickByMaf(genotype, options["maf"].as<double>(), prefix, kept, &counts);
    if (hwe) kickByHwe(genotype, options["hwe"].as<double>(), prefix, kept, &counts);
}

std::string path(const boost::program_options::variables_map& options, const char* name) {
    return options[name].as<std::string>();
}

} // namespace

void runFilter(const boost::program_options::variables_map& options, std::ostream& out) {
    Data data = readData(options, out);
    const Genotype& genotype = *data.genotype;
    SnpMask kept(genotype.numSnps());
    if (options.count("keep-snps"))
        markSnps(*genotype.snps(), path(options, "keep-snps"), true, kept);
    else
        kept.set();
    if (options.count("kick-snps")) markSnps(*genotype.snps(), path(options, "kick-snps"), false, kept);
    runFilters(genotype, options, kept);

    if (options.count("out-map")) writeNativeMapFile(genotype, kept, path(options, "out-map"));
    if (options.count("out-verdalix-map")) writeVerdalixMapFile(genotype, kept, path(options, "out-verdalix-map"));
    if (options.count("out-geno-as-num")) {
        auto numeric = std::make_shared<NonAlleleFormGenotypeText>("0", "1", "2");
        numeric->subjectRows = true;
        data.genotypeText = numeric;
    }
    if (options.count("out-geno")) writeNativeGenotypeFile(*data.genotypeText, genotype, kept, path(options, "out-geno"));
    if (options.count("out-verdalix-data")) writeVerdalixDataFile(data, kept, path(options, "out-verdalix-data"));
    if (options.count("out-verdalix-trait")) {
        if (!data.phenotypes.empty())
            writeVerdalixTraitFile(data, kept, path(options, "out-verdalix-trait"));
        else
            std::cerr << "No phenotype data: the Verdalix-like format trait file '"
                      << path(options, "out-verdalix-trait") << "' is not written." << std::endl;
    }
    out << "Complete filtering the data." << std::endl;
}

int filterMain(int argc, const char* const argv[]) {
    try {
        const auto options = parseOptions(argc, argv, std::cout);
        if (!options) return 0;
        runFilter(*options, std::cout);
        return 0;
    } catch (const boost::exception& e) {
        return reportError(e);
    } catch (const std::exception& e) {
        std::cerr << "An exception has occurred: " << e.what() << std::endl;
        return 1;
    } catch (...) {
        std::cerr << "An unknown exception has occurred." << std::endl;
        return 1;
    }
}

} // namespace Gwas
