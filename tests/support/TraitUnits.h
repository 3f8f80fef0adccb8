#pragma once
// A native data or phenotype file's trait values in other units: every value of its
// trait body times factor plus offset (missing values "." stay), written with all the
// digits a double holds, so that the tests can ask whether the results follow the units.

#include <sstream>
#include <string>

namespace support {

inline std::string TraitValuesIn(const std::string& text, double factor, double offset) {
    std::istringstream in(text);
    std::string out, line;
    bool body = false, header = false;
    while (std::getline(in, line)) {
        if (line.find("*TraitBegin*") != std::string::npos) {
            body = header = true;
        } else if (!line.empty() && line[0] == '*') {
            body = false;
        } else if (body && header) {
            header = false;  // the line naming the columns
        } else if (body && !line.empty() && line[0] != '#') {
            std::istringstream row(line.substr(0, line.find(';')));
            std::string token, moved;
            row >> token;  // the individual
            moved = token;
            while (row >> token) {
                if (token != ".") {
                    std::ostringstream value;
                    value.precision(17);
                    value << std::stod(token) * factor + offset;
                    token = value.str();
                }
                moved += " " + token;
            }
            line = moved + ";";
        }
        out += line + "\n";
    }
    return out;
}

}  // namespace support
