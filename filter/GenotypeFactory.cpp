#include "filter/GenotypeFactory.h"

#include "filter/Exceptions.h"
#include "filter/Progress.h"
#include "filter/TextFile.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <future>
#include <vector>

namespace Gwas {

GenotypeFactory::GenotypeFactory(Progress& progress)
    : snpLocationsFactory(std::make_shared<DefaultSnpLocationsFactory>()), progress_(progress) {}

std::shared_ptr<Genotype> GenotypeFactory::create(const std::string& fileName) {
    try {
        Utility::TextFile file(fileName);
        return create_(file, std::nullopt);
    } catch (Exception& e) {
        addIfAbsent<TagFileType>(e, "genotype");
        addIfAbsent<TagFileName>(e, fileName);
        throw;
    }
}

std::shared_ptr<Genotype> GenotypeFactory::create_(Utility::TextFile& file,
                                                   const std::optional<std::string>& endKeyword) {
    file.skipSpaces();
    const std::string keyword = file.readToken();
    if (keyword == "#Mk" || keyword == "#Ind") {
        auto text = std::make_shared<NonAlleleFormGenotypeText>(markerCodes[0], markerCodes[1], markerCodes[2]);
        text->subjectRows = keyword == "#Ind";
        genotypeText_ = text;
    } else if (keyword == "#Mk-Allele") {
        genotypeText_ = std::make_shared<SnpRowAlleleFormGenotypeText>();
    } else if (keyword == "#Ind-Allele") {
        genotypeText_ = std::make_shared<SubjectRowAlleleFormGenotypeText>();
    } else {
        GWAS_THROW(UnknownFirstColException() << TagLineNo(file.lineNo()));
    }
    if (keyword.compare(0, 3, "#Mk") == 0) return readSnpRowGenotypes(file, endKeyword);
    return readSubjectRowGenotypes(file, endKeyword);
}

void GenotypeFactory::checkPhenotypeSubjects(const std::set<std::string>& subjects) const {
    if (expectedSubjects.empty()) return;
    DataInternal::checkConsistency(expectedSubjects, expectedSubjectsSrc, subjects, "the genotype data", "subject",
                                   "subjects");
}

std::shared_ptr<Genotype> GenotypeFactory::readSnpRowGenotypes(Utility::TextFile& file,
                                                               const std::optional<std::string>& end) {
    const auto subjects = DataInternal::readNameIdxMap(file, "subject", end.has_value());
    checkPhenotypeSubjects(nameSet(*subjects));
    const auto snps = DataInternal::peekNameIdxMap(file, "SNP", end, 0);
    SnpLocations locations = snpLocationsFactory->create(*snps);
    return readRows(file, snps, subjects, std::move(locations), true, end.has_value());
}

std::shared_ptr<Genotype> GenotypeFactory::readSubjectRowGenotypes(Utility::TextFile& file,
                                                                   const std::optional<std::string>& end) {
    const auto snps = DataInternal::readNameIdxMap(file, "SNP name", end.has_value());
    SnpLocations locations = snpLocationsFactory->create(*snps);
    const auto subjects = DataInternal::peekNameIdxMap(file, "subject", end, 0);
    checkPhenotypeSubjects(nameSet(*subjects));
    return readRows(file, snps, subjects, std::move(locations), false, end.has_value());
}

namespace {

inline bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// The tokens of one row's line (blanks between them), as the serial reader meets them.
class RowTokens {
public:
    RowTokens(const char* p, const char* end) : p_(p), end_(end) {}
    // The next token's length (0 at the line end); begin points to it.
    std::size_t next(const char*& begin) {
        while (p_ < end_ && isBlank(*p_)) ++p_;
        begin = p_;
        while (p_ < end_ && !isBlank(*p_)) ++p_;
        return static_cast<std::size_t>(p_ - begin);
    }
    // True when nothing more follows but, in a data body, one closing ";".
    bool ends(bool dataBody) {
        const char* t = nullptr;
        std::size_t length = next(t);
        if (length == 1 && dataBody && *t == ';') length = next(t);
        return length == 0;
    }

private:
    const char* p_;
    const char* end_;
};

// The allele pairs of one row of an allele-coded body, read from the row's line alone:
// a name, numCols genotypes (one two-character token or two one-character tokens) and,
// in a data body, a closing ";". False for anything else; the serial reader then meets
// the row and names its fault.
bool parseAlleleRow(const char* p, const char* end, std::size_t numCols, bool dataBody, char* pairs) {
    RowTokens row(p, end);
    const char* t = nullptr;
    if (row.next(t) == 0) return false;  // the name
    for (std::size_t c = 0; c < numCols; ++c) {
        const std::size_t length = row.next(t);
        if (length == 2) {
            pairs[2 * c] = t[0];
            pairs[2 * c + 1] = t[1];
            continue;
        }
        if (length != 1) return false;
        pairs[2 * c] = t[0];
        if (row.next(t) != 1) return false;
        pairs[2 * c + 1] = t[0];
    }
    return row.ends(dataBody);
}

// The codes of one row of a coded body ("0", "1", "2" or the file's own code texts), read
// from the row's line alone like parseAlleleRow: false for anything the serial reader
// would refuse.
bool parseCodeRow(const char* p, const char* end, std::size_t numCols, bool dataBody,
                  const NonAlleleFormGenotypeText& text, std::uint8_t* codes) {
    RowTokens row(p, end);
    const char* t = nullptr;
    if (row.next(t) == 0) return false;  // the name
    for (std::size_t c = 0; c < numCols; ++c) {
        const std::size_t length = row.next(t);
        if (length == 0 || !text.codeOf({t, length}, codes[c])) return false;
    }
    return row.ends(dataBody);
}

// ORs the codes of rows rows that follow row first of the body (numCols codes a row,
// row after row) into the packed codes out (rowLen bytes per subject), on all threads;
// the SNPs of one byte stay on one thread.
void packRows(const std::uint8_t* codes, std::size_t rows, std::size_t numCols, std::size_t first, bool snpRows,
              std::uint8_t* out, std::size_t rowLen) {
    const bool threads = rows * numCols > (std::size_t(1) << 16);  // codes worth the threads' start
    if (!snpRows) {
#pragma omp parallel for schedule(static) if (threads)
        for (std::size_t k = 0; k < rows; ++k) {
            std::uint8_t* row = out + (first + k) * rowLen;
            const std::uint8_t* in = codes + k * numCols;
            for (std::size_t c = 0; c < numCols; ++c) row[c / 4] |= static_cast<std::uint8_t>(in[c] << (2 * (c % 4)));
        }
        return;
    }
    const std::size_t groups = (first + rows + 3) / 4 - first / 4;
#pragma omp parallel for schedule(dynamic, 16) if (threads)
    for (std::size_t g = 0; g < groups; ++g) {
        const std::size_t lo = std::max(first, (first / 4 + g) * 4), hi = std::min(first + rows, (first / 4 + g + 1) * 4);
        for (std::size_t snp = lo; snp < hi; ++snp) {
            const std::uint8_t* in = codes + (snp - first) * numCols;
            for (std::size_t c = 0; c < numCols; ++c)
                out[c * rowLen + snp / 4] |= static_cast<std::uint8_t>(in[c] << (2 * (snp % 4)));
        }
    }
}

} // namespace

std::shared_ptr<Genotype> GenotypeFactory::readRows(Utility::TextFile& file, const NameIdxMapPtr& snps,
                                                    const NameIdxMapPtr& subjects, SnpLocations locations,
                                                    bool snpRows, bool dataBody) {
    const std::size_t numSnps = snps->size();
    const std::size_t numSubjects = subjects->size();
    const std::size_t rowLen = rowBytes(numSnps);
    const std::size_t numRows = snpRows ? numSnps : numSubjects;
    const std::size_t numCols = snpRows ? numSubjects : numSnps;
    GenotypeCodes codes = allocGenotypeCodes(numSnps, numSubjects);
    std::uint8_t* const out = codes.get();
    GenotypeText& text = *genotypeText_;
    std::string name;
    const auto readRow = [&](std::size_t r) {
        file.skipSpaces();
        file.nextToken(name);
        text.startRow();
        for (std::size_t c = 0; c < numCols; ++c) {
            const std::size_t snp = snpRows ? r : c;
            const std::size_t subject = snpRows ? c : r;
            std::uint8_t code;
            try {
                code = text.nextVal(file);
            } catch (Exception& e) {
                e << TagLineNo(file.lineNo()) << TagSubjectIdx(subject) << TagSubjectName(subjects->name(subject))
                  << TagSnpIdx(snp) << TagSnpName(snps->name(snp));
                throw;
            }
            out[subject * rowLen + snp / 4] |= static_cast<std::uint8_t>(code << (2 * (snp % 4)));
        }
        file.endRow(1 + numCols, dataBody);
        progress_.advance();
    };
    progress_.start(static_cast<double>(numRows));
    auto* alleles = dynamic_cast<AlleleFormGenotypeText*>(&text);
    const auto* coded = dynamic_cast<const NonAlleleFormGenotypeText*>(&text);
    std::size_t r = 0;
    if (alleles || coded) {
        // Rows in batches, the rows' text parsed on all threads: coded rows straight into
        // codes; allele-coded rows into allele pairs, which are then classified on all
        // threads, each SNP's pairs in file order (a SNP learns its alleles as they come).
        // A batch with any fault is read again by the serial reader from the same state,
        // which names the first fault.
        const std::size_t width = alleles ? 2 : 1;  // bytes of a parsed genotype
        struct Batch {
            std::string text;
            std::size_t rows = 0;
            Utility::TextFile::Place start;
        };
        const auto takeBatch = [&file, this](Batch& b, std::size_t most) {
            b.start = file.place();
            b.text.clear();
            b.rows = file.takeLines(b.text, most, batchBytes);
        };
        Batch batch, next;
        bool ahead = false;  // next holds the batch after this one
        std::vector<std::size_t> starts;
        std::vector<char> parsed;
        std::vector<AlleleFormGenotypeText::AllelePair> before;
        while (r < numRows) {
            if (ahead)
                std::swap(batch, next);
            else
                takeBatch(batch, numRows - r);
            const std::size_t rows = batch.rows;
            if (alleles) before = alleles->allelePairs();
            // The next batch's text is read on a thread of its own while this one is parsed.
            std::future<void> reading;
            if (rows > 0 && r + rows < numRows)
                reading = std::async(std::launch::async, takeBatch, std::ref(next), numRows - r - rows);
            // Each row's line, blank lines left out.
            const std::string& text = batch.text;
            starts.clear();
            for (std::size_t b = 0; b < text.size();) {
                const char* nl = static_cast<const char*>(std::memchr(text.data() + b, '\n', text.size() - b));
                const std::size_t e = nl ? static_cast<std::size_t>(nl - text.data()) : text.size();
                std::size_t i = b;
                while (i < e && (isBlank(text[i]) || text[i] == '\n')) ++i;
                if (i < e) {
                    starts.push_back(b);
                    starts.push_back(e);
                }
                b = e + 1;
            }
            bool good = starts.size() == 2 * rows && rows > 0;
            parsed.resize(rows * numCols * width);
            int bad = 0;
            if (good) {
                // Threads only for text worth their start.
#pragma omp parallel for schedule(dynamic, 1) reduction(+ : bad) if (text.size() > (std::size_t(1) << 18))
                for (std::size_t k = 0; k < rows; ++k) {
                    const char* begin = text.data() + starts[2 * k];
                    const char* end = text.data() + starts[2 * k + 1];
                    char* row = parsed.data() + k * numCols * width;
                    bad += alleles ? !parseAlleleRow(begin, end, numCols, dataBody, row)
                                   : !parseCodeRow(begin, end, numCols, dataBody, *coded,
                                                   reinterpret_cast<std::uint8_t*>(row));
                }
                good = bad == 0;
            }
            if (good && alleles)
                good = alleles->classifyRows(parsed.data(), rows, numCols, r, snpRows, out, rowLen);
            else if (good)
                packRows(reinterpret_cast<const std::uint8_t*>(parsed.data()), rows, numCols, r, snpRows, out, rowLen);
            ahead = reading.valid();
            if (ahead) reading.get();
            if (!good) {
                // The serial reader from the batch's start; what was read ahead is read again.
                if (alleles) alleles->restorePairs(before);
                file.goTo(batch.start);
                for (std::size_t k = 0; k < rows; ++k) readRow(r + k);
                ahead = false;
            } else {
                for (std::size_t k = 0; k < rows; ++k) progress_.advance();
            }
            r += rows;
            if (rows == 0) break;
        }
    }
    for (; r < numRows; ++r) readRow(r);
    progress_.finish();
    return std::make_shared<Genotype>(snps, subjects, std::move(locations), std::move(codes));
}

} // namespace Gwas
