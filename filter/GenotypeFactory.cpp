#include "filter/GenotypeFactory.h"

#include "filter/Exceptions.h"
#include "filter/Progress.h"
#include "filter/TextFile.h"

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
    progress_.start(static_cast<double>(numRows));
    for (std::size_t r = 0; r < numRows; ++r) {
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
    }
    progress_.finish();
    return std::make_shared<Genotype>(snps, subjects, std::move(locations), std::move(codes));
}

} // namespace Gwas
