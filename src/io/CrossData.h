#pragma once
// The individuals of a foreign data file as its reader hands them over: one observation
// line per individual record, genotypes in the stored symbols '1' P1, '2' P2, '3' F1,
// '4' F1P1, '5' F1P2 and '.' missing.

#include <string>
#include <vector>

struct CrossData {
    int ind_num = 0;
    std::string pop_name;                          // the population word of the file
    std::vector<std::string> trait_names;
    std::vector<std::string> ind_index;            // by individual number
    std::vector<std::string> ind_of_obs;           // by line (record)
    std::vector<std::vector<std::string>> geno;    // [chromosome][individual]
    std::vector<std::vector<std::string>> pheno;   // [trait][line], "." missing
    std::vector<std::vector<int>> used_ind;        // [trait]: individual of each kept line
    std::vector<std::vector<int>> miss;            // [trait]: lines without a value
};
