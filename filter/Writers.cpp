#include "filter/Writers.h"

#include "filter/Exceptions.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <fstream>
#include <future>
#include <ostream>
#include <vector>

namespace Gwas {
namespace {

std::ofstream createFile(const std::string& path, const char* fileType) {
    std::ofstream out(path, std::ios::out | std::ios::trunc | std::ios::binary);
    if (!out) GWAS_THROW(FileNotCreatedException() << TagFileType(fileType) << TagFileName(path));
    return out;
}

// Selected SNPs grouped into runs of one chromosome, in genotype order.
struct Run {
    std::uint8_t chr;
    std::vector<std::size_t> snps;
};

std::vector<Run> chromosomeRuns(const Genotype& genotype, const SnpMask& kept) {
    std::vector<Run> runs;
    const auto& chrs = genotype.locations().chrs;
    for (std::size_t i = kept.find_first(); i != SnpMask::npos && i < genotype.numSnps(); i = kept.find_next(i)) {
        if (runs.empty() || runs.back().chr != chrs[i]) runs.push_back({chrs[i], {}});
        runs.back().snps.push_back(i);
    }
    return runs;
}

bool isAlleleCoding(const GenotypeText& text) { return dynamic_cast<const AlleleFormGenotypeText*>(&text); }

bool subjectRowLayout(const GenotypeText& text) {
    if (const auto* coded = dynamic_cast<const NonAlleleFormGenotypeText*>(&text)) return coded->subjectRows;
    return !dynamic_cast<const SnpRowAlleleFormGenotypeText*>(&text);
}

std::string headerWord(const GenotypeText& text) {
    return std::string(subjectRowLayout(text) ? "#Ind" : "#Mk") + (isAlleleCoding(text) ? "-Allele" : "");
}

const char* lineEnd(bool semicolons) { return semicolons ? "\t;\n" : "\n"; }

// The texts of the four codes of one SNP, so a body needs no coding call per genotype.
std::array<std::string, 4> codeTexts(const GenotypeText& text, std::uint32_t snp) {
    return {text.valText(0, snp), text.valText(1, snp), text.valText(2, snp), text.valText(3, snp)};
}

std::vector<std::size_t> selected(const Genotype& genotype, const SnpMask& kept) {
    std::vector<std::size_t> out;
    for (std::size_t i = kept.find_first(); i != SnpMask::npos && i < genotype.numSnps(); i = kept.find_next(i))
        out.push_back(i);
    return out;
}

// The first token of a kept header line (tokens joined by tabs), upper-cased as the
// mapping program compares its keywords.
std::string headerKey(const std::string& line) {
    std::string key = line.substr(0, line.find('\t'));
    for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return key;
}

// Header keys the writer works out from the data set itself; a kept line with one of
// them would repeat or contradict it.
bool isComputedKey(const std::string& key) {
    static const std::array<const char*, 8> keys = {"_GENOTYPES",  "_OBSERVATIONS", "_TOTALMARKER",  "_MARKERCODE",
                                                    "_TRAITNUMBER", "_COFACTORS",    "_ENVIRONMENTS", "_REPLICATIONS"};
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

bool anyHeterozygote(const Genotype& genotype, const SnpMask& kept) {
    for (const auto i : selected(genotype, kept))
        for (std::uint32_t j = 0; j < genotype.numSubjects(); ++j)
            if (genotype.code(j, i) == 1) return true;
    return false;
}

// The population type is what only the user knows: a line the mapping program does not
// read (its first word is "#_Population", no keyword), with the type the genotypes
// suggest (HET when a selected SNP has a heterozygote, else HOM), for the user to set and
// confirm by removing the "#".
void writePopulationComment(std::ostream& out, const Genotype& genotype, const SnpMask& kept) {
    out << "#_Population\t" << (anyHeterozygote(genotype, kept) ? "HET" : "HOM") << '\n';
}

void writePhenoValue(std::ostream& out, const Phenotype& p, std::size_t subject) {
    if (p.isMissing(subject))
        out << '.';
    else
        out << phenoValueText(p.value(subject));
}

} // namespace

std::string phenoValueText(float value) {
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, res.ptr);
}

// Writes count lines, line k made by make(k, text), in order: the lines of a block of
// a few MiB are made on all threads while the previous block is written on a thread of
// its own.
template <class Make>
void writeLines(std::size_t count, std::size_t lineBytes, std::ostream& out, Make&& make) {
    const std::size_t block = std::max<std::size_t>(1, (std::size_t(1) << 23) / std::max<std::size_t>(lineBytes, 1));
    std::vector<std::string> lines[2];
    std::future<void> writing;  // the previous block
    for (std::size_t a = 0, b = 0; a < count; a += block, b ^= 1) {
        const std::size_t n = std::min(block, count - a);
        std::vector<std::string>& made = lines[b];
        made.resize(n);
#pragma omp parallel for schedule(dynamic, 1) if (n > 1 && n * lineBytes > (std::size_t(1) << 18))
        for (std::size_t k = 0; k < n; ++k) make(a + k, made[k]);
        if (writing.valid()) writing.get();
        writing = std::async(std::launch::async, [&out, &made, n] {
            for (std::size_t k = 0; k < n; ++k) out.write(made[k].data(), static_cast<std::streamsize>(made[k].size()));
        });
    }
    if (writing.valid()) writing.get();
}

void writeSubjectRowGenotypes(const GenotypeText& text, const Genotype& genotype, const SnpMask& kept,
                              bool semicolons, std::ostream& out) {
    const auto snps = selected(genotype, kept);
    std::vector<std::array<std::string, 4>> texts;
    texts.reserve(snps.size());
    out << headerWord(text);
    for (const auto i : snps) {
        out << '\t' << genotype.snpName(i);
        texts.push_back(codeTexts(text, static_cast<std::uint32_t>(i)));
    }
    out << lineEnd(semicolons);
    writeLines(genotype.numSubjects(), 4 * snps.size() + 16, out, [&](std::size_t j, std::string& line) {
        line = genotype.subjectName(static_cast<std::uint32_t>(j));
        for (std::size_t k = 0; k < snps.size(); ++k) {
            line += '\t';
            line += texts[k][genotype.code(static_cast<std::uint32_t>(j), snps[k])];
        }
        line += lineEnd(semicolons);
    });
}

void writeSnpRowGenotypes(const GenotypeText& text, const Genotype& genotype, const SnpMask& kept, bool semicolons,
                          std::ostream& out) {
    out << headerWord(text);
    for (std::uint32_t j = 0; j < genotype.numSubjects(); ++j) out << '\t' << genotype.subjectName(j);
    out << lineEnd(semicolons);
    const auto snps = selected(genotype, kept);
    writeLines(snps.size(), 4 * std::size_t(genotype.numSubjects()) + 16, out, [&](std::size_t k, std::string& line) {
        const auto i = snps[k];
        const auto texts = codeTexts(text, static_cast<std::uint32_t>(i));
        line = genotype.snpName(i);
        for (std::uint32_t j = 0; j < genotype.numSubjects(); ++j) {
            line += '\t';
            line += texts[genotype.code(j, i)];
        }
        line += lineEnd(semicolons);
    });
}

void writeGenotypeBody(const GenotypeText& text, const Genotype& genotype, const SnpMask& kept, bool semicolons,
                       std::ostream& out) {
    if (subjectRowLayout(text))
        writeSubjectRowGenotypes(text, genotype, kept, semicolons, out);
    else
        writeSnpRowGenotypes(text, genotype, kept, semicolons, out);
}

void writeNativeMapFile(const Genotype& genotype, const SnpMask& kept, const std::string& path) {
    auto out = createFile(path, "map");
    const auto& loc = genotype.locations();
    for (const auto i : selected(genotype, kept))
        out << genotype.snpName(i) << '\t' << unsigned(loc.chrs[i]) << '\t' << loc.bps[i] << '\n';
}

void writeVerdalixMapFile(const Genotype& genotype, const SnpMask& kept, const std::string& path) {
    const auto runs = chromosomeRuns(genotype, kept);
    auto out = createFile(path, "map");
    out << "_DistanceUnit\tbp\n";
    out << "_Chromosomes\t" << runs.size() << '\n';
    out << "_MarkerNumbers";
    std::size_t longest = 0;
    for (const auto& run : runs) {
        out << '\t' << run.snps.size();
        longest = std::max(longest, run.snps.size());
    }
    out << "\n\n*MapBegin*\n#Marker";
    for (const auto& run : runs) out << "\tCh" << unsigned(run.chr);
    out << '\n';
    const auto& bps = genotype.locations().bps;
    for (std::size_t r = 0; r < longest; ++r) {
        out << r + 1;
        for (const auto& run : runs) {
            out << '\t';
            if (r < run.snps.size())
                out << bps[run.snps[r]];
            else
                out << "     ";
        }
        out << '\n';
    }
    out << "*MapEnd*\n";
}

void writeNativeGenotypeFile(const GenotypeText& text, const Genotype& genotype, const SnpMask& kept,
                             const std::string& path) {
    auto out = createFile(path, "genotype");
    writeGenotypeBody(text, genotype, kept, false, out);
}

void writeTraitBody(const Phenotypes& phenotypes, std::size_t numCovariates, std::ostream& out) {
    out << "*TraitBegin*\n";
    for (std::size_t k = 0; k < numCovariates; ++k) out << phenotypes[k]->name() << '\t';
    out << "SubjectId";
    for (std::size_t k = numCovariates; k < phenotypes.size(); ++k) out << '\t' << phenotypes[k]->name();
    out << "\t;\n";
    const std::size_t n = phenotypes.empty() ? 0 : phenotypes.front()->numSubjects();
    for (std::size_t s = 0; s < n; ++s) {
        for (std::size_t k = 0; k < numCovariates; ++k) {
            writePhenoValue(out, *phenotypes[k], s);
            out << '\t';
        }
        out << phenotypes.front()->subjectName(s);
        for (std::size_t k = numCovariates; k < phenotypes.size(); ++k) {
            out << '\t';
            writePhenoValue(out, *phenotypes[k], s);
        }
        out << "\t;\n";
    }
    out << "*TraitEnd*\n";
}

void writeChromosomeHeaders(std::ostream& out, const Genotype& genotype, const SnpMask& kept) {
    const auto runs = chromosomeRuns(genotype, kept);
    if (runs.empty()) return;
    out << "_Chromosomes\t" << runs.size();
    std::size_t total = 0;
    for (const auto& run : runs) {
        out << "\tChr" << unsigned(run.chr);
        total += run.snps.size();
    }
    out << "\n_TotalSnps\t" << total;
    for (const auto& run : runs) out << '\t' << run.snps.size();
    out << '\n';
}

std::shared_ptr<const NonAlleleFormGenotypeText> mapperGenotypeText(const GenotypeText& text) {
    if (const auto* coded = dynamic_cast<const NonAlleleFormGenotypeText*>(&text)) {
        const auto& c = coded->codeTexts();
        const bool symbols = std::all_of(c.begin(), c.end(), [](const std::string& t) { return t.size() == 1 && t != "."; });
        if (symbols && c[0] != c[1] && c[0] != c[2] && c[1] != c[2])
            return std::make_shared<NonAlleleFormGenotypeText>(*coded);
    }
    auto numeric = std::make_shared<NonAlleleFormGenotypeText>("0", "1", "2");
    numeric->subjectRows = subjectRowLayout(text);
    return numeric;
}

void writeDataHeader(std::ostream& out, const Data& data, const SnpMask& kept, const NonAlleleFormGenotypeText* body) {
    bool population = false;
    for (const auto& line : data.headers) {
        const std::string key = headerKey(line);
        if (isComputedKey(key)) continue;
        population = population || key == "_POPULATION" || key == "#_POPULATION";
        out << line << '\n';
    }
    const Genotype& genotype = *data.genotype;
    if (!population) writePopulationComment(out, genotype, kept);
    if (!data.chrsHeaders.empty()) writeChromosomeHeaders(out, genotype, kept);
    // one observation line per subject
    out << "_Genotypes\t" << genotype.numSubjects() << '\n';
    if (!data.phenotypes.empty()) out << "_Observations\t" << genotype.numSubjects() << '\n';
    out << "_TotalMarker\t" << selected(genotype, kept).size() << '\n';
    // The codes name the texts the body is written with, so the file reads back to the
    // same genotypes also after the coding was replaced.
    const auto* coded = body ? body : dynamic_cast<const NonAlleleFormGenotypeText*>(data.genotypeText.get());
    if (body || data.markerCode) {
        const MarkerCode codes = coded ? coded->codeTexts() : *data.markerCode;
        out << "_MarkerCode\tP1=" << codes[0] << "\tF1=" << codes[1] << "\tP2=" << codes[2] << '\n';
    }
    if (!data.phenotypes.empty()) out << "_TraitNumber\t" << data.phenotypes.size() - data.numCovariates << '\n';
    if (data.numCovariates > 0) out << "_Cofactors\tyes\t" << data.numCovariates << '\n';
    // the trait body has neither an environment nor a replication column
    out << "_Environments\tno\n_Replications\tno\n\n";
}

void writeVerdalixDataFile(const Data& data, const SnpMask& kept, const std::string& path) {
    const auto body = mapperGenotypeText(*data.genotypeText);
    auto out = createFile(path, "Verdalix-like format data");
    writeDataHeader(out, data, kept, body.get());
    if (!data.phenotypes.empty()) writeTraitBody(data.phenotypes, data.numCovariates, out);
    out << '\n';
    out << "*MarkerBegin*\n";
    writeGenotypeBody(*body, *data.genotype, kept, true, out);
    out << "*MarkerEnd*\n";
}

void writeVerdalixTraitFile(const Data& data, const SnpMask& kept, const std::string& path) {
    auto out = createFile(path, "Verdalix-like format trait");
    writeDataHeader(out, data, kept);
    writeTraitBody(data.phenotypes, data.numCovariates, out);
}

} // namespace Gwas
