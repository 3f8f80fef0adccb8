#pragma once
// The message text of whatever a call throws (the program's entry prints const char*,
// std::string and std::exception alike); "" when it throws nothing.

#include <exception>
#include <string>

template <class F>
std::string error_text(F&& f) {
    try {
        f();
    } catch (const char* s) {
        return s;
    } catch (const std::string& s) {
        return s;
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

// A reader's message without the place it ends with (" (file \"x\", line 3, ...)").
inline std::string without_place(const std::string& message) {
    return message.substr(0, message.rfind(" (file \""));
}
