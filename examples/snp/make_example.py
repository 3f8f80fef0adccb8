#!/usr/bin/env python3
"""Writes the simulated SNP examples, each a genotype/phenotype pair (example.gno,
example.pno) with planted QTL of known effect and two traits:

  snp      300 inbred lines x 2000 SNPs on 5 chromosomes, additive QTL and one
           additive-by-additive pair of SNPs without main effects (this folder);
  snp_f2   300 F2 lines x 1000 SNPs on 5 chromosomes, additive and dominance QTL
           (../snp_f2);
  snp_env  300 inbred lines x 1000 SNPs on 5 chromosomes, measured in environments E1
           and E2: main additive QTL and QTL-by-environment effects (../snp_env).

Genotypes follow a Markov chain along each chromosome (recombination fraction R
between neighbouring SNPs); an F2 line carries two such chains, one per parental
gamete. About 0.5 % of the genotypes are missing. A trait value is 10, plus the
environment's shift, plus the planted effects, plus a standard normal deviate: an
additive effect a counts +a for genotype A (AA), -a for B (BB), 0 for H (AB); a
dominance effect d counts +d for H; a QTL-by-environment effect counts like an
additive one in its environment only; an additive-by-additive effect aa of a pair of
SNPs counts aa times the product of their codes (+1 A, -1 B). Every example has its own fixed seed: the
output is the same on every run.
  make_example.py            writes all examples
  make_example.py snp_f2 ... writes the named ones
"""
import os
import random
import sys

HERE = os.path.dirname(os.path.abspath(__file__))

# Per example: folder, seed, population, number of SNPs per chromosome, recombination
# fraction, environments (name, shift of the mean) or None, and per trait the planted
# QTL (chromosome from 1, SNP within the chromosome from 1, effects by report column:
# "A" additive, "D" dominance, "AE1"/"AE2" additive by environment 1/2), and per trait
# the planted additive-by-additive pairs (two SNPs as (chromosome, SNP), effect aa).
EXAMPLES = {
    "snp": dict(
        folder=HERE, seed=20261216, population="HOM", per_chr=400, r=0.01, envs=None,
        qtl={
            "height": [(1, 120, {"A": 1.0}), (3, 250, {"A": -0.8}), (5, 60, {"A": 0.6})],
            "weight": [(2, 300, {"A": 0.9}), (4, 100, {"A": 0.7})],
        },
        pairs={"weight": [((1, 300), (4, 250), -0.6)]}),
    "snp_f2": dict(
        folder=os.path.join(HERE, "..", "snp_f2"), seed=20261219, population="F2", per_chr=200, r=0.01,
        envs=None,
        qtl={
            "height": [(1, 60, {"A": 1.0, "D": 0.8}), (3, 125, {"A": -0.8}), (5, 30, {"A": 0.6, "D": -0.7})],
            "weight": [(2, 150, {"A": 0.9}), (4, 50, {"A": 0.5, "D": 1.0})],
        }),
    "snp_env": dict(
        folder=os.path.join(HERE, "..", "snp_env"), seed=20261218, population="HOM", per_chr=200, r=0.01,
        envs=[("E1", 0.0), ("E2", 0.5)],
        qtl={
            "height": [(1, 60, {"A": 1.0}), (3, 125, {"AE1": 0.8, "AE2": -0.8}), (5, 30, {"A": -0.6})],
            "weight": [(2, 150, {"A": 0.9}), (4, 50, {"AE1": -0.7, "AE2": 0.7})],
        }),
}
LINES = 300
CHROMOSOMES = 5
MISSING = 0.005


def chain(rng, per_chr, r):
    """One gamete per line along a chromosome: chain[snp][line] is +1 (A) or -1 (B)."""
    out = [[rng.choice((1, -1)) for _ in range(LINES)]]
    for _ in range(per_chr - 1):
        out.append([-g if rng.random() < r else g for g in out[-1]])
    return out


def qtl_value(effects, g, env):
    """Planted value of genotype g (+1 A, 0 H, -1 B) in environment env (from 1)."""
    return (effects.get("A", 0.0) + effects.get(f"AE{env}", 0.0)) * g + effects.get("D", 0.0) * (g == 0)


def write(name):
    ex = EXAMPLES[name]
    rng = random.Random(ex["seed"])
    f2 = ex["population"] == "F2"
    per_chr = ex["per_chr"]
    geno = []  # geno[chromosome][snp][line]: +1 (A), 0 (H), -1 (B)
    for _ in range(CHROMOSOMES):
        chrom = chain(rng, per_chr, ex["r"])
        if f2:
            other = chain(rng, per_chr, ex["r"])
            chrom = [[(a + b) // 2 for a, b in zip(x, y)] for x, y in zip(chrom, other)]
        geno.append(chrom)

    os.makedirs(ex["folder"], exist_ok=True)
    names = [f"L{i + 1:03d}" for i in range(LINES)]
    symbol = {1: "A", 0: "H", -1: "B"}
    with open(os.path.join(ex["folder"], "example.gno"), "w") as f:
        f.write("#MK " + " ".join(names) + "\n")
        for c in range(CHROMOSOMES):
            for s in range(per_chr):
                codes = ["." if rng.random() < MISSING else symbol[g] for g in geno[c][s]]
                f.write(f"c{c + 1}_{s + 1:03d} " + " ".join(codes) + "\n")

    qtl = ex["qtl"]
    traits = list(qtl)
    envs = ex["envs"] or [(None, 0.0)]
    rows = []
    for k, (env, shift) in enumerate(envs, start=1):
        for i in range(LINES):
            values = []
            for t in traits:
                v = 10.0 + shift + sum(qtl_value(e, geno[c - 1][s - 1][i], k) for c, s, e in qtl[t])
                v += sum(aa * geno[c1 - 1][s1 - 1][i] * geno[c2 - 1][s2 - 1][i]
                         for (c1, s1), (c2, s2), aa in ex.get("pairs", {}).get(t, []))
                values.append(v + rng.gauss(0.0, 1.0))
            rows.append(([env] if env else []) + [names[i]] + [f"{v:.3f}" for v in values])

    with open(os.path.join(ex["folder"], "example.pno"), "w") as f:
        f.write(f"_Population {ex['population']}\n")
        f.write(f"_Genotypes {LINES}\n")
        f.write(f"_Observations {len(rows)}\n")
        f.write(f"_Chromosomes {CHROMOSOMES} " + " ".join(f"Chr{c + 1}" for c in range(CHROMOSOMES)) + "\n")
        f.write(f"_TotalMarker {CHROMOSOMES * per_chr} " + " ".join([str(per_chr)] * CHROMOSOMES) + "\n")
        f.write(f"_TraitNumber {len(traits)}\n")
        f.write("_MarkerCode P1=A P2=B F1=H\n" if f2 else "_MarkerCode P1=A P2=B\n")
        f.write(f"_Environments {'yes' if ex['envs'] else 'no'}\n")
        f.write("_Replications no\n")
        f.write("*TraitBegin*\n")
        f.write(("env " if ex["envs"] else "") + "line " + " ".join(traits) + ";\n")
        for r in rows:
            f.write(" ".join(r) + ";\n")
        f.write("*TraitEnd*\n")


def main():
    names = sys.argv[1:] or list(EXAMPLES)
    for name in names:
        if name not in EXAMPLES:
            sys.exit(f"unknown example {name!r}; known: {', '.join(EXAMPLES)}")
        write(name)


if __name__ == "__main__":
    main()
