#include "filter/Filter.h"

#include "filter/Data.h"
#include "filter/Exceptions.h"
#include "filter/Options.h"
#include "filter/QualityControl.h"
#include "filter/Writers.h"

#include "base/OutputFile.h"
#include "base/SystemLimits.h"

#include <omp.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <memory>
#include <system_error>
#include <vector>

namespace Gwas {

void markSnps(const NameIdxMap& snps, const std::string& fileName, bool keep, SnpMask& kept) {
    for (const auto i : snpIdxSet(snps, fileName)) kept[i] = keep;
}

namespace {

namespace fs = std::filesystem;
namespace po = boost::program_options;

std::string path(const po::variables_map& options, const char* name) { return options[name].as<std::string>(); }

struct FileOption {
    const char* option;
    const char* fileType;  // as the messages name the file
};

const FileOption kInputs[] = {{"keep-snps", "SNP"},
                              {"kick-snps", "SNP"},
                              {"map", "map"},
                              {"verdalix-map", "Verdalix-like format map"},
                              {"geno", "genotype"},
                              {"pheno", "phenotype"},
                              {"verdalix-data", "data"}};

const FileOption kOutputs[] = {{"out-map", "map"},
                               {"out-verdalix-map", "Verdalix-like format map"},
                               {"out-geno", "genotype"},
                               {"out-verdalix-data", "Verdalix-like format data"},
                               {"out-verdalix-trait", "Verdalix-like format trait"}};

// The quality-control filters in the order they run, with the suffix of their result files.
struct QcFilter {
    const char* option;
    const char* suffix;
    void (*kick)(const Genotype&, double, std::ostream&, SnpMask&, const std::vector<GenotypeCounts>*);
};

const char* const kQcResult = "quality control result";

const QcFilter kFilters[] = {
    {"missing", ".Missing.txt", kickByMissing}, {"maf", ".MAF.txt", kickByMaf}, {"hwe", ".HWE.txt", kickByHwe}};

struct NamedFile {
    std::string fileType, path;
};

std::vector<NamedFile> outputFiles(const po::variables_map& options) {
    std::vector<NamedFile> out;
    for (const QcFilter& f : kFilters)
        if (options.count(f.option)) out.push_back({kQcResult, path(options, "out-qc") + f.suffix});
    for (const FileOption& o : kOutputs)
        if (options.count(o.option)) out.push_back({o.fileType, path(options, o.option)});
    return out;
}

// One file on disk (links included), or one path once "." and ".." are resolved.
bool sameFile(const std::string& a, const std::string& b) {
    std::error_code ec, ea, eb;
    if (fs::equivalent(a, b, ec)) return true;
    const fs::path ca = fs::weakly_canonical(a, ea), cb = fs::weakly_canonical(b, eb);
    return !ea && !eb && ca == cb;
}

[[noreturn]] void refuseOutput(const NamedFile& output, const std::string& role) {
    GWAS_THROW(OutputPathException() << TagFileType(output.fileType) << TagFileName(output.path)
                                     << TagFileRole(role));
}

// Before anything is read or written: no output may be a folder, an input of the run or
// another output of it.
void checkOutputPaths(const po::variables_map& options) {
    const auto outputs = outputFiles(options);
    for (std::size_t k = 0; k < outputs.size(); ++k) {
        const NamedFile& output = outputs[k];
        std::error_code ec;
        if (output.path.empty() || output.path.back() == '/' || fs::is_directory(output.path, ec))
            refuseOutput(output, "a folder");
        for (const FileOption& in : kInputs)
            if (options.count(in.option) && sameFile(output.path, path(options, in.option)))
                refuseOutput(output, "the " + std::string(in.fileType) + " file that this run reads");
        for (std::size_t j = 0; j < k; ++j)
            if (sameFile(output.path, outputs[j].path))
                refuseOutput(output, "also the " + outputs[j].fileType + " file that this run writes");
    }
}

// Before anything is read: every input is a regular file, since the readers go through
// a file more than once (a device gives its content without end, a pipe only once), and
// the thread count one the system can start.
void checkInputPaths(const po::variables_map& options) {
    for (const FileOption& in : kInputs)
        if (options.count(in.option) && kels::NamesIrregularFile(path(options, in.option)))
            GWAS_THROW(InputPathException() << TagFileType(in.fileType) << TagFileName(path(options, in.option)));
}

void checkThreadCount() {
    const double threads = std::max(omp_get_max_threads(), 1), most = kels::MostThreads();
    if (threads > most)
        GWAS_THROW(ThreadCountException() << TagThreads(static_cast<std::uint64_t>(threads))
                                          << TagMostThreads(static_cast<std::uint64_t>(most)));
}

// The outputs of a run. Each is written to a temporary file beside its path, and all
// are put in place together once every one is complete: a run that fails leaves every
// file as it found it (an earlier file of the same name included) and no temporary.
class RunOutputs {
public:
    std::ostream& create(const std::string& fileType, const std::string& path) {
        files_.push_back(std::make_unique<kels::OutputFile>(path, fileType, raiseOutputFailure));
        return files_.back()->stream();
    }

