#pragma once
// The exception classes of filter. An exception holds no data of its own: whoever
// raises it attaches context values under tags, and readers that catch it on the
// way out add what it still lacks (line, file type, file name) and throw it on.
// The message is composed from the tags only when it is asked for.

#include <boost/exception/exception.hpp>
#include <boost/exception/get_error_info.hpp>
#include <boost/exception/info.hpp>
#include <boost/throw_exception.hpp>

#include <cstdint>
#include <exception>
#include <iosfwd>
#include <string>

namespace kels {
struct OutputFailure;
} // namespace kels

namespace Gwas {

using TagFileType = boost::error_info<struct TagFileType_, std::string>;
using TagFileName = boost::error_info<struct TagFileName_, std::string>;
using TagLineNo = boost::error_info<struct TagLineNo_, std::uint32_t>;
using TagItemType = boost::error_info<struct TagItemType_, std::string>;
using TagItemTypePlural = boost::error_info<struct TagItemTypePlural_, std::string>;
using TagItem = boost::error_info<struct TagItem_, std::string>;
using TagExpectedNumItems = boost::error_info<struct TagExpectedNumItems_, std::uint64_t>;
using TagExpectedItemsSrc = boost::error_info<struct TagExpectedItemsSrc_, std::string>;
using TagActualNumItems = boost::error_info<struct TagActualNumItems_, std::uint64_t>;
using TagActualItemsSrc = boost::error_info<struct TagActualItemsSrc_, std::string>;
using TagSnpIdx = boost::error_info<struct TagSnpIdx_, std::uint64_t>;
using TagSnpName = boost::error_info<struct TagSnpName_, std::string>;
using TagSubjectIdx = boost::error_info<struct TagSubjectIdx_, std::uint64_t>;
using TagSubjectName = boost::error_info<struct TagSubjectName_, std::string>;
using TagAlleleStr = boost::error_info<struct TagAlleleStr_, std::string>;
using TagGenoString = boost::error_info<struct TagGenoString_, std::string>;
using TagUnexpAlleleChar = boost::error_info<struct TagUnexpAlleleChar_, char>;
using TagExpAlleleChar1 = boost::error_info<struct TagExpAlleleChar1_, char>;
using TagExpAlleleChar2 = boost::error_info<struct TagExpAlleleChar2_, char>;
using TagPhenoName = boost::error_info<struct TagPhenoName_, std::string>;
using TagPhenoVal = boost::error_info<struct TagPhenoVal_, std::string>;
using TagBodyName = boost::error_info<struct TagBodyName_, std::string>;
using TagBpString = boost::error_info<struct TagBpString_, std::string>;
using TagChrString = boost::error_info<struct TagChrString_, std::string>;
using TagChrNo = boost::error_info<struct TagChrNo_, std::uint64_t>;
using TagNumMarkers = boost::error_info<struct TagNumMarkers_, std::string>;
using TagMinNumCols = boost::error_info<struct TagMinNumCols_, std::uint64_t>;
using TagMarkerCode = boost::error_info<struct TagMarkerCode_, std::string>;
using TagMarkerCode1 = boost::error_info<struct TagMarkerCode1_, std::string>;
using TagMarkerCode2 = boost::error_info<struct TagMarkerCode2_, std::string>;
using TagVerdalixDataFileName = boost::error_info<struct TagVerdalixDataFileName_, std::string>;
using TagPhenotypeFileName = boost::error_info<struct TagPhenotypeFileName_, std::string>;
using TagGenotypeFileName = boost::error_info<struct TagGenotypeFileName_, std::string>;
using TagColumnNo = boost::error_info<struct TagColumnNo_, std::uint64_t>;
using TagGenotypeCodes = boost::error_info<struct TagGenotypeCodes_, std::string>;
using TagKeyword = boost::error_info<struct TagKeyword_, std::string>;
using TagFileRole = boost::error_info<struct TagFileRole_, std::string>;
// The system's text for the error of a file that could not be made or written.
using TagSystemReason = boost::error_info<struct TagSystemReason_, std::string>;
// What an allocation that failed was for, and its size.
using TagMemoryUse = boost::error_info<struct TagMemoryUse_, std::string>;
using TagBytes = boost::error_info<struct TagBytes_, std::uint64_t>;
// A thread count and the most threads the system lets the process start.
using TagThreads = boost::error_info<struct TagThreads_, std::uint64_t>;
using TagMostThreads = boost::error_info<struct TagMostThreads_, std::uint64_t>;
// The line of the first of two rows with the same name (the exception's TagLineNo is the second).
using TagFirstLineNo = boost::error_info<struct TagFirstLineNo_, std::uint32_t>;

class Exception : public virtual std::exception, public virtual boost::exception {
public:
    // The complete message, composed anew from the attached tags.
    virtual std::string message() const = 0;
    // The message kept in this object (each exception keeps its own text); the
    // dynamic type's name when composing fails.
    const char* what() const noexcept override;

private:
    mutable std::string whatText_;
};

// Common base of the errors about lists of named items; builds no message.
class ItemException : public virtual Exception {};

#define GWAS_EXCEPTION(Name, Base)                  \
    class Name : public virtual Base {              \
    public:                                         \
        std::string message() const override;       \
    }

GWAS_EXCEPTION(FileNotOpenedException, Exception);
GWAS_EXCEPTION(FileEmptyException, Exception);
GWAS_EXCEPTION(UnexpectedEofException, Exception);
GWAS_EXCEPTION(NoItemException, ItemException);
GWAS_EXCEPTION(ItemDuplicatedException, ItemException);
GWAS_EXCEPTION(NumItemsException, ItemException);
GWAS_EXCEPTION(ItemInconsistentException, ItemException);
GWAS_EXCEPTION(SnpNotFoundException, Exception);
GWAS_EXCEPTION(NoGenotypeException, Exception);
GWAS_EXCEPTION(AlleleNotACharException, Exception);
GWAS_EXCEPTION(GenotypeNotBiallelicException, Exception);
GWAS_EXCEPTION(UnexpectedAlleleCharException, Exception);
GWAS_EXCEPTION(UnknownFirstColException, Exception);
GWAS_EXCEPTION(NoPhenoValException, Exception);
GWAS_EXCEPTION(BadPhenoValException, Exception);
GWAS_EXCEPTION(LtMinNumColsException, Exception);
GWAS_EXCEPTION(BadNativeChrException, Exception);
GWAS_EXCEPTION(BadBpException, Exception);
GWAS_EXCEPTION(NoMarkerNumbersException, Exception);
GWAS_EXCEPTION(BadNumMarkersException, Exception);
GWAS_EXCEPTION(BadVerdalixChrException, Exception);
GWAS_EXCEPTION(NoMapBodyException, Exception);
GWAS_EXCEPTION(NoBpException, Exception);
GWAS_EXCEPTION(PhenotypeFileConflictException, Exception);
GWAS_EXCEPTION(GenotypeFileConflictException, Exception);
GWAS_EXCEPTION(AllAreCovException, Exception);
GWAS_EXCEPTION(BodyMoreThanOnceException, Exception);
GWAS_EXCEPTION(NumTraitsNotSpecifiedException, Exception);
GWAS_EXCEPTION(BadTraitNumberException, Exception);
GWAS_EXCEPTION(InvalidMarkerCodeException, Exception);
GWAS_EXCEPTION(MarkerCodeDoubleSetException, Exception);
GWAS_EXCEPTION(MarkerCodeMissingException, Exception);
GWAS_EXCEPTION(MarkerCodeConflictException, Exception);
// An output that cannot be made (TagFileType, TagFileName, TagSystemReason when known).
GWAS_EXCEPTION(FileNotCreatedException, Exception);
// An output whose text could not be written out (TagFileType, TagFileName, TagSystemReason).
GWAS_EXCEPTION(FileNotWrittenException, Exception);
// An allocation that failed; with TagMemoryUse and TagBytes the message says what for
// and how much.
GWAS_EXCEPTION(NoHostMemoryException, Exception);
// A row with a token after its last column (TagColumnNo, counted from 1, and TagItem).
GWAS_EXCEPTION(ExtraColumnException, Exception);
// A coded genotype that looks like a number but is none of the codes (TagGenoString,
// TagGenotypeCodes).
GWAS_EXCEPTION(BadGenotypeCodeException, Exception);
// A token of a data file that begins with '*' but is no keyword (TagKeyword).
GWAS_EXCEPTION(UnknownKeywordException, Exception);
// The total of a _Chromosomes or _TotalSnps header (TagKeyword) that is not the number of
// items it lists (TagItem: the total as written; TagItemTypePlural, TagActualNumItems).
GWAS_EXCEPTION(HeaderTotalException, Exception);
// A *TraitEnd* or *MarkerEnd* line (TagKeyword) that ends no body of its kind (TagBodyName):
// the body's begin line is missing.
GWAS_EXCEPTION(BodyEndWithoutBeginException, Exception);
// A _TraitNumber line, but no trait body follows it (TagLineNo: the _TraitNumber line).
GWAS_EXCEPTION(NoTraitBodyException, Exception);
// An output path that is a folder, an input of the run or another output (TagFileType,
// TagFileName and TagFileRole: what the path already is).
GWAS_EXCEPTION(OutputPathException, Exception);
// An input path that is not a regular file (TagFileType, TagFileName): a device or a
// pipe, which a run that reads its inputs more than once cannot read.
GWAS_EXCEPTION(InputPathException, Exception);
// More threads asked for than the system lets a process start (TagThreads, TagMostThreads).
GWAS_EXCEPTION(ThreadCountException, Exception);

// The raise of filter's outputs (kels::OutputFile): FileNotCreatedException or
// FileNotWrittenException with the file type, name and the system's reason.
[[noreturn]] void raiseOutputFailure(const kels::OutputFailure& failure);

// The error location that most messages begin with ("An error is detected when
// the program reads to line 12 of the genotype file 'g.txt': "), empty without a file.
std::string errorLocation(const boost::exception& e);
// "SNP 'rs7' of subject 'S12'".
std::string describeGenotypePosition(const boost::exception& e);

// Adds a tag only when the exception does not carry it yet.
template <class Tag>
void addIfAbsent(boost::exception& e, const typename Tag::value_type& value) {
    if (!boost::get_error_info<Tag>(e)) e << Tag(value);
}

// Prints the message on err, writes the technical details to diagPath (or, when
// that cannot be created, to err) and returns the exit status 1.
int writeErrorReport(const boost::exception& e, std::ostream& err,
                     const std::string& diagPath);
// The handler of main for every boost::exception: writeErrorReport with the
// standard error stream and "diagnostic.txt" in the working directory.
int reportError(const boost::exception& e);

} // namespace Gwas

namespace VerdalixInternal {
GWAS_EXCEPTION(ChrsHeadersException, Gwas::Exception);
GWAS_EXCEPTION(NoChromosomesHeaderException, Gwas::Exception);
} // namespace VerdalixInternal

// Raises an exception with the throw location attached.
#define GWAS_THROW(x) BOOST_THROW_EXCEPTION(x)
