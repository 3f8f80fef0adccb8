/*
 * Reads phenotype tables, fills in their missing values and builds the phenotype objects. Both
 * factory readers work out the names, the subjects and the subject column from the header and a
 * look ahead, then hand over to create_, which walks the rows and collects one value array and one
 * missing mask per phenotype. makePhenotype then picks the class from the distinct values.
 * reorderSubjects and orderPhenotypes work on finished objects, aligning subjects and moving
 * covariates to the front.
 */
#include "filter/Phenotype.h"

#include "filter/Exceptions.h"
#include "filter/Numbers.h"
#include "filter/PhenotypeMarks.h"
#include "filter/TextFile.h"

#include <algorithm>
#include <cmath>

namespace Gwas {

Phenotype::Phenotype(std::string name, NameIdxMapPtr subjects, PhenoValues values, MissingBits missing)
    : name_(std::move(name)), subjects_(std::move(subjects)), values_(std::move(values)),
      missing_(std::move(missing)) {}

void Phenotype::reorderSubjects(const NameIdxMapPtr& genotypeSubjects) {
    const std::size_t n = genotypeSubjects->size();
    PhenoValues values(new float[n]);
    MissingBits missing(n);
    for (std::size_t i = 0; i < n; ++i) {
        // The old map is needed for this lookup, so the members are replaced only after the loop;
        // a name it lacks throws before anything has changed.
        const auto old = subjects_->index(genotypeSubjects->name(i));
        values[i] = values_[old];
        missing[i] = missing_[old];
    }
    subjects_ = genotypeSubjects;
    values_ = std::move(values);
    missing_ = std::move(missing);
}

bool isCovariate(const Phenotype& p) {
    const std::string name = p.name();
    return !name.empty() && name[0] == '#';
}

bool covariateFirst(const PhenotypePtr& a, const PhenotypePtr& b) { return isCovariate(*a) && !isCovariate(*b); }

std::size_t orderPhenotypes(Phenotypes& phenotypes) {
    // For example a, #x, b, #y becomes #x, #y, a, b with result 2, which is also the index of the
    // first phenotype that is not a covariate.
    std::stable_sort(phenotypes.begin(), phenotypes.end(), covariateFirst);
    return static_cast<std::size_t>(
        std::count_if(phenotypes.begin(), phenotypes.end(), [](const auto& p) { return isCovariate(*p); }));
}

namespace {

// The defaults also describe a phenotype with no observed value: case-control, with both values
// and both counts 0.
struct CaseControlClasses {
    bool caseControl = true;
    float u = 0, w = 0;  // u the larger value, w the smaller (0 when absent)
    std::size_t cu = 0, cw = 0;
};

bool sameValue(float a, float b) { return std::fabs(a - b) < 1e-6f; }

// Stops at the third distinct value, so u, w and the counts are usable only while caseControl
// holds. The values 1, 2, 2 first give u = 1 and w = 2 and end, after the swap, as u = 2, cu = 2,
// w = 1, cw = 1.
CaseControlClasses detectCaseControl(const float* values, const MissingBits& missing, std::size_t n) {
    CaseControlClasses k;
    std::size_t distinct = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (missing[i]) continue;
        const float v = values[i];
        if (distinct >= 1 && sameValue(v, k.u)) {
            ++k.cu;
        } else if (distinct >= 2 && sameValue(v, k.w)) {
            ++k.cw;
        } else if (distinct == 0) {
            k.u = v;
            k.cu = 1;
            distinct = 1;
        } else if (distinct == 1) {
            k.w = v;
            k.cw = 1;
            distinct = 2;
        } else {
            k.caseControl = false;
            return k;
        }
    }
    if (distinct == 2 && k.u < k.w) {
        std::swap(k.u, k.w);
        std::swap(k.cu, k.cw);
    }
    return k;
}

void fillMissingWithMean(float* values, const MissingBits& missing, std::size_t n) {
    float sum = 0;
    std::size_t count = 0;
    for (std::size_t i = 0; i < n; ++i)
        if (!missing[i]) {
            sum += values[i];
            ++count;
        }
    const float mean = count ? sum / static_cast<float>(count) : 0.0f;
    for (std::size_t i = 0; i < n; ++i)
        if (missing[i]) values[i] = mean;
}

} // namespace

