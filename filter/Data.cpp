/*
 * Assembles the data set of a run from its input options. A combined data file is read first if
 * one is named; whichever of phenotypes and genotype it leaves unset is then sought in a native
 * file, and a part it did supply forbids the option for the native one. The combined file is
 * handled line by line by a dispatch on the first token, whose helpers share one Data object and
 * the file's read position. Order therefore matters: the trait count must precede the trait body,
 * and marker codes and chromosome headers act only on genotypes read after them.
 */
#include "filter/Data.h"

#include "filter/Exceptions.h"
#include "filter/GenotypeFactory.h"
#include "filter/Numbers.h"
#include "filter/Progress.h"
#include "filter/TextFile.h"
#include "filter/VerdalixMap.h"

#include <boost/algorithm/string/join.hpp>
#include <boost/format.hpp>
#include <boost/program_options/variables_map.hpp>

#include <ctime>
#include <ostream>
#include <utility>

namespace Gwas {

namespace {

// The option must be present and hold a string, since as() throws boost::bad_any_cast otherwise.
// Callers test count() first, or, in the conflict checks, run only after the data file has
// supplied something.
std::string optionValue(const boost::program_options::variables_map& options, const char* name) {
    return options[name].as<std::string>();
}

// A header line's first token that begins with '*' but is none of the body keywords; the
// body ends are stored like other header lines.
bool isMisspeltKeyword(const std::string& key) {
    // The begin keywords need no exclusion here because the dispatch has handled them before it
    // asks. A token such as *TraitBgin* is caught, while an unknown one without the star passes as
    // a header.
    return !key.empty() && key[0] == '*' && key != "*TraitEnd*" && key != "*MarkerEnd*";
}

} // namespace

Data readData(const boost::program_options::variables_map& options, std::ostream& out) {
    out << "Reading data..." << std::endl;
    const std::time_t start = std::time(nullptr);
    // Flushed at each report so that progress shows while reading goes on, not when the stream's
    // buffer fills.
    Progress progress([&out](std::uint32_t percent, double seconds) {
        showReadingProgress(out, percent, seconds);
        out.flush();
    });
    const SnpLocationsFactoryPtr factory = createSnpLocationsFactory(options);
    Data data;
    // From here on, empty phenotypes or a null genotype mean that the part must still come from a
    // native file. Without a data file both are unset, as data is default constructed.
    if (options.count("verdalix-data")) data = readDataFile(optionValue(options, "verdalix-data"), factory, progress);
    if (data.phenotypes.empty())
        DataInternal::readPhenotypeFile(data, options);
    else
        DataInternal::checkNoPhenotypeFile(options);
    // The genotype comes after the phenotypes because configureGenotypeFactory hands their subject
    // names to the reader as the expected ones.
    if (!data.genotype)
        DataInternal::readGenotypeFile(data, factory, options, progress);
    else
        DataInternal::checkNoGenotypeFile(options);
    // readDataFile has checked only what the data file held. A part taken from a native file meets
    // the other one here for the first time.
    checkSubjects(data);
    // time() normally counts whole seconds, so 90 elapsed seconds print as 1.5 minutes.
    const double minutes = std::difftime(std::time(nullptr), start) / 60;
    out << boost::format("Complete reading data, %1% minute(s) elapsed") % minutes << std::endl;
    return data;
}

Data readDataFile(const std::string& fileName, const SnpLocationsFactoryPtr& factory, Progress& progress) {
    try {
        Data data;
        // Opened inside the try, so an Exception raised while opening also gets the file's type
        // and name below.
        Utility::TextFile file(fileName);
        std::uint32_t numTraits = 0;
        std::uint32_t numTraitsLine = 0;
        // The body a body's end line may end: the one just read (its reader leaves the end
        // line unread). An end line anywhere else lost its begin line, and the body's lines
        // would pass for header lines.
        std::string endDue;
        std::vector<std::string> tokens;
        while (file.readLineTokens(tokens)) {
            try {
                const std::string& key = tokens[0];
                const std::vector<std::string> rest(tokens.begin() + 1, tokens.end());
                // The permission for an end line lasts for one line. After a marker body the next
                // line takes *MarkerEnd* into ended and clears endDue, so a second *MarkerEnd*, or
                // a *TraitEnd* at that point, is rejected.
                const std::string ended = std::exchange(endDue, "");
                if (key == "_TraitNumber") {
                    numTraits = VerdalixInternal::parseNumTraits(tokens);
                    numTraitsLine = file.lineNo();
                } else if (key == "_Chromosomes") {
                    data.chrsHeaders = VerdalixInternal::readChromosomes(rest);
                } else if (key == "_TotalSnps") {
                    VerdalixInternal::fillTotalSnps(data.chrsHeaders, rest);
                } else if (key == "_MarkerCode") {
                    data.markerCode = VerdalixInternal::parseMarkerCode(rest);
                } else if (key == "*MarkerBegin*") {
                    VerdalixInternal::readMarkerBody(data, file, factory, progress);
                    endDue = "*MarkerEnd*";
                } else if (key == "*TraitBegin*") {
                    VerdalixInternal::readTraitBody(data, file, numTraits);
                    endDue = "*TraitEnd*";
                } else if ((key == "*TraitEnd*" || key == "*MarkerEnd*") && key != ended) {
                    GWAS_THROW(BodyEndWithoutBeginException()
                               << TagKeyword(key) << TagBodyName(key == "*TraitEnd*" ? "trait" : "marker"));
                } else if (isMisspeltKeyword(key)) {
                    GWAS_THROW(UnknownKeywordException() << TagKeyword(key));
                } else {
                    // Only an end line that was due gets this far. Standing alone it is dropped;
                    // with further tokens the joined text differs from the keyword and is kept as
                    // a header.
                    std::string line = boost::algorithm::join(tokens, "\t");
                    if (line != "*TraitEnd*" && line != "*MarkerEnd*") data.headers.push_back(std::move(line));
                }
            } catch (Exception& e) {
                // An error located in another file (a map file) keeps its own line.
                if (!boost::get_error_info<TagFileName>(e)) e << TagLineNo(file.lineNo());
                // Rethrows the same object, so the outer handler can add this file's type and
                // name. They are added only there, which is why a file name already present here
                // marks another file.
                throw;
            }
        }
        // Raised after the loop, when the file's own line number is at the end, so the saved line
        // of the _TraitNumber header is given instead.
        if (numTraits > 0 && data.phenotypes.empty()) GWAS_THROW(NoTraitBodyException() << TagLineNo(numTraitsLine));
        checkSubjects(data);
        return data;
    } catch (Exception& e) {
        // Added only if absent, so that an error from a nested file keeps that file's type and
        // name.
        addIfAbsent<TagFileType>(e, "data");
        addIfAbsent<TagFileName>(e, fileName);
        throw;
    }
}

// Copies what data holds at this moment into the reader, so it must run after the headers and
// phenotypes are in place and before the reader creates a genotype.
void configureGenotypeFactory(GenotypeFactory& reader, const Data& data, const SnpLocationsFactoryPtr& factory) {
    if (data.markerCode) reader.markerCodes = *data.markerCode;
    // Chromosome headers from the data file take precedence over the location source chosen by the
    // options.
    reader.snpLocationsFactory =
        data.chrsHeaders.empty() ? factory : std::make_shared<ChrsHeadersSnpLocationsFactory>(data.chrsHeaders);
    if (!data.phenotypes.empty()) {
        // The first phenotype's subjects stand for those of all phenotypes.
        reader.expectedSubjects = nameSet(*data.phenotypes.front()->subjects());
        reader.expectedSubjectsSrc = "The phenotype data";
    }
}

void checkSubjects(Data& data) {
    // With one part missing there is nothing to compare, and the phenotypes keep their own order.
    if (!data.genotype || data.phenotypes.empty()) return;
    const auto& subjects = data.genotype->subjects();
    DataInternal::checkConsistency(nameSet(*subjects), "The genotype data",
                                   nameSet(*data.phenotypes.front()->subjects()), "the phenotype data", "subject",
                                   "subjects");
    for (auto& p : data.phenotypes) p->reorderSubjects(subjects);
}

} // namespace Gwas

