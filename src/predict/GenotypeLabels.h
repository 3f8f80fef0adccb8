#pragma once
// Genotype codes of the prediction tables and the report cells that every engine
// writes them with: the SNP engines and the marker-interval engines print the same
// "_genotype_value" and "_superior_genotype" layout.

#include <ostream>
#include <string>

// One code per locus of a predicted genotype. The searches of the CPU-only build
// also mark ties: the locus gives the same value with either genotype named.
enum GenotypeCode : int {
    kQQ = 0,         // homozygous, first parent
    kqq = 1,         // homozygous, second parent
    kQq = 2,         // heterozygous
    kTieQQqq = 3,    // QQ and qq give the same value
    kTieQqqq = 4,    // Qq and qq give the same value
    kTieQQQq = 5,    // QQ and Qq give the same value
    kTieAll = 6,     // all three give the same value (as does any unknown code)
};

// The genotype a code stands for in a value: itself for QQ, qq and Qq, the first
// genotype its label names for a tie ("QQ/qq" and "QQ/Qq" count as QQ, "Qq/qq" as Qq)
// and QQ for "ALL" and any unknown code.
int FirstAlternative(int code);

// The code's label ("QQ", "qq", "Qq", "QQ/qq", "Qq/qq", "QQ/Qq", "ALL") in a cell of
// width 10; the stream's adjustment pads it.
void OutGenotypeLabel(int code, std::ostream& os);

// The label directly followed by the number ("G+GE2", "SL(+)1") as one cell of the
// given width.
void OutLabelNum(std::string label, int num, std::ostream& os, int width);
