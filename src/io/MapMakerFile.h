#pragma once
// MapMaker/QTL map file (.maps) and raw data file.
//
// Map file: "*OrderInfo:" followed by one "*name ..." line per marker and a one-token
// "*" line that ends the list; "*Units:" 1 (morgans) or 0.01 (centimorgans);
// "*Chromosomes:" n followed by n blocks: "*name k", the k marker indices into the
// order list, the k - 1 distances between neighbours, and one closing line. Long index
// and distance lists are wrapped over several lines. "*MapFunc:" 0 Haldane, else Kosambi.
//
// Raw data file: the line "data type <cross>", a line "individuals markers traits" with
// optional "symbols s=T ..." definitions (any of the six types A, B, H, C, D, '-'; a type
// not defined keeps its own letter), then "*marker" words each followed by one genotype
// character per individual (over as many words and lines as needed), then "*trait"
// words each followed by one value per individual ("-" missing). The genotype types
// mean what MapMaker/QTL and R/qtl make of them: A and B the parents' homozygotes, H the
// heterozygote, C "not A" (B or H) and D "not B" (A or H).

#include <string>
#include <vector>

#include "io/CrossData.h"
#include "io/MapLayout.h"

// The map: marker count of the order list, unit "M" or "CM", map function 0 Haldane or
// 2 Kosambi, distance rows as long as the largest marker count with entry 0 at 0.
using MapMakerMap = MapLayout;

MapMakerMap read_mapmaker_map(const std::string& path);

// The data type words of a raw file as a population word: "f2 backcross" B1,
// "f2 intercross" F2, "ri self" RI, "ri sib" RI by sib mating; any other line gives its
// first word. Words are compared upper-cased.
struct MapMakerCross {
    std::string word;
    bool sib_mating = false;
};
MapMakerCross mapmaker_population_word(const std::string& first, const std::string& second);

// What a raw data file holds; the individuals are numbered "1" to "n" in file order.
using MapMakerData = CrossData;

// Reads a raw data file against the map already read.
MapMakerData read_mapmaker_data(const std::string& path, const MapMakerMap& map);
