#pragma once
// The command line of the scan benchmarks: values in order (lines, SNPs, permutations,
// ...), "--plink PREFIX" (also write the population for PLINK) and "--gpu".

#include <cstddef>
#include <cstdlib>
#include <string>
#include <vector>

struct BenchArgs {
    std::vector<std::string> values;
    std::string plink;
    bool gpu = false;

    static BenchArgs Parse(int argc, char** argv) {
        BenchArgs b;
        const std::vector<std::string> args(argv + 1, argv + argc);
        for (std::size_t a = 0; a < args.size(); ++a) {
            if (args[a] == "--gpu")
                b.gpu = true;
            else if (args[a] == "--plink" && a + 1 < args.size())
                b.plink = args[++a];
            else
                b.values.push_back(args[a]);
        }
        return b;
    }
    // Value k as an integer or a real number; fallback when there are fewer values.
    int Int(std::size_t k, int fallback) const { return k < values.size() ? std::atoi(values[k].c_str()) : fallback; }
    double Real(std::size_t k, double fallback) const {
        return k < values.size() ? std::atof(values[k].c_str()) : fallback;
    }
};
