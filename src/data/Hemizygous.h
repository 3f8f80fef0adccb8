#pragma once
// Sex chromosomes: a chromosome whose short name is x, X, z or Z is hemizygous, so a
// homozygote there carries one allele dose (the SNP codings halve it and give it no
// dominance).

#include <string>

inline bool IsHemizygous(const std::string& short_name) {
    return short_name == "x" || short_name == "X" || short_name == "z" || short_name == "Z";
}
