#pragma once
// The report's "_Configuration_setting_in_computation" section, written after the
// last trait by every engine: what the run mapped, its permutation and sampling
// counts, its significance levels and its scan windows.

#include <ostream>

#include "cfg/RunSettings.h"

namespace report {

// The section of the run's settings, with whether the data set's replications are
// blocks, at the given precision: the heading, then fixed notation and left adjustment,
// which stay on the stream; labels padded to 50, values to 10, counts as integers and
// levels and windows as doubles, "yes"/"no" for switches. The triplet engines name
// their triplet detection (the data file's "T") and its 3D scan ("T 3D").
void ConfigurationSection(std::ostream& os, const RunSettings& s, bool rep_blocks, int precision,
                          bool triplets = false, bool scan_3d = false);

}  // namespace report
