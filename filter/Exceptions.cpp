/*
 * Turns the tags attached to an exception into the message a user sees, and writes the final error
 * report. what() takes its text from the class's message(), which reads the tags; many messages
 * start with a location that stays empty until a file name is attached. Handlers up the call chain
 * can therefore add tags, and the next what() shows them. A required tag that is absent makes
 * message() throw, and what() then gives the type name. Output failures are converted into the
 * same exceptions, and reportError ends the path by printing the message, saving the details and
 * returning 1.
 */
#include "filter/Exceptions.h"

#include "filter/PhenotypeMarks.h"

#include "base/OutputFile.h"
#include "base/ShownText.h"

#include <boost/exception/diagnostic_information.hpp>
#include <boost/format.hpp>

#include <iostream>
#include <stdexcept>
#include <typeinfo>

namespace Gwas {
namespace {

// A tag the message needs; its absence breaks an invariant of the raiser, and
// what() then falls back on the type name.
template <class Tag>
const typename Tag::value_type& need(const boost::exception& e) {
    // The reference points into the exception's own tag, so it must not outlive the exception or a
    // replacement of that tag.
    if (const auto* v = boost::get_error_info<Tag>(e)) return *v;
    throw std::logic_error("an exception lacks a tag its message needs");
}

// Feeds the arguments one by one to boost::format. A format uses either numbered directives such
// as %1% or printf ones such as %s, since Boost rejects a mixture. Numbered ones may repeat an
// argument.
template <class... Args>
std::string fmt(const char* format, const Args&... args) {
    boost::format f(format);
    (f % ... % args);
    // By default Boost throws when the number of arguments does not fit the directives. Inside a
    // message() this makes what() fall back on the type name.
    return f.str();
}

// The item word for a count: singular for 0 and 1, plural otherwise.
std::string itemWord(const boost::exception& e, std::uint64_t n) {
    // Only the tag for the chosen form is required, so a raiser whose count may be 2 or more must
    // attach the plural too.
    return n <= 1 ? need<TagItemType>(e) : need<TagItemTypePlural>(e);
}

std::string quoted(const std::string& s) { return fmt("'%s'", kels::shown_text(s)); }

// A tag that holds a text of the input, as messages show it.
template <class Tag>
std::string shown(const boost::exception& e) {
    return kels::shown_text(need<Tag>(e));
}

} // namespace

// Must not throw, although message() may do so for a missing tag, a bad format or lack of memory.
// The text is kept in the object because the caller receives a bare pointer into it.
const char* Exception::what() const noexcept {
    try {
        // Replaced only when the text changed (a tag was attached since), so an
        // earlier pointer stays valid while the message is the same.
        std::string text = message();
        // Calling what() twice without new tags returns the same pointer. Attaching a line number
        // in between changes the text, and the pointer from the first call must then no longer be
        // used.
        if (text != whatText_) whatText_ = std::move(text);
    } catch (...) {
        // typeid on *this yields the dynamic type, so the fallback names the derived class, and it
        // builds no new message.
        return typeid(*this).name();
    }
    return whatText_.c_str();
}

namespace {
std::string locationAs(const boost::exception& e, const std::string& fileType) {
    const auto* name = boost::get_error_info<TagFileName>(e);
    if (!name) return {};
    if (const auto* line = boost::get_error_info<TagLineNo>(e))
        return fmt("An error is detected when the program reads to line %1% of the %2% file '%3%': ",
                   *line, fileType, *name);
    return fmt("An error is detected when the program is reading the %1% file '%2%': ", fileType, *name);
}
} // namespace

std::string errorLocation(const boost::exception& e) {
    // Tested before the type is asked for, so an exception with no file name needs no file type
    // either. Once a name is attached, the type becomes mandatory.
    if (!boost::get_error_info<TagFileName>(e)) return {};
    return locationAs(e, need<TagFileType>(e));
}

// Every message that uses this needs both the SNP name and the subject name attached.
std::string describeGenotypePosition(const boost::exception& e) {
    return fmt("SNP %s of subject %s", quoted(need<TagSnpName>(e)), quoted(need<TagSubjectName>(e)));
}

std::string FileNotOpenedException::message() const {
    // The role is optional and only adds a remark in brackets on what the path is.
    const auto* role = boost::get_error_info<TagFileRole>(*this);
    return fmt("%sUnable to open the file.%s", errorLocation(*this), role ? " (the path is " + *role + ")" : "");
}
std::string FileEmptyException::message() const {
    return fmt("%sThe file is empty.", errorLocation(*this));
}
std::string UnexpectedEofException::message() const {
    return fmt("%sThe file is incomplete. Unexpected end-of-file is reached.", errorLocation(*this));
}
std::string NoItemException::message() const {
    return fmt("%sNo %s is read.", errorLocation(*this), need<TagItemType>(*this));
}
std::string ItemDuplicatedException::message() const {
    std::string lines;
    const auto* first = boost::get_error_info<TagFirstLineNo>(*this);
    const auto* line = boost::get_error_info<TagLineNo>(*this);
    if (first && line) lines = fmt(" (lines %1% and %2%)", *first, *line);
    return fmt("%sThe %s '%s' is duplicated.%s", errorLocation(*this), need<TagItemType>(*this),
               shown<TagItem>(*this), lines);
}
// Has two forms, chosen by whether a source of the expected count is tagged. With sources it
// compares two data sets, as in "The genotype data contains 3 subjects, but the phenotype data
// contains 1 subject."; without them it states the expected and the actual number only.
std::string NumItemsException::message() const {
    const auto expected = need<TagExpectedNumItems>(*this);
    const auto actual = need<TagActualNumItems>(*this);
    // Once the expected source is tagged, the actual source is required as well.
    if (boost::get_error_info<TagExpectedItemsSrc>(*this))
        return fmt("%s%s contains %u %s, but %s contains %u %s.", errorLocation(*this),
                   need<TagExpectedItemsSrc>(*this), expected, itemWord(*this, expected),
                   need<TagActualItemsSrc>(*this), actual, itemWord(*this, actual));
    // The item word follows the expected count alone here, as the actual count is printed bare.
    return fmt("%1%There should be %2% %3%, but the program actually gets %4%.", errorLocation(*this),
               expected, itemWord(*this, expected), actual);
}
// The direction matters to raisers: the actual source is the one that has the item, and the
// expected source is the one that lacks it.
std::string ItemInconsistentException::message() const {
    return fmt("%s%s '%s' is found in %s but not in %s.", errorLocation(*this), need<TagItemType>(*this),
               shown<TagItem>(*this), need<TagActualItemsSrc>(*this), need<TagExpectedItemsSrc>(*this));
}
std::string SnpNotFoundException::message() const {
    return fmt("%sSNP '%s' is not found in the data.", errorLocation(*this), shown<TagSnpName>(*this));
}
std::string NoGenotypeException::message() const {
    return fmt("%sUnable to read the genotype of %s, unexpected end-of-line is met.", errorLocation(*this),
               describeGenotypePosition(*this));
}
std::string AlleleNotACharException::message() const {
    return fmt("%sThe genotype of %s is invalid: The allele '%s' is not a character. Please make sure "
               "that every allele is a character (e.g. A, C, G, T).",
               errorLocation(*this), describeGenotypePosition(*this), shown<TagAlleleStr>(*this));
}
std::string GenotypeNotBiallelicException::message() const {
    return fmt("%sThe genotype '%s' of %s is not biallelic.", errorLocation(*this),
               shown<TagGenoString>(*this), describeGenotypePosition(*this));
}
// The two expected alleles are those already met for this SNP, so the raiser must know both before
// it uses this exception.
std::string UnexpectedAlleleCharException::message() const {
    return fmt("%1%The allele '%2%' of %3% is unexpected. According to the genotypes that have been read "
               "for this SNP, the expected alleles for are %4% and %5%. Note that missing alleles should "
               "be denoted by %6%.",
               errorLocation(*this), need<TagUnexpAlleleChar>(*this), describeGenotypePosition(*this),
               need<TagExpAlleleChar1>(*this), need<TagExpAlleleChar2>(*this), '0');
}
std::string UnknownFirstColException::message() const {
    return fmt("%sThe first column must be #Mk, #Ind, #Mk-Allele or #Ind-Allele.", errorLocation(*this));
}
std::string NoPhenoValException::message() const {
    return fmt("%sUnable to read the phenotype value of subject '%s', phenotype '%s', unexpected "
               "end-of-line is met.",
               errorLocation(*this), shown<TagSubjectName>(*this), shown<TagPhenoName>(*this));
}
// The list of missing marks comes from missingPhenoMarksText() and is not spelled out here, so the
// wording follows that function.
std::string BadPhenoValException::message() const {
    return fmt("%s'%s' is not a valid phenotype value. Please make sure that every phenotype value is an "
               "integer or a floating point number. Missing values should be denoted by %s.",
               errorLocation(*this), shown<TagPhenoVal>(*this), missingPhenoMarksText());
}
// The noun is fixed, so the plural is chosen here and no item type tags are needed.
std::string LtMinNumColsException::message() const {
    const auto n = need<TagMinNumCols>(*this);
    return fmt("%1%There should be at least %2% %3%.", errorLocation(*this), n, n <= 1 ? "column" : "columns");
}
// The bound 255 is part of the text and not taken from a tag. A change of the accepted range must
// be made here, in BadVerdalixChrException and in ChrsHeadersException.
std::string BadNativeChrException::message() const {
    return fmt("%s%s is not a valid chromosome number, please make sure that every chromosome number is "
               "an unsigned integer between 0 and %u.",
               errorLocation(*this), shown<TagChrString>(*this), 255u);
}
std::string BadBpException::message() const {
    return fmt("%s%s is not a valid physical location of SNP, please make sure that every physical "
               "location is an unsigned integer indicating the base-pair location",
               errorLocation(*this), shown<TagBpString>(*this));
}
std::string NoMarkerNumbersException::message() const {
    return fmt("%sPlease make sure that there's a line beginning with _MarkerNumbers. Following "
               "_MarkerNumbers, there should be a series of positive integers in that line indicating "
               "the number of markers in each chromosome",
               errorLocation(*this));
}
std::string BadNumMarkersException::message() const {
    return fmt("%s%s is not a valid number of markers, please make sure that it is an unsigned integer.",
               errorLocation(*this), shown<TagNumMarkers>(*this));
}
std::string BadVerdalixChrException::message() const {
    return fmt("%s%s is not a valid chromosome number. Please make sure it's in the form of Ch[num], "
               "where [num] is a number between 0 and %u (inclusive).",
               errorLocation(*this), shown<TagChrString>(*this), 255u);
}
std::string NoMapBodyException::message() const {
    return fmt("%sPlease make sure there's a *MapBegin*...*MapEnd* region following the _MarkerNumbers line",
               errorLocation(*this));
}
std::string NoBpException::message() const {
    return fmt("%1%The physical position of the next SNP on chromosome %2% is missing.", errorLocation(*this),
               need<TagChrNo>(*this));
}
// Names both files itself instead of using the location prefix, because the conflict lies between
// two options and not at a place in one file. GenotypeFileConflictException does the same.
std::string PhenotypeFileConflictException::message() const {
    return fmt("The Verdalix-like data file '%s' already contains phenotype data, the phenotype file '%s' "
               "should not be provided.",
               need<TagVerdalixDataFileName>(*this), need<TagPhenotypeFileName>(*this));
}
std::string GenotypeFileConflictException::message() const {
    return fmt("The Verdalix-like data file '%s' already contains genotype data, the genotype file '%s' "
               "should not be provided.",
               need<TagVerdalixDataFileName>(*this), need<TagGenotypeFileName>(*this));
}
// Needs no file type tag, so readPhenotypeFile attaches just the file name.
std::string AllAreCovException::message() const {
    // The message always names the phenotype file, whatever type the raiser gave.
    return fmt("%sAll the phenotypes are covariates. Notice that all the phenotypes whose names begin "
               "with # will serve as covariates, other phenotypes will serve as the one you want to analyze.",
               locationAs(*this, "phenotype"));
}
std::string BodyMoreThanOnceException::message() const {
    return fmt("%1%More than one %2% body is detected.", errorLocation(*this), need<TagBodyName>(*this));
}
std::string NumTraitsNotSpecifiedException::message() const {
    return fmt("%s_TraitNumber is not specified before *TraitBegin*.", errorLocation(*this));
}
std::string BadTraitNumberException::message() const {
    return fmt("%sThe trait number is invalid, please make sure it is a positive integer.", errorLocation(*this));
}
std::string InvalidMarkerCodeException::message() const {
    return fmt("%s\"%s\" is an invalid marker code. Please make sure that all the marker codes are in the "
               "form of key=value.",
               errorLocation(*this), shown<TagMarkerCode>(*this));
}
std::string MarkerCodeDoubleSetException::message() const {
    return fmt("%s%s is set more than once.", errorLocation(*this), shown<TagMarkerCode>(*this));
}
// The tag holds the bare key, such as F1, whereas InvalidMarkerCodeException receives the whole
// token as it was read.
std::string MarkerCodeMissingException::message() const {
    return fmt("%s%s is not set yet.", errorLocation(*this), shown<TagMarkerCode>(*this));
}
// The second side need not be a key. P1=A followed by F1=A names P1 and F1, while F1=. names F1
// and "missing genotypes".
std::string MarkerCodeConflictException::message() const {
    return fmt("%s%s is conflict with %s.", errorLocation(*this), need<TagMarkerCode1>(*this),
               need<TagMarkerCode2>(*this));
}
namespace {
// " " and the system's reason, when the exception carries it.
std::string reasonOf(const boost::exception& e) {
    // Returns the leading space and the final period along with the reason, so the caller's format
    // can end in the directive and nothing is left over when there is no reason. "Permission
    // denied" becomes " Permission denied.".
    const auto* reason = boost::get_error_info<TagSystemReason>(e);
    return reason ? " " + *reason + "." : "";
}
} // namespace

// Gives type and path in its own sentence, as the location prefix speaks of reading a file. Both
// tags are therefore required here.
std::string FileNotCreatedException::message() const {
    return fmt("Unalbe to create the %1% file '%2%' to write.%3%", need<TagFileType>(*this),
               need<TagFileName>(*this), reasonOf(*this));
}
std::string FileNotWrittenException::message() const {
    return fmt("Unable to write the %1% file '%2%'.%3%", need<TagFileType>(*this), need<TagFileName>(*this),
               reasonOf(*this));
}

// Handed to kels::OutputFile as its failure handler, it turns a failure into an Exception. It does
// not return: a file that was never made raises the first type, and a later failure raises the
// second.
void raiseOutputFailure(const kels::OutputFailure& failure) {
    if (!failure.made)
        GWAS_THROW(FileNotCreatedException() << TagFileType(failure.name) << TagFileName(failure.path)
                                             << TagSystemReason(failure.reason()));
    GWAS_THROW(FileNotWrittenException() << TagFileType(failure.name) << TagFileName(failure.path)
                                         << TagSystemReason(failure.reason()));
}
// The details appear only when both the use and the byte count are tagged. Otherwise a fixed
// sentence is returned, so this exception can be raised without any tags.
std::string NoHostMemoryException::message() const {
    const auto* use = boost::get_error_info<TagMemoryUse>(*this);
    const auto* bytes = boost::get_error_info<TagBytes>(*this);
    if (!use || !bytes) return "Not enough host memory.";
    return fmt("Not enough host memory: %1% need %2% bytes.", *use, *bytes);
}
std::string ExtraColumnException::message() const {
    return fmt("%1%The row has more columns than its header: '%2%' in column %3% follows its last value.",
               errorLocation(*this), shown<TagItem>(*this), need<TagColumnNo>(*this));
}
// The codes arrive as one prepared text, so the raiser decides how the list is written.
std::string BadGenotypeCodeException::message() const {
    return fmt("%1%The genotype '%2%' of %3% is none of the genotype codes %4% and looks like a number, so it "
               "is not taken as missing. A missing genotype must be denoted by a text that does not look like a "
               "number, such as '.'.",
               errorLocation(*this), shown<TagGenoString>(*this), describeGenotypePosition(*this),
               need<TagGenotypeCodes>(*this));
}
std::string UnknownKeywordException::message() const {
    return fmt("%1%'%2%' is no keyword of a data file. The keywords that begin with * are *MarkerBegin*, "
               "*MarkerEnd*, *TraitBegin* and *TraitEnd*.",
               errorLocation(*this), shown<TagKeyword>(*this));
}
std::string HeaderTotalException::message() const {
    return fmt("%1%The %2% header gives the total '%3%', but the %4% it lists number %5%.", errorLocation(*this),
               need<TagKeyword>(*this), shown<TagItem>(*this), need<TagItemTypePlural>(*this),
               need<TagActualNumItems>(*this));
}
// The begin keyword is derived from the body name: "trait" gives *TraitBegin*, and anything else
// gives *MarkerBegin*. A raiser must pass exactly "trait" for a trait body, as readDataFile does.
std::string BodyEndWithoutBeginException::message() const {
    const std::string& body = need<TagBodyName>(*this);
    return fmt("%1%%2% ends a %3% body, but no %4% line begins one before it.", errorLocation(*this),
               need<TagKeyword>(*this), body, body == "trait" ? "*TraitBegin*" : "*MarkerBegin*");
}
// The line in the prefix is that of the _TraitNumber header, which readDataFile remembers for this
// purpose.
std::string NoTraitBodyException::message() const {
    return fmt("%s_TraitNumber is specified, but no *TraitBegin* line follows it.", errorLocation(*this));
}
// The closing sentence is a promise to the user, so this may be raised only before the run writes
// its first output.
std::string OutputPathException::message() const {
    return fmt("The %1% file '%2%' is not written: the path is %3%. Nothing has been written.",
               need<TagFileType>(*this), need<TagFileName>(*this), need<TagFileRole>(*this));
}

// Likewise, this belongs before any reading or writing, or its last sentence would be untrue.
std::string InputPathException::message() const {
    return fmt("The %1% file '%2%' is not a regular file; it is read more than once. Nothing has been read or "
               "written.",
               need<TagFileType>(*this), need<TagFileName>(*this));
}
// The limit is printed twice from one tag by repeating %2%, so the stated limit and the advice
// cannot differ.
std::string ThreadCountException::message() const {
    return fmt("OMP_NUM_THREADS asks for %1% threads, more than this system lets a process start (%2%); set "
               "OMP_NUM_THREADS to %2% or fewer.",
               need<TagThreads>(*this), need<TagMostThreads>(*this));
}

// Reports the error on err and tries to save the technical details to diagPath. It returns 1 on
// every path, even when reporting itself fails, so callers can use the result as the exit status.
int writeErrorReport(const boost::exception& e, std::ostream& err, const std::string& diagPath) {
    try {
        // Only this program's own exceptions carry a message meant for users. Another
        // boost::exception gets a general sentence, and its content appears in the details.
        if (const auto* own = dynamic_cast<const Exception*>(&e))
            err << own->what() << '\n';
        else
            err << "An error has occurred." << '\n';
        // Collected before the file is touched, so the same text is at hand for err if the file
        // cannot be written.
        const std::string details = boost::diagnostic_information(e);
        bool written = false;
        try {
            // With raiseOutputFailure as the handler, a failure to create or write the file
            // arrives as an Exception. The empty handler below absorbs it, so it does not replace
            // the error being reported.
            kels::OutputFile diag(diagPath, "diagnostic", raiseOutputFailure);
            diag.stream() << details << '\n';
            diag.commit();
            // Set only after commit() has returned, so a failure in that last step still sends the
            // details to err.
            written = true;
        } catch (const Exception&) {
        }
        if (!written) {
            err << "Unable to write 'diagnostic.txt'. " << "Print the technical details here: " << '\n';
            err << details << '\n';
        } else {
            err << "Please see 'diagnostic.txt' for more technical details." << '\n';
        }
    } catch (const std::exception& x) {
        // Reached when building the report fails, for example through lack of memory. What was
        // already sent to err stays there, and this line follows it.
        err << "An exception has occurred: " << x.what() << '\n';
    } catch (...) {
        err << "An Unknown exception has occurred." << '\n';
    }
    // Flushed before returning because the process may end soon after, and err need not be an
    // unbuffered stream.
    err.flush();
    return 1;
}

// Fixes the two destinations: standard error and a file in the current working directory. Other
// destinations can be chosen by calling writeErrorReport directly.
int reportError(const boost::exception& e) { return writeErrorReport(e, std::cerr, "diagnostic.txt"); }

} // namespace Gwas

namespace VerdalixInternal {

// Uses no tags, so a raiser need not attach anything for the text to be complete.
std::string ChrsHeadersException::message() const {
    return "The _Chromosomes header is invalid. There should be at least two columns following "
           "_Chromosomes. The first column is the number of chromosomes, which should be a positive "
           "integer N. Following N should be N columns, each of which is in the form of Chr<n>, where <n> "
           "is an integer between 0 and 255 inclusively.";
}
std::string NoChromosomesHeaderException::message() const {
    return "Before _TotalSnps there should be a _Chromosomes header.";
}

} // namespace VerdalixInternal
