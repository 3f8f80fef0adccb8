/*
 * Gives the backcross matrix the selfing fraction in place of r, so 0.1 enters as about 0.167.
 */
#include "data/data_RIBC.h"

#include "data/TwoLocus.h"

void data_RIBC::Trans_mat(dmat& out, double r, char sym) const { backcross_mat(out, TwoLocus::ri_selfing(r), sym); }
