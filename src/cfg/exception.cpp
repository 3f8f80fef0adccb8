/*
 * Builds the text of the option library's errors and copies an existing error with its place in a
 * configuration file added to both message and fields.
 */
#include "cfg/exception.h"

#include <string>

#include "io/InputPlace.h"

namespace cfg {

namespace {

// A "%s" met after the items run out stays as written, and surplus items are ignored: "%s: %s"
// with the one item "key" gives "key: %s".
std::string formatted(std::string_view format, std::initializer_list<std::string_view> items) {
    std::string message;
    auto item = items.begin();
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == 's' && item != items.end()) {
            message += *item++;
            ++i;
        } else {
            message += format[i];
        }
    }
    return message;
}

}  // namespace

exception::exception(int code, std::string_view format, std::initializer_list<std::string_view> items)
    : kels::Error(formatted(format, items)), _code(code) {}

exception exception::at(const std::string& file, std::size_t line) const {
    return exception(_code, what() + InputPlace{file, line}.suffix(), file, line);
}

}  // namespace cfg
