#!/usr/bin/env python3
"""Writes the example F2 data set (f2_example.map, f2_example.dat) of this folder.

An F2 of 120 individuals genotyped at 19 markers on three chromosomes (Haldane map,
recombination simulated marker by marker), with 2% of the genotypes missing and two
traits: "yield" with a QTL of additive effect 1.2 halfway between markers 3 and 4 of
Chr1, and "height" with a QTL of additive effect 0.9 and dominance 0.6 at marker 3 of
Chr2. Residuals are normal with standard deviation 1. The seed is fixed, so running
this script again writes the same files.
"""
import math
import random
from pathlib import Path

rng = random.Random(20240611)
here = Path(__file__).resolve().parent

# distances (cM) of each marker from the previous one; the first from the chromosome start
chromosomes = {
    "Chr1": [0, 9.8, 11.2, 10.5, 12.0, 8.7, 10.9, 9.6],
    "Chr2": [0, 12.4, 10.1, 9.5, 11.8, 10.2],
    "Chr3": [0, 14.0, 9.1, 12.6, 10.3],
}
n_ind = 120


def haldane(d):
    return 0.5 * (1 - math.exp(-2 * d / 100))


def gamete(length_cm_steps):
    """One recombinant gamete along a chromosome: 0 from P1, 1 from P2 at each locus."""
    allele = rng.randrange(2)
    out = []
    for d in length_cm_steps:
        if out and rng.random() < haldane(d):
            allele = 1 - allele
        out.append(allele)
    return out


names = {c: [f"{c.lower()}m{k + 1}" for k in range(len(d))] for c, d in chromosomes.items()}
geno = {}  # chromosome -> individual -> list of genotype codes (0 QQ, 1 Qq, 2 qq)
qtl1 = []  # genotype at the Chr1 QTL (between markers 3 and 4: 5.25 cM after marker 3)
for c, dist in chromosomes.items():
    steps = list(dist)
    if c == "Chr1":  # insert the QTL locus as an extra step, dropped from the genotypes
        steps = dist[:3] + [5.25, dist[3] - 5.25] + dist[4:]
    rows = []
    for i in range(n_ind):
        g = [a + b for a, b in zip(gamete(steps), gamete(steps))]
        if c == "Chr1":
            qtl1.append(g[3])
            g = g[:3] + g[4:]
        rows.append(g)
    geno[c] = rows

symbols = "AHB"  # 0 QQ (P1) -> A, 1 Qq -> H, 2 qq (P2) -> B
yield_, height = [], []
for i in range(n_ind):
    a1 = 1 - qtl1[i]  # +1 for QQ, 0 for Qq, -1 for qq
    g2 = geno["Chr2"][i][2]
    a2, d2 = 1 - g2, (1 if g2 == 1 else 0)
    yield_.append(20 + 1.2 * a1 + rng.gauss(0, 1))
    height.append(50 + 0.9 * a2 + 0.6 * d2 + rng.gauss(0, 1))

ind_names = [f"f{i + 1:03d}" for i in range(n_ind)]

with open(here / "f2_example.map", "w") as f:
    f.write("# Example F2 map: three chromosomes, Haldane map function\n")
    f.write("_Chromosomes 3\n")
    f.write("_MarkerNumbers " + " ".join(str(len(d)) for d in chromosomes.values()) + "\n")
    f.write("_DistanceUnit cM\n_MapFunction H\n*MapBegin*\n")
    f.write("Marker " + " ".join(chromosomes) + "\n")
    for r in range(max(len(d) for d in chromosomes.values())):
        row = [f"{d[r]:g}" for d in chromosomes.values() if r < len(d)]
        f.write(f"{r + 1} " + " ".join(row) + "\n")
    f.write("*MapEnd*\n")

total = sum(len(d) for d in chromosomes.values())
with open(here / "f2_example.dat", "w") as f:
    f.write("# Example F2 data set: 120 individuals, 19 markers, QTL for yield on Chr1 and height on Chr2\n")
    f.write("_Population F2\n")
    f.write(f"_Genotypes {n_ind}\n_Observations {n_ind}\n_TotalMarker {total}\n_TraitNumber 2\n")
    f.write("_MarkerCode P1=A P2=B F1=H\n_Environments no\n_Replications no\n")
    f.write("*MarkerBegin*\n#MK " + " ".join(ind_names) + ";\n")
    for c in chromosomes:
        for k, name in enumerate(names[c]):
            calls = [symbols[geno[c][i][k]] if rng.random() >= 0.02 else "." for i in range(n_ind)]
            f.write(name + " " + " ".join(calls) + ";\n")
    f.write("*MarkerEnd*\n\n*TraitBegin*\nInd yield height;\n")
    for i in range(n_ind):
        y = "." if i in (17, 64) else f"{yield_[i]:.2f}"
        h = "." if i == 91 else f"{height[i]:.2f}"
        f.write(f"{ind_names[i]} {y} {h};\n")
    f.write("*TraitEnd*\n")
