#include "filter/Writers.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstring>
#include <future>
#include <ostream>
#include <vector>

namespace Gwas {
namespace {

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

namespace {

// The texts of the four codes of some SNPs, each after a tab, in slots of one width (a
// multiple of 8 bytes), so that a line is made by fixed-size copies, not by string
// appends per genotype.
class CodeSlots {
public:
    CodeSlots(const GenotypeText& text, const std::vector<std::size_t>& snps) {
        std::vector<std::string> texts;
        texts.reserve(4 * snps.size());
        for (const auto i : snps)
            for (std::uint8_t code = 0; code < 4; ++code) {
                texts.push_back(text.valText(code, static_cast<std::uint32_t>(i)));
                widest_ = std::max(widest_, texts.back().size() + 1);
            }
        width_ = (widest_ + 7) / 8 * 8;
        slots_.assign(texts.size() * width_, '\t');
        sizes_.resize(texts.size());
        for (std::size_t k = 0; k < texts.size(); ++k) {
            std::copy(texts[k].begin(), texts[k].end(), slots_.begin() + static_cast<std::ptrdiff_t>(k * width_ + 1));
            sizes_[k] = static_cast<std::uint8_t>(texts[k].size() + 1);
        }
    }
    // Bytes of the longest text with its tab.
    std::size_t widest() const { return widest_; }
    // Bytes a put may touch past the text it writes.
    std::size_t slack() const { return width_; }
    // Writes a tab and the text of code of the k-th SNP at p; returns the text's end.
    char* put(char* p, std::size_t k, unsigned code) const {
        const std::size_t slot = 4 * k + code;
        if (width_ == 8)
            std::memcpy(p, slots_.data() + slot * 8, 8);
        else
            std::memcpy(p, slots_.data() + slot * width_, width_);
        return p + sizes_[slot];
    }

private:
    std::size_t widest_ = 1;
    std::size_t width_ = 8;
    std::vector<char> slots_;
    std::vector<std::uint8_t> sizes_;  // code texts are a few characters at most
};

char* put(char* p, const std::string& text) {
    std::memcpy(p, text.data(), text.size());
    return p + text.size();
}

// Writes count lines in order, line k made by make(k, p) at p (at most lineBytes bytes
// from p on, its end returned): the lines of a block of a few MiB are made on all
// threads while the previous block is written on a thread of its own.
template <class Make>
void writeLines(std::size_t count, std::size_t lineBytes, std::ostream& out, Make&& make) {
    const std::size_t block = std::max<std::size_t>(1, (std::size_t(1) << 23) / lineBytes);
    std::vector<char> text[2];
    std::vector<std::size_t> sizes[2];
    std::future<void> writing;  // the previous block
    for (std::size_t a = 0, b = 0; a < count; a += block, b ^= 1) {
        const std::size_t n = std::min(block, count - a);
        char* const made = (text[b].resize(n * lineBytes), text[b].data());
        std::size_t* const size = (sizes[b].resize(n), sizes[b].data());
#pragma omp parallel for schedule(dynamic, 1) if (n > 1 && n * lineBytes > (std::size_t(1) << 18))
        for (std::size_t k = 0; k < n; ++k) {
            char* const line = made + k * lineBytes;
            size[k] = static_cast<std::size_t>(make(a + k, line) - line);
        }
        if (writing.valid()) writing.get();
        if (!out) return;  // a write has failed (a full disk): the file is given up
        writing = std::async(std::launch::async, [&out, made, size, n, lineBytes] {
            // The lines moved together, one write for the block.
            std::size_t bytes = 0;
            for (std::size_t k = 0; k < n; bytes += size[k++])
                if (bytes != k * lineBytes) std::memmove(made + bytes, made + k * lineBytes, size[k]);
            out.write(made, static_cast<std::streamsize>(bytes));
        });
    }
    if (writing.valid()) writing.get();
}

std::size_t longestName(const NameIdxMap& names, const std::vector<std::size_t>& indices) {
    std::size_t longest = 0;
    for (const auto i : indices) longest = std::max(longest, names.name(i).size());
    return longest;
}

std::vector<std::size_t> allIndices(std::size_t n) {
    std::vector<std::size_t> all(n);
    for (std::size_t i = 0; i < n; ++i) all[i] = i;
    return all;
}

} // namespace

void writeSubjectRowGenotypes(const GenotypeText& text, const Genotype& genotype, const SnpMask& kept,
                              bool semicolons, std::ostream& out) {
    const auto snps = selected(genotype, kept);
    out << headerWord(text);
    for (const auto i : snps) out << '\t' << genotype.snpName(i);
    const std::string end = lineEnd(semicolons);
    out << end;
    const CodeSlots slots(text, snps);
    const std::size_t lineBytes =
        longestName(*genotype.subjects(), allIndices(genotype.numSubjects())) + snps.size() * slots.widest() +
        end.size() + slots.slack();
    writeLines(genotype.numSubjects(), lineBytes, out, [&](std::size_t j, char* p) {
        p = put(p, genotype.subjects()->name(j));
        const std::uint8_t* row = genotype.row(j);
        for (std::size_t k = 0; k < snps.size(); ++k) {
            const std::size_t i = snps[k];
            p = slots.put(p, k, Genotype::codeIn(row, i));
        }
        return put(p, end);
    });
}

void writeSnpRowGenotypes(const GenotypeText& text, const Genotype& genotype, const SnpMask& kept, bool semicolons,
                          std::ostream& out) {
    out << headerWord(text);
    for (std::uint32_t j = 0; j < genotype.numSubjects(); ++j) out << '\t' << genotype.subjectName(j);
    const std::string end = lineEnd(semicolons);
    out << end;
    const auto snps = selected(genotype, kept);
    const CodeSlots slots(text, snps);
    const std::size_t subjects = genotype.numSubjects();
    const std::size_t lineBytes =
        longestName(*genotype.snps(), snps) + subjects * slots.widest() + end.size() + slots.slack();
    writeLines(snps.size(), lineBytes, out, [&](std::size_t k, char* p) {
        const std::size_t i = snps[k];
        p = put(p, genotype.snps()->name(i));
        for (std::size_t j = 0; j < subjects; ++j) p = slots.put(p, k, genotype.code(j, i));
        return put(p, end);
    });
}

void writeGenotypeBody(const GenotypeText& text, const Genotype& genotype, const SnpMask& kept, bool semicolons,
                       std::ostream& out) {
    if (subjectRowLayout(text))
        writeSubjectRowGenotypes(text, genotype, kept, semicolons, out);
    else
        writeSnpRowGenotypes(text, genotype, kept, semicolons, out);
}

void writeNativeMapFile(const Genotype& genotype, const SnpMask& kept, std::ostream& out) {
    const auto& loc = genotype.locations();
    for (const auto i : selected(genotype, kept))
        out << genotype.snpName(i) << '\t' << unsigned(loc.chrs[i]) << '\t' << loc.bps[i] << '\n';
}

void writeVerdalixMapFile(const Genotype& genotype, const SnpMask& kept, std::ostream& out) {
    const auto runs = chromosomeRuns(genotype, kept);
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
                             std::ostream& out) {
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

void writeVerdalixDataFile(const Data& data, const SnpMask& kept, std::ostream& out) {
    const auto body = mapperGenotypeText(*data.genotypeText);
    writeDataHeader(out, data, kept, body.get());
    if (!data.phenotypes.empty()) writeTraitBody(data.phenotypes, data.numCovariates, out);
    out << '\n';
    out << "*MarkerBegin*\n";
    writeGenotypeBody(*body, *data.genotype, kept, true, out);
    out << "*MarkerEnd*\n";
}

void writeVerdalixTraitFile(const Data& data, const SnpMask& kept, std::ostream& out) {
    writeDataHeader(out, data, kept);
    writeTraitBody(data.phenotypes, data.numCovariates, out);
}

} // namespace Gwas
