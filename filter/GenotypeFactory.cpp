#include "filter/GenotypeFactory.h"

#include "filter/Exceptions.h"
#include "filter/Progress.h"
#include "filter/TextFile.h"

#include <omp.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <exception>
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

// ' ', '\t', '\r', '\v' and '\f': one bit each below 64.
inline bool isBlank(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u <= ' ' && ((std::uint64_t(1) << ' ' | 1u << '\t' | 1u << '\r' | 1u << '\v' | 1u << '\f') >> u & 1u);
}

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
    // The genotype of the common forms "x y" and "xy" after one blank, both characters in
    // x and y; false (nothing read) for any other form.
    bool nextPair(char& x, char& y) {
        if (end_ - p_ < 4 || !isBlank(p_[0]) || isBlank(p_[1])) return false;
        if (isBlank(p_[2]) && !isBlank(p_[3]) && (end_ - p_ == 4 || isBlank(p_[4]))) {
            x = p_[1];
            y = p_[3];
            p_ += 4;
            return true;
        }
        if (!isBlank(p_[2]) && isBlank(p_[3])) {
            x = p_[1];
            y = p_[2];
            p_ += 3;
            return true;
        }
        return false;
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

// The genotypes of one row of an allele-coded body, read from the row's line alone: a
// name, numCols genotypes (one two-character token or two one-character tokens) and,
// in a data body, a closing ";"; put(c, x, y) takes genotype c. False for anything else
// or when put refuses a genotype; the serial reader then meets the row and names its
// fault.
template <class Put>
bool parseAlleleRow(const char* p, const char* end, std::size_t numCols, bool dataBody, Put&& put) {
    RowTokens row(p, end);
    const char* t = nullptr;
    if (row.next(t) == 0) return false;  // the name
    for (std::size_t c = 0; c < numCols; ++c) {
        char x = 0, y = 0;
        if (!row.nextPair(x, y)) {
            const std::size_t length = row.next(t);
            if (length == 0 || length > 2) return false;
            x = t[0];
            if (length == 1 && row.next(t) != 1) return false;
            y = length == 2 ? t[1] : t[0];
        }
        if (!put(c, x, y)) return false;
    }
    return row.ends(dataBody);
}

// The code of each character that is a code text of its own (noCode for the others),
// so that the common one-character token needs no string comparison.
constexpr std::uint8_t noCode = 0xFF;
using CodeChars = std::array<std::uint8_t, 256>;

CodeChars codeChars(const NonAlleleFormGenotypeText& text) {
    CodeChars chars;
    chars.fill(noCode);
    for (std::uint8_t code = 3; code-- > 0;)  // the first of equal texts wins, as in codeOf
        if (text.codeTexts()[code].size() == 1) chars[static_cast<unsigned char>(text.codeTexts()[code][0])] = code;
    return chars;
}

// The codes of one row of a coded body ("0", "1", "2" or the file's own code texts), read
// from the row's line alone like parseAlleleRow: false for anything the serial reader
// would refuse.
template <class Put>
bool parseCodeRow(const char* p, const char* end, std::size_t numCols, bool dataBody,
                  const NonAlleleFormGenotypeText& text, const CodeChars& chars, Put&& put) {
    RowTokens row(p, end);
    const char* t = nullptr;
    if (row.next(t) == 0) return false;  // the name
    for (std::size_t c = 0; c < numCols; ++c) {
        const std::size_t length = row.next(t);
        std::uint8_t code = length == 1 ? chars[static_cast<unsigned char>(t[0])] : noCode;
        if (code == noCode && (length == 0 || !text.codeOf({t, length}, code))) return false;
        put(c, code);
    }
    return row.ends(dataBody);
}

// ORs the codes of rows SNP rows that follow SNP first (numCols codes a row, row after
// row) into the packed codes out (rowLen bytes per subject), on all threads; the SNPs
// of one byte stay on one thread.
void packSnpRows(const std::uint8_t* codes, std::size_t rows, std::size_t numCols, std::size_t first,
                 std::uint8_t* out, std::size_t rowLen) {
    const bool threads = rows * numCols > (std::size_t(1) << 16);  // codes worth the threads' start
    const std::size_t groups = (first + rows + 3) / 4 - first / 4;
#pragma omp parallel for schedule(dynamic, 16) if (threads)
    for (std::size_t g = 0; g < groups; ++g) {
        const std::size_t lo = std::max(first, (first / 4 + g) * 4), hi = std::min(first + rows, (first / 4 + g + 1) * 4);
        for (std::size_t snp = lo; snp < hi; ++snp) {
            const std::uint8_t* in = codes + (snp - first) * numCols;
            for (std::size_t c = 0; c < numCols; ++c)
                Genotype::packCode(out + c * rowLen, snp, in[c]);
        }
    }
}

// A genotype whose code waits for the alleles its SNP learns in the rows before it.
struct Unsettled {
    std::uint32_t snp;
    char x, y;
};

// Reads the rows of a batch into the packed codes, each row's text on a thread of its
// own: a SNP row learns its own alleles as it goes; in a subject row a genotype whose
// code the alleles learned before the batch settle is coded at once, the few others (a
// SNP meeting its alleles) after the batch, in file order.
class BatchRows {
public:
    BatchRows(GenotypeText& text, bool snpRows, bool dataBody, std::size_t numCols, std::uint8_t* out,
              std::size_t rowLen)
        : alleles_(dynamic_cast<AlleleFormGenotypeText*>(&text)),
          coded_(dynamic_cast<const NonAlleleFormGenotypeText*>(&text)),
          snpRows_(snpRows),
          dataBody_(dataBody),
          numCols_(numCols),
          out_(out),
          rowLen_(rowLen) {
        if (alleles_ && !snpRows_) alleles_->reservePairs(numCols_);
        if (coded_) codeChars_ = codeChars(*coded_);
    }

    // Whether the coding is one these batches read.
    bool serves() const { return alleles_ || coded_; }
    // A subject row's SNPs learn most of their alleles in the first row.
    bool firstRowAlone() const { return alleles_ && !snpRows_; }

    // Before the rows rows that follow row first.
    void start(std::size_t first, std::size_t rows) {
        first_ = first;
        rows_ = rows;
        if (alleles_) {
            before_ = alleles_->allelePairs();
            if (snpRows_) alleles_->reservePairs(first + rows);
        }
        if (snpRows_)
            codes_.assign(rows * numCols_, 0);
        else if (unsettled_.size() < rows)
            unsettled_.resize(rows);
    }

    // Row k of the batch from its line's text, on any thread; false where the serial
    // reader would throw.
    bool parse(std::size_t k, const char* begin, const char* end) {
        try {
            return snpRows_ ? parseSnpRow(k, begin, end) : parseSubjectRow(k, begin, end);
        } catch (...) {
            return false;
        }
    }

    // After every row of the batch; false at a fault.
    bool finish() {
        if (snpRows_) {
            packSnpRows(codes_.data(), rows_, numCols_, first_, out_, rowLen_);
            return true;
        }
        if (!alleles_) return true;
        try {
            for (std::size_t k = 0; k < rows_; ++k) {
                std::uint8_t* row = out_ + (first_ + k) * rowLen_;
                for (const Unsettled& u : unsettled_[k]) {
                    const std::uint8_t code = DataInternal::genotypeInt({u.x, u.y}, alleles_->pair(u.snp));
                    Genotype::packCode(row, u.snp, code);
                }
            }
        } catch (...) {
            return false;
        }
        return true;
    }

    // Undoes the batch for the serial reader, which reads it again.
    void undo() {
        if (alleles_) alleles_->restorePairs(before_);
        if (!snpRows_) std::fill(out_ + first_ * rowLen_, out_ + (first_ + rows_) * rowLen_, std::uint8_t(0));
    }

private:
    bool parseSnpRow(std::size_t k, const char* begin, const char* end) {
        std::uint8_t* row = codes_.data() + k * numCols_;
        if (coded_)
            return parseCodeRow(begin, end, numCols_, dataBody_, *coded_, codeChars_,
                                [row](std::size_t c, std::uint8_t code) { row[c] = code; });
        auto& learned = alleles_->pair(first_ + k);
        return parseAlleleRow(begin, end, numCols_, dataBody_, [&](std::size_t c, char x, char y) {
            if (!DataInternal::settledCode(x, y, learned, row[c])) row[c] = DataInternal::genotypeInt({x, y}, learned);
            return true;
        });
    }

    bool parseSubjectRow(std::size_t k, const char* begin, const char* end) {
        std::uint8_t* row = out_ + (first_ + k) * rowLen_;
        const auto pack = [row](std::size_t c, std::uint8_t code) { Genotype::packCode(row, c, code); };
        if (coded_) return parseCodeRow(begin, end, numCols_, dataBody_, *coded_, codeChars_, pack);
        auto& later = unsettled_[k];
        later.clear();
        const AlleleFormGenotypeText& learned = *alleles_;
        return parseAlleleRow(begin, end, numCols_, dataBody_, [&](std::size_t c, char x, char y) {
            std::uint8_t code = 0;
            if (DataInternal::settledCode(x, y, learned.pair(c), code))
                pack(c, code);
            else
                later.push_back({static_cast<std::uint32_t>(c), x, y});
            return true;
        });
    }

    AlleleFormGenotypeText* alleles_;
    const NonAlleleFormGenotypeText* coded_;
    bool snpRows_, dataBody_;
    std::size_t numCols_;
    std::uint8_t* out_;
    std::size_t rowLen_;
    std::size_t first_ = 0, rows_ = 0;
    std::vector<std::uint8_t> codes_;                // SNP rows: numCols codes a row
    std::vector<std::vector<Unsettled>> unsettled_;  // subject rows: per row
    std::vector<AlleleFormGenotypeText::AllelePair> before_;
    CodeChars codeChars_{};
};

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
            Genotype::packCode(out + subject * rowLen, snp, code);
        }
        file.endRow(1 + numCols, dataBody);
        progress_.advance();
    };
    progress_.start(static_cast<double>(numRows));
    BatchRows rowsOf(text, snpRows, dataBody, numCols, out, rowLen);
    std::size_t r = 0;
    if (rowsOf.serves()) {
        // Rows in batches read by BatchRows; the next batch's text is read meanwhile by
        // one thread of the same team. A batch with any fault is read again by the serial
        // reader from the same state, which names the first fault.
        struct Batch {
            std::string text;
            std::vector<std::size_t> bounds;  // each row's begin and end in text
            std::size_t rows = 0;
            Utility::TextFile::Place start;
        };
        const std::size_t fewest = batchRows > 0 ? batchRows : 4 * static_cast<std::size_t>(omp_get_max_threads());
        const auto takeBatch = [&file, fewest, this](Batch& b, std::size_t most) {
            b.start = file.place();
            b.text.clear();
            b.bounds.clear();
            b.rows = file.takeLines(b.text, most, batchBytes, fewest, 4 * batchBytes, &b.bounds);
        };
        Batch batch, next;
        bool ahead = false;  // next holds the batch after this one
        while (r < numRows) {
            if (ahead)
                std::swap(batch, next);
            else
                takeBatch(batch, rowsOf.firstRowAlone() && r == 0 ? 1 : numRows - r);
            const std::size_t rows = batch.rows;
            if (rows == 0) break;
            rowsOf.start(r, rows);
            ahead = r + rows < numRows;
            std::exception_ptr readFault;
            int bad = 0;
            // Threads only for text worth their start.
#pragma omp parallel reduction(+ : bad) if (batch.text.size() > (std::size_t(1) << 18))
            {
#pragma omp single nowait
                if (ahead) {
                    try {
                        takeBatch(next, numRows - r - rows);
                    } catch (...) {
                        readFault = std::current_exception();
                    }
                }
#pragma omp for schedule(dynamic, 1) nowait
                for (std::size_t k = 0; k < rows; ++k)
                    bad += !rowsOf.parse(k, batch.text.data() + batch.bounds[2 * k],
                                         batch.text.data() + batch.bounds[2 * k + 1]);
            }
            if (readFault) std::rethrow_exception(readFault);
            if (bad == 0 && rowsOf.finish()) {
                for (std::size_t k = 0; k < rows; ++k) progress_.advance();
            } else {
                // The serial reader from the batch's start; what was read ahead is read again.
                rowsOf.undo();
                file.goTo(batch.start);
                for (std::size_t k = 0; k < rows; ++k) readRow(r + k);
                ahead = false;
            }
            r += rows;
        }
    }
    for (; r < numRows; ++r) readRow(r);
    progress_.finish();
    return std::make_shared<Genotype>(snps, subjects, std::move(locations), std::move(codes));
}

} // namespace Gwas
