#pragma once
// The progress lines an analysis prints on the console while it runs.

#include <iostream>
#include <string_view>

namespace report {

// One progress line and an empty line, flushed, so the line shows before a long step.
inline void Progress(std::string_view line) { std::cout << line << "\n\n" << std::flush; }

}  // namespace report
