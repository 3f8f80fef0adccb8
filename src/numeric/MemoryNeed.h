#pragma once
// The memory a step of the run needs, checked against what the machine has before the
// step allocates it, so that a run too large for the machine ends with a message saying
// how much it needs instead of failing somewhere inside an allocation.

#include <string>

namespace MemoryNeed {

// Bytes the machine can give the process now: its available memory and free swap (from
// /proc/meminfo), or its physical memory where that is not known.
double available_bytes();

// A byte count for people: "512 bytes", "1.5 kB", "176.0 TB" (powers of 1024).
std::string bytes_text(double bytes);

// Throws "<what> needs <bytes> of memory, more than this machine has available
// (<available>); <advice>" when the need exceeds what is available.
void require(double bytes, const std::string& what, const std::string& advice);
void require(double bytes, const std::string& what, const std::string& advice, double available);

}  // namespace MemoryNeed
