// The disagreements of golden reports with their references that known faults explain,
// one entry per golden file and number. Each entry goes when its fault is mended and
// the golden files are written again: an entry whose number agrees fails its test.
// None at present.
#include "support/GoldenCheck.h"

namespace support {

const std::vector<KnownFault>& KnownGoldenFaults() {
    static const std::vector<KnownFault> faults;
    return faults;
}

}  // namespace support
