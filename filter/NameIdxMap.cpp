/*
 * Builds and checks the two-way maps between names and their positions, which fix the row and
 * column numbers of the genotype data. Names come either from the rest of the current line, which
 * is consumed, or from one column of the rows ahead, which are left to be read again for their
 * values. Both ways end in buildNameIdxMap, which refuses empty and repeated lists, and errors
 * gain their line number on the way out.
 */
#include "filter/NameIdxMap.h"

#include "filter/Exceptions.h"
#include "filter/TextFile.h"

#include <unordered_map>
#include <unordered_set>

namespace Gwas {

// Indexes run from 0 in list order. Filling stops at the first repeated name, leaving just the
// names before it: s1, s2, s1 keeps s1 as 0 and s2 as 1 and reports s1. Callers that pass no
// duplicate get no sign of this.
NameIdxMap::NameIdxMap(const std::vector<std::string>& names, std::optional<std::string>* duplicate) {
    std::uint64_t i = 0;
    for (const auto& n : names) {
        if (!map_.insert({n, i}).second) {
            if (duplicate) *duplicate = n;
            return;
        }
        ++i;
    }
}

std::vector<std::string> NameIdxMap::names() const {
    std::vector<std::string> out;
    out.reserve(map_.size());
    for (const auto& entry : map_.right) out.push_back(entry.second);
    return out;
}

std::set<std::string> nameSet(const NameIdxMap& map) {
    std::set<std::string> out;
    // The end hint only saves time when names come in ascending order; the set is right for any
    // order.
    for (const auto& n : map.names()) out.insert(out.end(), n);
    return out;
}

// Tokens may be spread over lines in any way, and a SNP named twice counts once. An unknown name
// or a file without names throws, and the handler adds the file's name to either error.
std::set<std::uint32_t> snpIdxSet(const NameIdxMap& snps, const std::string& fileName) {
    try {
        Utility::TextFile file(fileName);
        std::set<std::uint32_t> out;
        std::string token;
        while (file.skipSpaces()) {
            while (file.nextToken(token)) {
                if (!snps.contains(token))
                    GWAS_THROW(SnpNotFoundException() << TagLineNo(file.lineNo()) << TagSnpName(token));
                out.insert(static_cast<std::uint32_t>(snps.index(token)));
            }
        }
        if (out.empty()) GWAS_THROW(NoItemException() << TagItemType("SNP"));
        return out;
    } catch (Exception& e) {
        e << TagFileName(fileName) << TagFileType("SNP");
        throw;
    }
}

} // namespace Gwas

namespace DataInternal {

using namespace Gwas;

NameIdxMapPtr buildNameIdxMap(const std::vector<std::string>& names, const std::string& itemType) {
    if (names.empty()) GWAS_THROW(NoItemException() << TagItemType(itemType));
    std::optional<std::string> duplicate;
    auto map = std::make_shared<const NameIdxMap>(names, &duplicate);
    if (duplicate) GWAS_THROW(ItemDuplicatedException() << TagItem(*duplicate) << TagItemType(itemType));
    return map;
}

NameIdxMapPtr readNameIdxMap(Utility::TextFile& file, const std::string& itemType, bool dropLast) {
    try {
        std::vector<std::string> names;
        std::string token;
        while (file.nextToken(token)) names.push_back(token);
        // The last token goes without a look at what it is, so dropLast fits only lines that close
        // with an extra token: "s1 s2 ;" gives s1 and s2. A line with that token alone ends in
        // NoItemException.
        if (dropLast && !names.empty()) names.pop_back();
        return buildNameIdxMap(names, itemType);
    } catch (Exception& e) {
        e << TagLineNo(file.lineNo());
        throw;
    }
}

// Collects one name per row without using up the rows. The quick way serves only column 0 of a
// body that runs to the file's end; an end keyword, another column or no result from lineHeads
// leads to the serial pass.
NameIdxMapPtr peekNameIdxMap(Utility::TextFile& file, const std::string& itemType,
                             const std::optional<std::string>& endKeyword, std::size_t column) {
    auto heads = !endKeyword && column == 0 ? file.lineHeads() : std::nullopt;
    if (heads) {
        // The rows' first tokens up to the file's end, read on all threads; a name given
        // twice is left to the pass below, which names its lines.
        std::vector<std::string> names;
        std::unordered_set<std::string> seen;
        bool repeated = false;
        for (auto& head : *heads) {
            // insert copies the token into seen, so moving it into names afterwards is fine.
            if (!seen.insert(head.token).second) {
                repeated = true;
                break;
            }
            names.push_back(std::move(head.token));
        }
        if (!repeated) {
            try {
                return buildNameIdxMap(names, itemType);
            } catch (Exception& e) {
                e << TagLineNo(file.lineNo());
                throw;
            }
        }
    }
    try {
        // Pairs with restore below, which puts the file back at the first row for the caller. A
        // throw in between skips restore, so the handler's lineNo is taken where reading stopped.
        file.remember();
        std::vector<std::string> names;
        // A name given twice is refused at its second row, naming both rows' lines.
        std::unordered_map<std::string, std::uint32_t> lineOf;
        std::string token;
        while (file.skipSpaces()) {
            file.nextToken(token);
            // This test must come before the one for '*', or an end keyword that itself begins
            // with '*' would be refused.
            if (endKeyword && token == *endKeyword) break;
            // In a body of a data file a row that begins with '*' is a misspelt end of the body.
            if (endKeyword && token[0] == '*') GWAS_THROW(UnknownKeywordException() << TagKeyword(token));
            // token already holds column 0, so column 2 takes two more tokens and leaves the
            // wanted one in token. A shorter row throws.
            for (std::size_t c = 0; c < column; ++c)
                if (!file.nextToken(token)) GWAS_THROW(NoItemException() << TagItemType(itemType));
            names.push_back(token);
            const auto [first, fresh] = lineOf.emplace(token, file.lineNo());
            if (!fresh)
                GWAS_THROW(ItemDuplicatedException() << TagItem(token) << TagItemType(itemType)
                                                     << TagFirstLineNo(first->second));
            file.skipLine();
        }
        file.restore();
        return buildNameIdxMap(names, itemType);
    } catch (Exception& e) {
        e << TagLineNo(file.lineNo());
        throw;
    }
}

void checkConsistency(const std::set<std::string>& expected, const std::string& expectedSrc,
                      const std::set<std::string>& actual, const std::string& actualSrc,
                      const std::string& itemType, const std::string& itemTypePlural) {
    try {
        // With equal sizes, finding each actual name among the expected ones proves the sets
        // equal, so no search the other way is needed. Expected {a, b} against actual {a, c}
        // reports c.
        if (expected.size() != actual.size()) GWAS_THROW(NumItemsException());
        for (const auto& name : actual)
            if (!expected.count(name)) GWAS_THROW(ItemInconsistentException() << TagItem(name));
    } catch (Exception& e) {
        e << TagItemType(itemType) << TagItemTypePlural(itemTypePlural) << TagExpectedNumItems(expected.size())
          << TagExpectedItemsSrc(expectedSrc) << TagActualNumItems(actual.size()) << TagActualItemsSrc(actualSrc);
        throw;
    }
}

} // namespace DataInternal
