#pragma once
// QTL Cartographer map file (Rmap.out layout) and cross file (Rcross.out layout).
//
// Map file: a header of "-f" (map function), "-u" (unit), "-c" (chromosomes) and "-i"
// (markers) lines up to the "Marker" line, a distance table of rows "-l r | d d ..."
// (row r: distance of marker r from marker r-1 on every chromosome that reaches that
// row) ending at a "--" line, the "-Number" line of marker counts, a "-b MarkerNames"
// block of lines "chromosome marker name" and an optional "-b ChromosomeNames" block.
//
// Cross file: a header of "-n", "-p", "-cross" and "-traits" lines (each key the line's
// whole first token), the trait names after "-Names of the traits..." (also written
// "-Names of traits...") up to "-otraits", then after "-s" one record per individual
// (number, a word not used, the marker genotypes in map order, the trait values, the
// other traits) up to "-e", and a closing "-q" line.

#include <string>
#include <vector>

#include "io/CrossData.h"
#include "io/MapLayout.h"

// The map: unit "C" or "M" when the file names one (else "cM"); map function 0 Haldane or
// 2 Kosambi (-1 when the file names none); distance rows as long as the largest marker
// count plus 1; chromosome names upper-cased, or Ch1, Ch2, ... without a name block.
using QtlCartMap = MapLayout;

// Reads and checks a map file; throws the reader's message at the first fault.
QtlCartMap read_qtlcart_map(const std::string& path);

// What a cross file holds: ind_index is filled by individual number, ind_of_obs by record.
using QtlCartCross = CrossData;

// Reads a cross file against the map already read (its marker counts and names).
QtlCartCross read_qtlcart_cross(const std::string& path, const QtlCartMap& map);

// The population word of a cross type (upper-cased): RI0 DH, RI1 RI, SF2 and RF2 F2,
// B1 and B2 as they stand, B1d and B2d the backcross written d times, SFt the
// generation string of t - 1 selfings. The result tells a malformed backcross type
// from a type of no known form.
enum class QtlCartCrossWord { ok, bad_backcross, unknown };
QtlCartCrossWord qtlcart_population_word(const std::string& cross_type, std::string& word);
