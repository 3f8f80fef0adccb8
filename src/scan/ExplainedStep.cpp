/*
 * Rewrites messages of the numerical layers as explanations a user can act on, by searching them
 * for known pieces of text. is_internal_error decides whether a message needs this, and
 * explained_error builds the new one; both read the same table. explained_step calls them in that
 * order from its catch block.
 */
#include "scan/ExplainedStep.h"

namespace {

// What the internal messages mean for the data, by a piece of their text.
struct Meaning {
    const char* piece;
    const char* meaning;
};

// The first match wins, so order matters: a message holding both "inverse" and
// "mixed_model::set_Vinv" gets the variance explanation. Each entry also marks messages containing
// its piece as internal, so a piece must not occur in texts meant for the user.
const Meaning kMeanings[] = {
    {"mixed_model::set_Vinv",
     "the trait's values do not vary enough, or are too few, for its mixed model (its residual variance is not "
     "positive)"},
    {"MatFunc::coeff_X", "no observation of the trait is left (every value is missing)"},
    {"mixed_model::import", "no observation of the trait is left (every value is missing)"},
    {"No observation found", "no observation of the trait is left (every value is missing)"},
    {"Hend3_ST::init", "no observation of the trait is left (every value is missing)"},
    {"Too few jackknife sampling times", "the trait has too few observation lines for the jackknife test of effects"},
    {"inverse", "the design of the model is singular: some of its columns (QTL genotypes, environments, "
                "cofactors) are confounded"},
    {"No variance found", "no variance component could be estimated"},
};

}  // namespace

bool is_internal_error(const std::string& message) {
    // "::" alone is enough; the table adds messages without an operation name, such as "No
    // observation found".
    if (message.find("::") != std::string::npos) return true;
    for (const Meaning& m : kMeanings)
        if (message.find(m.piece) != std::string::npos) return true;
    return false;
}

// The internal text stays in the result, so is_internal_error is true for it again and an
// enclosing explained_step would wrap it a second time.
kels::Error explained_error(const std::string& what_failed, const std::string& internal) {
    std::string meaning = "a computation failed";
    for (const Meaning& m : kMeanings)
        if (internal.find(m.piece) != std::string::npos) {
            meaning = m.meaning;
            break;
        }
    return kels::Error(what_failed + ": " + meaning + ". (" + internal + ")");
}
