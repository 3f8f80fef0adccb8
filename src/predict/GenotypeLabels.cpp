/*
 * Maps genotype codes to a single genotype for computing values and to padded text cells for
 * reports.
 */
#include "predict/GenotypeLabels.h"

#include <iomanip>

int FirstAlternative(int code) {
    switch (code) {
        case kQQ:
        case kqq:
        case kQq: return code;
        // The only two-way tie without QQ, so it cannot share the default.
        case kTieQqqq: return kQq;
        default: return kQQ;  // "QQ/qq", "QQ/Qq", "ALL" and unknown codes
    }
}

void OutGenotypeLabel(int code, std::ostream& os) {
    const char* label = "ALL";
    switch (code) {
        case kQQ: label = "QQ"; break;
        case kqq: label = "qq"; break;
        case kQq: label = "Qq"; break;
        case kTieQQqq: label = "QQ/qq"; break;
        case kTieQqqq: label = "Qq/qq"; break;
        case kTieQQQq: label = "QQ/Qq"; break;
        default: break;
    }
    // setw holds for one insertion only, so each cell sets it again.
    os << std::setw(10) << label;
}

void OutLabelNum(std::string label, int num, std::ostream& os, int width) {
    // Joined first so the width covers label and number together; longer text is not cut.
    label += std::to_string(num);
    os << std::setw(width) << label;
}
