#!/usr/bin/env python3
"""Writes the marker-interval example (example.map, example.dat in the mapper's own
layouts): a simulated backcross (BC1, F1 x first parent) of 200 individuals, fully
genotyped at 11 markers 10 cM apart on each of three chromosomes of 100 cM, with two
traits and QTL planted between markers:

  height   Chr1 35 cM (+1.0), Chr3 62 cM (-0.8)
  weight   Chr2 48 cM (+0.9)
  vigour   an additive-by-additive pair between Chr1 75 cM and Chr3 25 cM

The pair has no main effect: vigour gains +0.5 when the two loci agree (both QQ or
both Qq) and loses 0.5 when they differ, so each locus alone splits the lines into two
groups of the same mean, and only a scan of pairs finds it. In the backcross's coding
(additive coefficient 1 for QQ, 0 for Qq; the pair's the product) that is AA +2.0 with
A -1.0 at both loci.

An individual's F1 gamete follows a Markov chain along each chromosome (Haldane map:
recombination fraction (1 - exp(-2d/100)) / 2 between neighbouring loci), so each locus
is QQ (marker code A) or Qq (H). A trait value is 10, plus a for every QTL where the
individual is QQ, plus a standard normal deviate; the mapper's additive effect of a
backcross is that QQ - Qq difference. The seed is fixed: every run writes the same files.
"""
import math
import os
import random

HERE = os.path.dirname(os.path.abspath(__file__))
SEED = 8
N = 200
CHROMOSOMES = 3
MARKERS = [10.0 * k for k in range(11)]  # cM on every chromosome
QTL = {"height": [(1, 35.0, 1.0), (3, 62.0, -0.8)], "weight": [(2, 48.0, 0.9)], "vigour": []}
# Planted additive-by-additive pairs: (trait, (chromosome, cM), (chromosome, cM), c);
# the trait gains c when both loci carry the same genotype and loses c otherwise.
PAIRS = [("vigour", (1, 75.0), (3, 25.0), 0.5)]


def recombination(d):
    return (1.0 - math.exp(-2.0 * d / 100.0)) / 2.0


def main():
    rng = random.Random(SEED)
    names = [f"b{i:03d}" for i in range(1, N + 1)]
    # Per chromosome the loci in map order: markers and the QTL on it.
    loci = {}
    for c in range(1, CHROMOSOMES + 1):
        points = [(x, ("m", k)) for k, x in enumerate(MARKERS)]
        for trait, qtl in QTL.items():
            points += [(x, ("q", trait, j)) for j, (cq, x, _) in enumerate(qtl) if cq == c]
        for j, (_, *loci_j, _) in enumerate(PAIRS):
            points += [(x, ("p", j, side)) for side, (cp, x) in enumerate(loci_j) if cp == c]
        loci[c] = sorted(points)
    marker_geno = {}  # (chromosome, marker index) -> list of codes
    qtl_geno = {}     # (trait, qtl index) -> list of 1 (QQ) / 0 (Qq)
    pair_geno = {}    # (pair index, locus 0 or 1) -> list of 1 (QQ) / 0 (Qq)
    for c, points in loci.items():
        chains = []
        for _ in range(N):
            state = rng.random() < 0.5  # True: the first parent's allele (QQ)
            prev = None
            chain = []
            for x, _ in points:
                if prev is not None and rng.random() < recombination(x - prev):
                    state = not state
                chain.append(state)
                prev = x
            chains.append(chain)
        for i, (_, what) in enumerate(points):
            column = [ch[i] for ch in chains]
            if what[0] == "m":
                marker_geno[(c, what[1])] = ["A" if g else "H" for g in column]
            elif what[0] == "q":
                qtl_geno[(what[1], what[2])] = [1 if g else 0 for g in column]
            else:
                pair_geno[(what[1], what[2])] = [1 if g else 0 for g in column]
    def pair_part(trait, i):
        total = 0.0
        for j, (pt, _, _, c) in enumerate(PAIRS):
            if pt == trait:
                total += c if pair_geno[(j, 0)][i] == pair_geno[(j, 1)][i] else -c
        return total

    traits = {}
    for trait, qtl in QTL.items():
        traits[trait] = [
            10.0 + sum(a * qtl_geno[(trait, j)][i] for j, (_, _, a) in enumerate(qtl)) + pair_part(trait, i)
            + rng.gauss(0.0, 1.0)
            for i in range(N)
        ]

    with open(os.path.join(HERE, "example.map"), "w") as f:
        f.write("# the map of example.dat (make_example.py): three chromosomes, markers 10 cM apart\n")
        f.write(f"_Chromosomes {CHROMOSOMES}\n_MarkerNumbers {' '.join([str(len(MARKERS))] * CHROMOSOMES)}\n")
        f.write("_DistanceUnit cM\n_MapFunction H\n*MapBegin*\n")
        f.write("#Marker " + " ".join(f"Chr{c}" for c in range(1, CHROMOSOMES + 1)) + "\n")
        for k, x in enumerate(MARKERS):
            d = x - MARKERS[k - 1] if k > 0 else x
            f.write(f"{k + 1} " + " ".join(f"{d:g}" for _ in range(CHROMOSOMES)) + "\n")
        f.write("*MapEnd*\n")

    with open(os.path.join(HERE, "example.dat"), "w") as f:
        f.write("# a simulated backcross with planted QTL (make_example.py): height at Chr1 35 cM (+1.0)\n")
        f.write("# and Chr3 62 cM (-0.8), weight at Chr2 48 cM (+0.9), vigour an additive-by-additive\n")
        f.write("# pair between Chr1 75 cM and Chr3 25 cM without main effects (AA +2.0, A -1.0 at both)\n")
        f.write(f"_Population BC1\n_Genotypes {N}\n_Observations {N}\n")
        f.write(f"_TotalMarker {CHROMOSOMES * len(MARKERS)}\n_TraitNumber {len(QTL)}\n")
        f.write("_MarkerCode P1=A P2=B F1=H\n_Environments no\n_Replications no\n*MarkerBegin*\n")
        f.write("#MK " + " ".join(names) + ";\n")
        for c in range(1, CHROMOSOMES + 1):
            for k in range(len(MARKERS)):
                f.write(f"c{c}m{k + 1} " + " ".join(marker_geno[(c, k)]) + ";\n")
        f.write("*MarkerEnd*\n")

        f.write("*TraitBegin*\nInd " + " ".join(QTL) + ";\n")
        for i, name in enumerate(names):
            f.write(name + " " + " ".join(f"{traits[t][i]:.3f}" for t in QTL) + ";\n")
        f.write("*TraitEnd*\n")


if __name__ == "__main__":
    main()
