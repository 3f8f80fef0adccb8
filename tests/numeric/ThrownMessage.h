#pragma once
// Helpers for the tables of thrown messages: the numeric helpers throw their message
// text as a `const char*`.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "support/CaseName.h"

// The message text a call throws, or "" when it returns normally.
template <class F>
std::string thrown_message(F&& call) {
    try {
        call();
    } catch (const char* message) {
        return message;
    }
    return "";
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
