#pragma once
// The one helper of the tests for messages: the text of the error a call throws (every
// message of the program is a kels::Error; the option library's and filter's own types
// are std::exceptions too), "" when it throws nothing. Anything else that is thrown
// leaves the test as an unexpected exception.

#include <gtest/gtest.h>

#include <exception>
#include <functional>
#include <string>

#include "base/Error.h"
#include "support/CaseName.h"

template <class F>
std::string error_text(F&& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

// A reader's message without the place it ends with (" (file \"x\", line 3, ...)").
inline std::string without_place(const std::string& message) {
    return message.substr(0, message.rfind(" (file \""));
}

// One row of a message table: a short name, the failing call and its message.
struct MessageCase {
    const char* what;
    std::function<void()> call;
    const char* message;
};

// Test names from the rows' short names.
inline std::string message_case_name(const ::testing::TestParamInfo<MessageCase>& info) {
    return support::NamePart(info.param.what);
}
