#pragma once
// The tokens that mark a missing phenotype value, shared by the phenotype reader
// and the message that lists them.

#include <array>
#include <string>
#include <string_view>

namespace Gwas {

inline constexpr std::array<std::string_view, 4> missingPhenoMarks{".", "?", "-", "N/A"};

inline bool isMissingPhenoMark(std::string_view token) {
    for (auto m : missingPhenoMarks)
        if (token == m) return true;
    return false;
}

// ".", "?", "-" or "N/A"
inline std::string missingPhenoMarksText() {
    std::string text(missingPhenoMarks.front());
    for (std::size_t i = 1; i < missingPhenoMarks.size(); ++i)
        text.append(i + 1 == missingPhenoMarks.size() ? " or " : ", ").append(missingPhenoMarks[i]);
    return text;
}

} // namespace Gwas