    // Writes every file out, then puts each in place.
    void commitAll() {
        for (auto& file : files_) file->close();
        for (auto& file : files_) file->commit();
    }

    // Says on err which files the failed run has begun and not written.
    void reportUnwritten(std::ostream& err) const noexcept {
        try {
            std::string begun;
            for (const auto& file : files_) begun += (begun.empty() ? "'" : ", '") + file->path() + "'";
            if (!begun.empty())
                err << "The files begun before the error are not written (files of their names stay as they were): "
                    << begun << '.' << std::endl;
        } catch (...) {
        }
    }

private:
    std::vector<std::unique_ptr<kels::OutputFile>> files_;
};

void runFilters(const Genotype& genotype, const po::variables_map& options, SnpMask& kept, RunOutputs& outputs) {
    const bool any = std::any_of(std::begin(kFilters), std::end(kFilters),
                                 [&](const QcFilter& f) { return options.count(f.option) != 0; });
    if (!any) return;
    const std::string prefix = path(options, "out-qc");
    const auto counts = countGenotypes(genotype);
    for (const QcFilter& f : kFilters)
        if (options.count(f.option))
            f.kick(genotype, options[f.option].as<double>(), outputs.create(kQcResult, prefix + f.suffix), kept,
                   &counts);
}

void writeOutputs(Data& data, const po::variables_map& options, const SnpMask& kept, RunOutputs& outputs) {
    const Genotype& genotype = *data.genotype;
    // fileType: as the messages of a file that cannot be made or written name it
    const auto given = [&](const char* option, const char* fileType, auto&& write) {
        if (options.count(option)) write(outputs.create(fileType, path(options, option)));
    };
    given("out-map", "map", [&](std::ostream& out) { writeNativeMapFile(genotype, kept, out); });
    given("out-verdalix-map", "map", [&](std::ostream& out) { writeVerdalixMapFile(genotype, kept, out); });
    if (options.count("out-geno-as-num")) {
        auto numeric = std::make_shared<NonAlleleFormGenotypeText>("0", "1", "2");
        numeric->subjectRows = true;
        data.genotypeText = numeric;
    }
    given("out-geno", "genotype",
          [&](std::ostream& out) { writeNativeGenotypeFile(*data.genotypeText, genotype, kept, out); });
    given("out-verdalix-data", "Verdalix-like format data",
          [&](std::ostream& out) { writeVerdalixDataFile(data, kept, out); });
    if (options.count("out-verdalix-trait")) {
        if (!data.phenotypes.empty())
            given("out-verdalix-trait", "Verdalix-like format trait",
                  [&](std::ostream& out) { writeVerdalixTraitFile(data, kept, out); });
        else
            std::cerr << "No phenotype data: the Verdalix-like format trait file '"
                      << path(options, "out-verdalix-trait") << "' is not written." << std::endl;
    }
}

} // namespace

void runFilter(const po::variables_map& options, std::ostream& out) {
    checkThreadCount();
    checkInputPaths(options);
    checkOutputPaths(options);
    Data data = readData(options, out);
    const Genotype& genotype = *data.genotype;
    SnpMask kept(genotype.numSnps());
    if (options.count("keep-snps"))
        markSnps(*genotype.snps(), path(options, "keep-snps"), true, kept);
    else
        kept.set();
    if (options.count("kick-snps")) markSnps(*genotype.snps(), path(options, "kick-snps"), false, kept);
    RunOutputs outputs;
    try {
        runFilters(genotype, options, kept, outputs);
        writeOutputs(data, options, kept, outputs);
        outputs.commitAll();
    } catch (...) {
        outputs.reportUnwritten(std::cerr);
        throw;
    }
    out << "Complete filtering the data." << std::endl;
}

int filterMain(int argc, const char* const argv[]) {
    kels::OutputFile::RemoveTemporariesOnSignals();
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