// Writes the fills into the array it was given before handing it on; the missing bits stay set, so
// filled values can still be told from read ones.
PhenotypePtr makePhenotype(std::string name, NameIdxMapPtr subjects, PhenoValues values, MissingBits missing) {
    const std::size_t n = subjects->size();
    const auto k = detectCaseControl(values.get(), missing, n);
    if (!k.caseControl) {
        fillMissingWithMean(values.get(), missing, n);
        return std::make_shared<Phenotype>(std::move(name), std::move(subjects), std::move(values),
                                           std::move(missing));
    }
    // A tie goes to the smaller value. With a single distinct value cw is 0, so the fill is that
    // value.
    const float fill = k.cw < k.cu ? k.u : k.w;
    for (std::size_t i = 0; i < n; ++i)
        if (missing[i]) values[i] = fill;
    const float threshold = (k.u + k.w) * 0.5f;
    return std::make_shared<CaseCtrlPhenotype>(std::move(name), std::move(subjects), std::move(values),
                                               std::move(missing), threshold);
}

Phenotypes PhenotypeFactory::createByNative(const std::string& fileName) {
    try {
        Utility::TextFile file(fileName);
        if (!file.skipSpaces()) GWAS_THROW(FileEmptyException());
        file.readToken();  // header of the subject column
        const auto names = DataInternal::readNameIdxMap(file, "phenotype name", false)->names();
        // Looking ahead leaves the file at the first row, so create_ can read the same lines again
        // for the values.
        const auto subjects = DataInternal::peekNameIdxMap(file, "subject", std::nullopt, 0);
        return create_(file, names, subjects, 0);
    } catch (Exception& e) {
        e << TagFileType("phenotype") << TagFileName(fileName);
        throw;
    }
}

Phenotypes PhenotypeFactory::createByVerdalix(Utility::TextFile& file, std::uint32_t numTraits) {
    std::vector<std::string> tokens;
    file.readLineTokens(tokens);
    const std::size_t minCols = std::size_t(numTraits) + 2;
    if (tokens.size() < minCols)
        GWAS_THROW(LtMinNumColsException() << TagMinNumCols(minCols) << TagLineNo(file.lineNo()));
    tokens.pop_back();
    // The last header token is gone by now. With 2 traits and a header of 5 tokens, 4 remain, the
    // subject column is 1, and the names are tokens 0, 2 and 3, so columns before the subject are
    // phenotypes too.
    const std::size_t subjectColumn = tokens.size() - numTraits - 1;
    tokens.erase(tokens.begin() + static_cast<std::ptrdiff_t>(subjectColumn));
    Utility::checkUniqueness(tokens, "phenotype name");
    const auto subjects = DataInternal::peekNameIdxMap(file, "subject name", std::string("*TraitEnd*"), subjectColumn);
    return create_(file, tokens, subjects, subjectColumn, true);
}

Phenotypes PhenotypeFactory::create_(Utility::TextFile& file, const std::vector<std::string>& names,
                                     const NameIdxMapPtr& subjects, std::size_t subjectColumn, bool dataBody) {
    const std::size_t numPhenos = names.size();
    const std::size_t n = subjects->size();
    std::vector<PhenoValues> values(numPhenos);
    std::vector<MissingBits> missing(numPhenos, MissingBits(n));
    for (auto& v : values) v = PhenoValues(new float[n]);
    std::string token;
    for (std::size_t c = 0; c < n; ++c) {
        file.skipSpaces();
        for (std::size_t t = 0; t <= numPhenos; ++t) {
            const bool hasToken = file.nextToken(token);
            // The name was already read by the look ahead, so row c must be subject c of that map;
            // here it is only required to be present.
            if (t == subjectColumn) {
                if (!hasToken) GWAS_THROW(NoItemException() << TagItemType("subject name") << TagLineNo(file.lineNo()));
                continue;
            }
            // Columns past the subject shift down by one: with subjectColumn 1, columns 0, 2 and 3
            // fill phenotypes 0, 1 and 2.
            const std::size_t k = t < subjectColumn ? t : t - 1;
            if (!hasToken)
                GWAS_THROW(NoPhenoValException() << TagLineNo(file.lineNo()) << TagSubjectName(subjects->name(c))
                                                 << TagPhenoName(names[k]));
            if (isMissingPhenoMark(token)) {
                // The 0 is a placeholder that makePhenotype overwrites.
                values[k][c] = 0;
                missing[k][c] = true;
                continue;
            }
            const auto v = Utility::parseFloatValue(token);
            if (!v) GWAS_THROW(BadPhenoValException() << TagPhenoVal(token) << TagLineNo(file.lineNo()));
            values[k][c] = *v;
        }
        file.endRow(numPhenos + 1, dataBody);
    }
    Phenotypes out;
    for (std::size_t k = 0; k < numPhenos; ++k)
        out.push_back(makePhenotype(names[k], subjects, std::move(values[k]), std::move(missing[k])));
    return out;
}

} // namespace Gwas