namespace VerdalixInternal {

using namespace Gwas;

// Expects the whole line with the keyword as tokens[0], unlike parseMarkerCode, which gets only
// what follows it. Tokens after the number are ignored.
std::uint32_t parseNumTraits(const std::vector<std::string>& tokens) {
    if (tokens.size() < 2) GWAS_THROW(NoItemException() << TagItemType("trait number"));
    const auto n = Utility::parseUnsigned<std::uint32_t>(tokens[1]);
    // Zero is refused because readDataFile and readTraitBody use it to mean that no count was
    // given.
    if (!n || *n == 0) GWAS_THROW(BadTraitNumberException());
    return *n;
}

// Turns tokens such as P1=A F1=H P2=B into the array {A, H, B}, whose index is the genotype code.
// The order of the tokens does not matter.
std::shared_ptr<const MarkerCode> parseMarkerCode(const std::vector<std::string>& tokens) {
    static const std::array<std::string, 3> keys{"P1", "F1", "P2"};
    MarkerCode codes;
    for (const auto& token : tokens) {
        // Splits at the first '=', so P1=a=b has the value a=b. Empty values are refused, which
        // lets an empty codes[k] mean "not set" in the checks below.
        const auto eq = token.find('=');
        if (eq == std::string::npos || eq == 0 || eq + 1 == token.size())
            GWAS_THROW(InvalidMarkerCodeException() << TagMarkerCode(token));
        const std::string key = token.substr(0, eq);
        const std::string value = token.substr(eq + 1);
        const auto k = static_cast<std::size_t>(std::find(keys.begin(), keys.end(), key) - keys.begin());
        // A well-formed pair with another key is ignored.
        if (k == keys.size()) continue;
        if (!codes[k].empty()) GWAS_THROW(MarkerCodeDoubleSetException() << TagMarkerCode(key));
        // A code set earlier is named first; against the missing mark the key comes first.
        for (std::size_t other = 0; other < keys.size(); ++other)
            if (other != k && !codes[other].empty() && codes[other] == value)
                GWAS_THROW(MarkerCodeConflictException() << TagMarkerCode1(keys[other]) << TagMarkerCode2(key));
        if (value == ".")
            GWAS_THROW(MarkerCodeConflictException() << TagMarkerCode1(key) << TagMarkerCode2("missing genotypes"));
        codes[k] = value;
    }
    for (std::size_t k = 0; k < keys.size(); ++k)
        if (codes[k].empty()) GWAS_THROW(MarkerCodeMissingException() << TagMarkerCode(keys[k]));
    return std::make_shared<const MarkerCode>(std::move(codes));
}

void readMarkerBody(Data& data, Utility::TextFile& file, const SnpLocationsFactoryPtr& factory, Progress& progress) {
    if (data.genotype) GWAS_THROW(BodyMoreThanOnceException() << TagLineNo(file.lineNo()) << TagBodyName("marker"));
    GenotypeFactory reader(progress);
    configureGenotypeFactory(reader, data, factory);
    // Continues on the open file up to the end line, where create() would open a file by name. The
    // text is fetched afterwards, from the same reader.
    data.genotype = reader.create_(file, std::string("*MarkerEnd*"));
    data.genotypeText = reader.genotypeText();
}

void readTraitBody(Data& data, Utility::TextFile& file, std::uint32_t numTraits) {
    if (!data.phenotypes.empty())
        GWAS_THROW(BodyMoreThanOnceException() << TagBodyName("trait") << TagLineNo(file.lineNo()));
    if (numTraits == 0) GWAS_THROW(NumTraitsNotSpecifiedException() << TagLineNo(file.lineNo()));
    data.phenotypes = PhenotypeFactory::createByVerdalix(file, numTraits);
    // With a trait number of 3 and 5 phenotypes read, 2 are covariates. The difference is
    // unsigned, so the factory must return at least numTraits phenotypes.
    data.numCovariates = data.phenotypes.size() - numTraits;
}

} // namespace VerdalixInternal

