#include "cfg/exception.h"

namespace cfg {

exception::exception(int code, std::string_view format, std::initializer_list<std::string_view> items)
    : _code(code) {
    auto item = items.begin();
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == 's' && item != items.end()) {
            _message += *item++;
            ++i;
        } else {
            _message += format[i];
        }
    }
}

}  // namespace cfg
