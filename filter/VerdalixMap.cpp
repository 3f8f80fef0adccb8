/*
 * Parses two layouts that place SNPs by order instead of by name: a map file and a data file's
 * chromosome header lines. For the map, readMarkerNumbers runs first and returns the counts;
 * readSnpLocations goes on from that place in the file to the body, where the counts fix which
 * index range belongs to which column. For the headers, readChromosomes builds the list with zero
 * counts and fillTotalSnps completes it.
 */
#include "filter/VerdalixMap.h"

#include "filter/Exceptions.h"
#include "filter/Numbers.h"
#include "filter/TextFile.h"

#include <numeric>

namespace VerdalixInternal {

using namespace Gwas;

namespace {

// The number behind a prefix ("Ch12", "Chr3"), when it is one from 0 to 255.
std::optional<std::uint8_t> chromosomeBehind(const std::string& token, const std::string& prefix) {
    // A bare prefix is refused too. "Ch12" with prefix "Ch" leaves "12"; "Ch256" is refused by the
    // range check before the cast could wrap it to 0.
    if (token.size() <= prefix.size() || token.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
    const auto n = Utility::parseUnsigned<std::uint32_t>(token.substr(prefix.size()));
    if (!n || *n > 255) return std::nullopt;
    return static_cast<std::uint8_t>(*n);
}

} // namespace

MarkerCounts readMarkerNumbers(Utility::TextFile& file) {
    std::vector<std::string> tokens;
    while (file.readLineTokens(tokens)) {
        if (tokens.size() < 2 || tokens[0] != "_MarkerNumbers") continue;
        MarkerCounts counts;
        for (std::size_t i = 1; i < tokens.size(); ++i) {
            const auto n = Utility::parseUnsigned<std::uint32_t>(tokens[i]);
            if (!n) GWAS_THROW(BadNumMarkersException() << TagLineNo(file.lineNo()) << TagNumMarkers(tokens[i]));
            counts.push_back(*n);
        }
        return counts;
    }
    GWAS_THROW(NoMarkerNumbersException());
}

void readSnpLocations(Utility::TextFile& file, const MarkerCounts& counts, SnpLocations& locations) {
    std::vector<std::string> tokens;
    bool found = false;
    // The search only goes forward, so the body must come after the _MarkerNumbers line. A line
    // that is returned holds at least one token, which makes tokens[0] valid.
    while (file.readLineTokens(tokens))
        if (tokens[0] == "*MapBegin*") {
            found = true;
            break;
        }
    if (!found) GWAS_THROW(NoMapBodyException());
    readChrs(file, counts, locations.chrs.get());
    readBps(file, counts, locations.bps.get());
}

std::uint8_t parseChrNo_Map(const std::string& token) {
    const auto chr = chromosomeBehind(token, "Ch");
    if (!chr) GWAS_THROW(BadVerdalixChrException() << TagChrString(token));
    return *chr;
}

void readChrs(Utility::TextFile& file, const MarkerCounts& counts, std::uint8_t* chrs) {
    std::vector<std::string> tokens;
    // The first column's heading is not used. Indices run on from column to column: counts 2 and 3
    // under "Ch1 Ch4" give 1, 1, 4, 4, 4, so chrs needs room for the sum of the counts.
    file.readTokens(tokens, counts.size() + 1);
    std::size_t snp = 0;
    for (std::size_t c = 0; c < counts.size(); ++c) {
        const std::uint8_t chr = parseChrNo_Map(tokens[c + 1]);
        for (std::uint32_t k = 0; k < counts[c]; ++k) chrs[snp++] = chr;
    }
}

// Rows run across the chromosomes, while bps runs chromosome by chromosome. A chromosome with no
// positions left has no token in later rows, so the other values move left. With counts 1 and 2,
// first is 0 and 1: the row "x 7 30" sets bps[0] and bps[1], then "x 45" skips the first
// chromosome and sets bps[2].
void readBps(Utility::TextFile& file, const MarkerCounts& counts, std::uint32_t* bps) {
    std::vector<std::uint64_t> first(counts.size());
    std::vector<std::uint64_t> remaining(counts.begin(), counts.end());
    std::uint64_t left = 0;
    for (std::size_t c = 0; c < counts.size(); ++c) {
        first[c] = left;
        left += counts[c];
    }
    std::vector<std::string> tokens;
    while (left > 0) {
        file.readLineTokens(tokens);
        // At the end of the file tokens is empty, so a body cut short throws here instead of
        // looping on.
        if (tokens.size() < 2) GWAS_THROW(LtMinNumColsException() << TagMinNumCols(2) << TagLineNo(file.lineNo()));
        std::size_t t = 1;
        for (std::size_t c = 0; c < counts.size(); ++c) {
            if (remaining[c] == 0) continue;
            const std::uint64_t snp = first[c] + counts[c] - remaining[c];
            --remaining[c];
            if (t == tokens.size()) GWAS_THROW(NoBpException() << TagLineNo(file.lineNo()) << TagSnpIdx(snp));
            const auto bp = Utility::parseUnsigned<std::uint32_t>(tokens[t]);
            if (!bp) GWAS_THROW(BadBpException() << TagLineNo(file.lineNo()) << TagBpString(tokens[t]));
            bps[snp] = *bp;
            ++t;
            --left;
        }
    }
}

namespace {

// A header's total must be the number of what it lists: a file edited by hand that
// changed one but not the other is refused, not recounted.
void checkTotal(const char* keyword, const std::string& total, const char* items, std::uint64_t listed) {
    const auto n = Utility::parseUnsigned<std::uint64_t>(total);
    if (!n || *n != listed)
        GWAS_THROW(HeaderTotalException() << TagKeyword(keyword) << TagItem(total) << TagItemTypePlural(items)
                                          << TagActualNumItems(listed));
}

} // namespace

ChrsHeaders readChromosomes(const std::vector<std::string>& tokens) {
    if (tokens.size() < 2) GWAS_THROW(ChrsHeadersException());
    ChrsHeaders headers;
    // The tokens "2 Chr1 Chr3" become (1, 0) and (3, 0); the leading 2 is the total checked below.
    for (std::size_t i = 1; i < tokens.size(); ++i) headers.emplace_back(parseChrNo_ChrsHeaders(tokens[i]), 0);
    checkTotal("_Chromosomes", tokens[0], "chromosomes", headers.size());
    return headers;
}

std::uint8_t parseChrNo_ChrsHeaders(const std::string& token) {
    const auto chr = chromosomeBehind(token, "Chr");
    if (!chr) GWAS_THROW(ChrsHeadersException());
    return *chr;
}

void fillTotalSnps(ChrsHeaders& headers, const std::vector<std::string>& tokens) {
    // readChromosomes never returns an empty list, so empty headers mean that it has not filled
    // them.
    if (headers.empty()) GWAS_THROW(NoChromosomesHeaderException());
    if (tokens.size() != headers.size() + 1)
        GWAS_THROW(NumItemsException() << TagItemType("column") << TagItemTypePlural("columns")
                                       << TagExpectedNumItems(headers.size() + 1)
                                       << TagExpectedItemsSrc("The _Chromosomes header")
                                       << TagActualNumItems(tokens.size())
                                       << TagActualItemsSrc("the _TotalSnps header"));
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < headers.size(); ++i) {
        const auto n = Utility::parseUnsigned<std::uint32_t>(tokens[i + 1]);
        if (!n) GWAS_THROW(BadNumMarkersException() << TagNumMarkers(tokens[i + 1]));
        // Counts belong to chromosomes by position: "5 2 3" gives the first 2 and the second 3.
        // The list is changed in place, so a bad later token leaves it partly filled.
        headers[i].second = *n;
        sum += *n;
    }
    checkTotal("_TotalSnps", tokens[0], "SNPs", sum);
}

} // namespace VerdalixInternal
