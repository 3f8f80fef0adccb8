#pragma once
// R/qtl's csv layout (a header of phenotype and marker names, a chromosome row, a
// position row, then one row per individual): the source of the foreign-dialect fixtures.

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

struct RqtlCsv {
    std::vector<std::string> traits, markers, chromosomes;
    std::vector<double> positions;
    std::vector<std::vector<std::string>> pheno;  // [trait][individual], "-" missing
    std::vector<std::string> geno;                // [marker]: one letter per individual

    explicit RqtlCsv(const std::string& path) {
        std::ifstream in(path);
        std::vector<std::vector<std::string>> rows;
        for (std::string line; std::getline(in, line);) {
            std::vector<std::string> cells;
            std::stringstream s(line);
            for (std::string cell; std::getline(s, cell, ',');) cells.push_back(cell);
            rows.push_back(cells);
        }
        const auto& head = rows[0];
        std::size_t t = 0;
        while (rows[1][t].empty()) traits.push_back(head[t++]);
        pheno.assign(traits.size(), {});
        for (std::size_t m = t; m < head.size(); ++m) {
            markers.push_back(head[m]);
            chromosomes.push_back(rows[1][m]);
            positions.push_back(std::stod(rows[2][m]));
            geno.emplace_back();
        }
        for (std::size_t r = 3; r < rows.size(); ++r) {
            for (std::size_t k = 0; k < t; ++k) pheno[k].push_back(rows[r][k]);
            for (std::size_t m = t; m < head.size(); ++m) geno[m - t] += rows[r][m];
        }
    }
};
