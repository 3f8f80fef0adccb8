#pragma once
// Bindings of program variables to named options, and the library's process-wide
// registries. A variable is bound once with its type, a long key, a short switch, a help
// text and a prompt text; the other operations of the library find it through these.

#include <deque>
#include <map>
#include <set>
#include <string>
#include <string_view>

#include "cfg/codecs.h"

namespace cfg {

struct binding {
    void* variable = nullptr;
    std::string name;          // the variable's name, quoted in messages as "var"
    type var_type = type::string;
    std::size_t size = 0;
    bool has_default = false;
    value initial;             // the value at binding time: the default when has_default is set
    std::string key;           // "_SL_QTL"
    std::string sw;            // "slq"; empty when the option has no switch
    std::string help;
    std::string prompt;
};

// The registries. A key or switch bound twice stays with its first binding.
extern std::deque<binding> bindings;                        // in binding order
extern std::map<std::string, binding*, std::less<>> by_key;
extern std::map<std::string, binding*, std::less<>> by_switch;
extern std::map<const void*, binding*> by_var;
extern std::set<const void*> assigned;                      // assigned since the last reset

// Binds a variable. Its current value becomes the option's default when has_default is
// set, so variables must hold their defaults when they are bound. The size must be that
// of the type (a mismatch is a programming error and throws std::invalid_argument).
void bind(void* variable, std::string_view name, type t, std::size_t size, bool has_default,
          std::string_view key, std::string_view sw = {}, std::string_view help = {},
          std::string_view prompt = {});

// Every bound option counts as not assigned again; the bindings stay.
void reset();

// Forgets every binding and gives each bound variable back the value it had when it was
// bound. The program never unbinds; tests start from a clean library this way.
void unbind_all();

// The binding of a key, or else of a switch; null when neither is known.
binding* find(std::string_view key_or_switch);

}  // namespace cfg
