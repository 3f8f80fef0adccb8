#pragma once
// Errors of the numerical layers end with the qualified name of the operation that threw
// them ("The residual variance must be positive! mixed_model::set_Vinv"); a user needs to
// read first what went wrong with the data. The engines run their steps through
// explained_step, which throws such a text again as what failed and why, with the
// internal text after it:
//   The genetic effects of trait "y" could not be estimated: the trait's values do not
//   vary enough, or are too few, for its mixed model. (The residual variance must be
//   positive! mixed_model::set_Vinv)
// Texts meant for the user (without an operation name) and other errors pass unchanged.

#include <string>

#include "base/Error.h"

// The explained text for an internal message, after "what_failed".
kels::Error explained_error(const std::string& what_failed, const std::string& internal);

// Whether a message is one of the numerical layers' (it names an operation "Class::op").
bool is_internal_error(const std::string& message);

template <class F>
void explained_step(const std::string& what_failed, F&& step) {
    try {
        step();
    } catch (const kels::Error& e) {
        if (!is_internal_error(e.what())) throw;
        throw explained_error(what_failed, e.what());
    }
}
