#!/usr/bin/env python3
"""Writes the simulated SNP example: 300 inbred lines x 2000 SNPs on 5 chromosomes,
two traits with planted QTL of known effect (example.gno, example.pno).

Genotypes follow a Markov chain along each chromosome (recombination fraction 0.01
between neighbouring SNPs); about 0.5 % of the genotypes are missing. A line's trait
value is the sum of the planted effects (allele A counts +1, allele B -1) plus a
standard normal deviate. The output is the same on every run (fixed seed).
"""
import os
import random

LINES = 300
CHROMOSOMES = 5
PER_CHR = 400
R = 0.01
MISSING = 0.005
# (chromosome from 1, SNP within the chromosome from 1, additive effect)
QTL = {
    "height": [(1, 120, 1.0), (3, 250, -0.8), (5, 60, 0.6)],
    "weight": [(2, 300, 0.9), (4, 100, 0.7)],
}


def main():
    rng = random.Random(20261216)
    here = os.path.dirname(os.path.abspath(__file__))
    geno = []  # geno[chromosome][snp][line]: +1 (A) or -1 (B)
    for _ in range(CHROMOSOMES):
        chrom = [[rng.choice((1, -1)) for _ in range(LINES)]]
        for _ in range(PER_CHR - 1):
            chrom.append([-g if rng.random() < R else g for g in chrom[-1]])
        geno.append(chrom)

    names = [f"L{i + 1:03d}" for i in range(LINES)]
    with open(os.path.join(here, "example.gno"), "w") as f:
        f.write("#MK " + " ".join(names) + "\n")
        for c in range(CHROMOSOMES):
            for s in range(PER_CHR):
                codes = ["." if rng.random() < MISSING else ("A" if g > 0 else "B") for g in geno[c][s]]
                f.write(f"c{c + 1}_{s + 1:03d} " + " ".join(codes) + "\n")

    traits = list(QTL)
    values = {t: [] for t in traits}
    for i in range(LINES):
        for t in traits:
            v = 10.0 + sum(e * geno[c - 1][s - 1][i] for c, s, e in QTL[t]) + rng.gauss(0.0, 1.0)
            values[t].append(v)

    with open(os.path.join(here, "example.pno"), "w") as f:
        f.write("_Population HOM\n")
        f.write(f"_Genotypes {LINES}\n")
        f.write(f"_Observations {LINES}\n")
        f.write(f"_Chromosomes {CHROMOSOMES} " + " ".join(f"Chr{c + 1}" for c in range(CHROMOSOMES)) + "\n")
        f.write(f"_TotalMarker {CHROMOSOMES * PER_CHR} " + " ".join([str(PER_CHR)] * CHROMOSOMES) + "\n")
        f.write(f"_TraitNumber {len(traits)}\n")
        f.write("_MarkerCode P1=A P2=B\n")
        f.write("_Environments no\n")
        f.write("_Replications no\n")
        f.write("*TraitBegin*\n")
        f.write("line " + " ".join(traits) + ";\n")
        for i in range(LINES):
            f.write(names[i] + " " + " ".join(f"{values[t][i]:.3f}" for t in traits) + ";\n")
        f.write("*TraitEnd*\n")


if __name__ == "__main__":
    main()
