/*
 * Gives the SNPs of a genotype body their chromosomes and positions, taken from a map file or
 * chromosome headers, or set to zero. A factory is picked from the options, and its create() later
 * fills both arrays at the indices of the given name map. The native layout finds a SNP by name,
 * so its rows may come in any order. The marker counts and the chromosome headers carry no SNP
 * names and rely on order alone, so their total is compared with the number of SNPs first.
 */
#include "filter/SnpLocationsFactory.h"

#include "filter/Exceptions.h"
#include "filter/Numbers.h"
#include "filter/TextFile.h"
#include "filter/VerdalixMap.h"

#include <boost/program_options/variables_map.hpp>

#include <algorithm>
#include <numeric>

namespace Gwas {
namespace {

void throwSnpCountMismatch(std::uint64_t expected, std::uint64_t actual, const std::string& actualSrc) {
    GWAS_THROW(NumItemsException() << TagItemType("SNP") << TagItemTypePlural("SNPs") << TagExpectedNumItems(expected)
                                   << TagExpectedItemsSrc("The genotype data") << TagActualNumItems(actual)
                                   << TagActualItemsSrc(actualSrc));
}

std::string mapFileSource(const std::string& fileName) { return "the map file '" + fileName + "'"; }

// Errors of a map file name that file, whatever they carried before.
template <class Read>
SnpLocations readMapFile(const std::string& fileName, Read read) {
    try {
        return read();
    } catch (Exception& e) {
        // A repeated tag replaces the earlier value, and the bare throw below keeps the concrete
        // exception type and its other tags, such as a line number.
        e << TagFileType("map") << TagFileName(fileName);
        throw;
    }
}

} // namespace

SnpLocations DefaultSnpLocationsFactory::create(const NameIdxMap& snps) const {
    SnpLocations locations(snps.size());
    std::fill_n(locations.chrs.get(), snps.size(), 0);
    std::fill_n(locations.bps.get(), snps.size(), 0);
    return locations;
}

SnpLocations NativeSnpLocationsFactory::create(const NameIdxMap& snps) const {
    return readMapFile(fileName_, [&] {
        Utility::TextFile file(fileName_);
        const auto mapSnps = DataInternal::peekNameIdxMap(file, "SNP", std::nullopt, 0);
        // The name sets have to agree before the loop, which reads exactly snps.size() rows and
        // stores at whatever index a row's name gives.
        DataInternal::checkConsistency(nameSet(snps), "The genotype data", nameSet(*mapSnps),
                                       mapFileSource(fileName_), "SNP", "SNPs");
        SnpLocations locations(snps.size());
        std::vector<std::string> tokens;
        for (std::size_t k = 0; k < snps.size(); ++k) {
            file.readTokens(tokens, 3);
            const auto i = snps.index(tokens[0]);
            const auto chr = Utility::parseUnsigned<std::uint64_t>(tokens[1]);
            // Parsed wider than the target, so that 256 is refused instead of wrapping to 0 in the
            // cast.
            if (!chr || *chr > 255)
                GWAS_THROW(BadNativeChrException() << TagLineNo(file.lineNo()) << TagChrString(tokens[1]));
            locations.chrs[i] = static_cast<std::uint8_t>(*chr);
            const auto bp = Utility::parseUnsigned<std::uint32_t>(tokens[2]);
            if (!bp) GWAS_THROW(BadBpException() << TagLineNo(file.lineNo()) << TagBpString(tokens[2]));
            locations.bps[i] = *bp;
        }
        return locations;
    });
}

SnpLocations VerdalixSnpLocationsFactory::create(const NameIdxMap& snps) const {
    return readMapFile(fileName_, [&] {
        SnpLocations locations(snps.size());
        Utility::TextFile file(fileName_);
        const auto counts = VerdalixInternal::readMarkerNumbers(file);
        const std::uint64_t sum = std::accumulate(counts.begin(), counts.end(), std::uint64_t(0));
        try {
            // Must precede readSnpLocations, which writes sum entries into arrays made for
            // snps.size(). The file still stands on the _MarkerNumbers line, so that is the line
            // the handler reports.
            if (sum != snps.size()) throwSnpCountMismatch(snps.size(), sum, mapFileSource(fileName_));
        } catch (Exception& e) {
            e << TagLineNo(file.lineNo());
            throw;
        }
        try {
            // Chromosomes are filled before positions, so the handler can look one up by the index
            // that a missing position carries.
            VerdalixInternal::readSnpLocations(file, counts, locations);
        } catch (Exception& e) {
            // A position error names the chromosome of the SNP it concerns.
            if (const auto* snp = boost::get_error_info<TagSnpIdx>(e))
                e << TagChrNo(locations.chrs[static_cast<std::size_t>(*snp)]);
            throw;
        }
        return locations;
    });
}

SnpLocations ChrsHeadersSnpLocationsFactory::create(const NameIdxMap& snps) const {
    std::uint64_t sum = 0;
    for (const auto& [chr, count] : chrsHeaders_) sum += count;
    if (sum != snps.size()) throwSnpCountMismatch(snps.size(), sum, "the _TotalSnps header");
    SnpLocations locations(snps.size());
    std::size_t snp = 0;
    // Headers (1, 2) and (3, 1) give chromosomes 1, 1, 3; a count of 0 takes no index.
    for (const auto& [chr, count] : chrsHeaders_)
        for (std::uint32_t k = 0; k < count; ++k) {
            locations.chrs[snp] = chr;
            locations.bps[snp] = 0;
            ++snp;
        }
    return locations;
}

SnpLocationsFactoryPtr createSnpLocationsFactory(const boost::program_options::variables_map& options) {
    // Only the file name is stored here; a map that cannot be opened or parsed throws later, in
    // create().
    if (options.count("map")) return std::make_shared<NativeSnpLocationsFactory>(options["map"].as<std::string>());
    if (options.count("verdalix-map"))
        return std::make_shared<VerdalixSnpLocationsFactory>(options["verdalix-map"].as<std::string>());
    return std::make_shared<DefaultSnpLocationsFactory>();
}

} // namespace Gwas
