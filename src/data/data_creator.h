#pragma once
// The data factory: looks into the data file (or the phenotype file of a genotype/
// phenotype pair) for the organism, the number of founder lines, the population word
// and the trait groups; chooses the population class from the population table; makes
// it, has it loaded and wraps it for trait groups. The caller owns the object.

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "data/data.h"

// One row of the population table: the population words it takes under one algorithm,
// the founder lines and organism it needs, and what it makes.
struct PopulationRow {
    int alg;                          // "alg_type": 0 marker intervals, 1 SNPs
    std::vector<std::string> words;   // upper-case; empty: every word no row lists
    int founders;                     // 2, 4 or 8; 0 any
    int organism;                     // 0 silkworm, 2 other, 3 animal; -1 any
    std::string cls;                  // the population class
    int pop_code;                     // -1: the class sets its own
    std::vector<int> gen;             // generation codes; empty: parsed from the word
};

// Where the population word was read and how it is written there, for the messages
// about it (empty when not known).
struct PopulationSource {
    std::string file;
    std::size_t line = 0;
    std::string written;
};

// What the table chooses for one data set.
struct PopulationChoice {
    std::string cls;
    int pop_code = -1;
    std::vector<int> gen;
};

class data_creator {
public:
    // srcForm: 0 own format, 1 QTL Cartographer, 2 MapMaker/QTL. The data path is the single
    // data file or, with a genotype file, the phenotype file. The readers follow the run's
    // algorithm and options. Gives no object when "alg_type" names no algorithm.
    static std::unique_ptr<data> create(const RunSettings& settings, int src_form, const std::string& map_path,
                                        const std::string& gno_path, const std::string& data_path);

    // Organism: 0 silkworm, 3 animal, 2 any other word or none.
    static int read_organism(const std::string& path);
    // Founder lines: 0 two, 1 four, 2 eight.
    static int read_multiway_cross(const std::string& path);
    // 0 single traits, 1 trait groups after "_TraitNumber".
    static int read_trait_type(const std::string& path);
    // The population word of the file by source format (letter case as written for the
    // own format; the QTL Cartographer and MapMaker words translated).
    static std::string read_population_type(int src_form, const std::string& path);
    static std::string read_population_native(const std::string& path);
    static std::string read_population_qtlcart(const std::string& path);
    static std::string read_population_mapmaker(const std::string& path);

    // What the data file asks for under an algorithm: sniffs organism, founder lines and
    // population word and applies the organism and founder-line limits and the table.
    static PopulationChoice select(int src_form, int alg, const std::string& data_path);

    // The table and its use: the row for an upper-case word under an algorithm, with
    // founder lines (2, 4, 8) and organism; throws when the table refuses the data set. A
    // word that is no population type is named with its source and the algorithm:
    //   Invalid population type in data file! (file "x.dat", line 1; asked: population
    //   "b3f", -at 0 (Kelm))
    static const std::vector<PopulationRow>& population_table();
    static PopulationChoice choose(int alg, const std::string& word, int founders, int organism,
                                   const PopulationSource& source = {});
    // A generation string: B1 to B4 add 1 to 4, F adds 0, D adds -1.
    static std::vector<int> parse_generations(const std::string& word);
    // Makes the chosen class (not loaded); throws for a class not yet made here.
    static std::unique_ptr<data> construct(const PopulationChoice& choice, int src_form);
    // The classes construct can make.
    static std::vector<std::string> known_classes();
};
