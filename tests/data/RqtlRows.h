#pragma once
// The R/qtl genotype-probability rows of tests/fixtures/genoprob_rqtl.tsv: three
// markers at 0, d and 2d cM, their genotype codes and the probabilities at a position.

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

struct RqtlRow {
    std::string cross, mapfun;
    double spacing;
    int code[3];
    double pos;
    double p[3];  // R/qtl's order; p[2] is 0 for two-class crosses
};

inline std::vector<RqtlRow> rqtl_rows() {
    std::vector<RqtlRow> rows;
    std::ifstream in(std::string(KELS_FIXTURES) + "/genoprob_rqtl.tsv");
    std::string line;
    std::getline(in, line);  // comment
    std::getline(in, line);  // header
    while (std::getline(in, line)) {
        std::vector<std::string> f;
        std::stringstream ss(line);
        std::string field;
        while (std::getline(ss, field, '\t')) f.push_back(field);
        if (f.size() < 9) continue;
        RqtlRow r{f[0], f[1], std::stod(f[2]), {std::stoi(f[3]), std::stoi(f[4]), std::stoi(f[5])},
                  std::stod(f[6]), {std::stod(f[7]), std::stod(f[8]), f.size() > 9 && !f[9].empty() ? std::stod(f[9]) : 0.0}};
        rows.push_back(r);
    }
    return rows;
}

// This system's calls for R/qtl's codes (P1 A, P2 B, F1 H, F1P1 C, F1P2 D; 0 missing),
// and the positions of R/qtl's probabilities among QQ, Qq, qq.
struct RqtlCross {
    const char* calls;   // by R/qtl code 0, 1, 2, ...
    int cls[3];          // class of p[0], p[1], p[2] (-1: none)
};

inline RqtlCross rqtl_cross(const std::string& cross) {
    if (cross == "bc") return {".AH", {0, 1, -1}};
    if (cross == "f2") return {".AHBCD", {0, 1, 2}};
    return {".AB", {0, 2, -1}};  // riself, risib
}