namespace DataInternal {

using namespace Gwas;

void readPhenotypeFile(Data& data, const boost::program_options::variables_map& options) {
    // Phenotypes are optional: the run goes on without them, and checkSubjects then does nothing.
    // A missing genotype is an error in readGenotypeFile.
    if (!options.count("pheno")) return;
    const std::string fileName = optionValue(options, "pheno");
    data.phenotypes = PhenotypeFactory::createByNative(fileName);
    data.numCovariates = orderPhenotypes(data.phenotypes);
    // At least one phenotype must be left to analyze once the covariates are counted.
    if (data.numCovariates == data.phenotypes.size()) GWAS_THROW(AllAreCovException() << TagFileName(fileName));
}

void readGenotypeFile(Data& data, const SnpLocationsFactoryPtr& factory,
                      const boost::program_options::variables_map& options, Progress& progress) {
    if (!options.count("geno")) GWAS_THROW(NoItemException() << TagItemType("genotype data"));
    GenotypeFactory reader(progress);
    configureGenotypeFactory(reader, data, factory);
    data.genotype = reader.create(optionValue(options, "geno"));
    data.genotypeText = reader.genotypeText();
}

// Called only when the data file supplied phenotypes, so the option that names that file is
// present.
void checkNoPhenotypeFile(const boost::program_options::variables_map& options) {
    if (options.count("pheno"))
        GWAS_THROW(PhenotypeFileConflictException() << TagVerdalixDataFileName(optionValue(options, "verdalix-data"))
                                                    << TagPhenotypeFileName(optionValue(options, "pheno")));
}

void checkNoGenotypeFile(const boost::program_options::variables_map& options) {
    if (options.count("geno"))
        GWAS_THROW(GenotypeFileConflictException() << TagVerdalixDataFileName(optionValue(options, "verdalix-data"))
                                                   << TagGenotypeFileName(optionValue(options, "geno")));
}

} // namespace DataInternal
