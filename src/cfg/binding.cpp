/*
 * Keeps the list of bindings and the indexes that find one by key, switch or variable address.
 * bind stores the variable's present value as its initial value and files the binding under each
 * index. The set of assigned addresses is separate, so reset can clear the marks without touching
 * bindings or values.
 */
#include "cfg/binding.h"

#include <stdexcept>

namespace cfg {

// A deque because the maps point at its elements: appending never moves the existing ones, as a
// growing vector would.
std::deque<binding> bindings;
std::map<std::string, binding*, std::less<>> by_key;
std::map<std::string, binding*, std::less<>> by_switch;
std::map<const void*, binding*> by_var;
std::set<const void*> assigned;

void bind(void* variable, std::string_view name, type t, std::size_t size, bool has_default,
          std::string_view key, std::string_view sw, std::string_view help, std::string_view prompt) {
    // The arguments are tested before anything is stored, so a refused call leaves the registries
    // as they were.
    if (variable == nullptr || key.empty())
        throw std::invalid_argument("cfg::bind needs a variable and a key");
    if (size != types.at(t).size)
        throw std::invalid_argument("cfg::bind: the variable of \"" + std::string(key) +
                                    "\" does not have the size of its type");
    binding& b = bindings.emplace_back();
    b.variable = variable;
    b.name = name;
    b.var_type = t;
    b.size = size;
    b.has_default = has_default;
    b.initial = read_value(variable, t);
    b.key = key;
    b.sw = sw;
    b.help = help;
    b.prompt = prompt;
    by_key.emplace(b.key, &b);
    if (!b.sw.empty()) by_switch.emplace(b.sw, &b);
    by_var.emplace(variable, &b);
}

void reset() { assigned.clear(); }

void unbind_all() {
    // Backwards, so that a variable bound twice ends with its first initial value.
    for (auto b = bindings.rbegin(); b != bindings.rend(); ++b) write_value(b->variable, b->var_type, b->initial);
    assigned.clear();
    by_var.clear();
    by_switch.clear();
    by_key.clear();
    bindings.clear();
}

binding* find(std::string_view key_or_switch) {
    if (auto it = by_key.find(key_or_switch); it != by_key.end()) return it->second;
    if (auto it = by_switch.find(key_or_switch); it != by_switch.end()) return it->second;
    return nullptr;
}

}  // namespace cfg
