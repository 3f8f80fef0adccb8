#include "interval/CreateIntervalModel.h"

// No marker-interval engine has been built yet.
std::unique_ptr<MCIM> CreateIntervalModel(const data&) {
    throw "The marker-interval mapping analysis (Kelm) is not available yet!";
}
