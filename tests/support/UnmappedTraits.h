#pragma once
// Traits that cannot be mapped put beside the traits of a native data or phenotype file,
// and the parts of a report that belong to one trait, so that the end-to-end tests of
// both algorithms can ask whether the other traits are mapped exactly as without them.

#include <algorithm>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace support {

// The file with two more traits after its first one: "gone", without a value, and
// "few", with the first trait's values on the first three observation lines only.
// "_TraitNumber" counts them; the columns before the traits (environment, replication,
// individual) stay as they are.
inline std::string WithUnmappedTraits(const std::string& text) {
    std::smatch count;
    if (!std::regex_search(text, count, std::regex("_TraitNumber[ \t]+([0-9]+)"))) return text;
    const int n = std::stoi(count[1]);
    std::istringstream in(text);
    std::string out, line;
    bool body = false, header = false;
    int observed = 0;
    while (std::getline(in, line)) {
        if (line.rfind("_TraitNumber", 0) == 0) {
            line = "_TraitNumber " + std::to_string(n + 2);
        } else if (line.find("*TraitBegin*") != std::string::npos) {
            body = header = true;
        } else if (!line.empty() && line[0] == '*') {
            body = false;
        } else if (body && !line.empty() && line[0] != '#') {
            std::istringstream row(line.substr(0, line.find(';')));
            std::vector<std::string> words;
            for (std::string w; row >> w;) words.push_back(w);
            const auto first = words.end() - n;  // the first trait's column
            const std::string value = *first;
            if (header)
                words.insert(first + 1, {"gone", "few"});
            else
                words.insert(first + 1, {".", ++observed <= 3 ? value : "."});
            header = false;
            line.clear();
            for (const std::string& w : words) line += (line.empty() ? "" : " ") + w;
            line += ";";
        }
        out += line + "\n";
    }
    return out;
}

// The names of a report's traits, in order.
inline std::vector<std::string> TraitNames(const std::string& report) {
    std::vector<std::string> names;
    const std::regex head("(^|\n)_trait [0-9]+ (\\S+)\n");
    for (std::sregex_iterator it(report.begin(), report.end(), head), end; it != end; ++it)
        names.push_back((*it)[2]);
    return names;
}

// The block of the trait named name, from its "_trait" line to the next trait or the
// sections after the last one (configuration, F plot for R, residuals); "" without one.
inline std::string TraitBlock(const std::string& report, const std::string& name) {
    std::smatch head;
    if (!std::regex_search(report, head, std::regex("(^|\n)_trait [0-9]+ " + name + "\n"))) return "";
    const std::size_t begin = static_cast<std::size_t>(head.position(0) + head.length(0));
    std::size_t end = report.size();
    for (const char* next : {"\n_trait ", "\n_Configuration_setting_in_computation", "\n_F_plot_for_R",
                             "\n_residuals_in_computation"})
        end = std::min(end, report.find(next, begin));
    return report.substr(begin, end - begin);
}

// The residual tables of the trait named name, without the trait's number.
inline std::string ResidualTables(const std::string& report, const std::string& name) {
    const std::size_t section = report.find("_residuals_in_computation\n");
    if (section == std::string::npos) return "";
    std::smatch head;
    const std::string rest = report.substr(section);
    if (!std::regex_search(rest, head, std::regex("\n_trait_([0-9]+)\t" + name + "\n"))) return "";
    const std::size_t begin = static_cast<std::size_t>(head.position(0) + head.length(0));
    std::size_t end = std::min(rest.find("\n_trait_", begin), rest.find("\nTime used", begin));
    end = rest.find_last_not_of('\n', std::min(end, rest.size()) - 1) + 1;  // the last trait's blank lines too
    return std::regex_replace(rest.substr(begin, end - begin), std::regex("_trait_" + head[1].str() + "\n"),
                              "_trait_N\n");
}

}  // namespace support
