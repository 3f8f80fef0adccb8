#pragma once
// A two-way map of names and indexes, numbered in input order, and the builders
// that read name lists from text files.

#include <boost/bimap.hpp>
#include <boost/bimap/set_of.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace Gwas {
namespace Utility {
class TextFile;
}

class NameIdxMap {
public:
    // Names get the indexes 0..n-1 in order; the first repeated name is returned
    // through `duplicate` and the map stays incomplete.
    explicit NameIdxMap(const std::vector<std::string>& names, std::optional<std::string>* duplicate = nullptr);

    std::size_t size() const { return map_.size(); }
    // Lookups of a name or an index the map lacks throw std::out_of_range.
    std::uint64_t index(const std::string& name) const { return map_.left.at(name); }
    const std::string& name(std::uint64_t index) const { return map_.right.at(index); }
    bool contains(const std::string& name) const { return map_.left.find(name) != map_.left.end(); }
    std::vector<std::string> names() const;

private:
    boost::bimap<boost::bimaps::set_of<std::string>, boost::bimaps::set_of<std::uint64_t>> map_;
};

using NameIdxMapPtr = std::shared_ptr<const NameIdxMap>;

std::set<std::string> nameSet(const NameIdxMap& map);

// The set of SNP indexes named in a SNP-list file (names separated by any whitespace).
std::set<std::uint32_t> snpIdxSet(const NameIdxMap& snps, const std::string& fileName);

} // namespace Gwas

namespace DataInternal {

// Throws Gwas::NoItemException for an empty list and Gwas::ItemDuplicatedException for a repeated name.
Gwas::NameIdxMapPtr buildNameIdxMap(const std::vector<std::string>& names, const std::string& itemType);
// The names from the current position to the end of the line (left unread).
Gwas::NameIdxMapPtr readNameIdxMap(Gwas::Utility::TextFile& file, const std::string& itemType, bool dropLast);
// The names in one column of the following lines, up to the end keyword, read ahead
// without moving the file. With an end keyword (a body of a data file) a line whose
// first token begins with '*' and is not the keyword throws Gwas::UnknownKeywordException.
Gwas::NameIdxMapPtr peekNameIdxMap(Gwas::Utility::TextFile& file, const std::string& itemType,
                                   const std::optional<std::string>& endKeyword, std::size_t column);
// Two name sets must be equal; the error names the sources and the item types.
void checkConsistency(const std::set<std::string>& expected, const std::string& expectedSrc,
                      const std::set<std::string>& actual, const std::string& actualSrc,
                      const std::string& itemType, const std::string& itemTypePlural);

} // namespace DataInternal
