#pragma once
// Value types the option library supports, and per type the decoder (text to value) and
// the encoder (value to text). Variables are reached through their address and type.
//
// `long` options are 32-bit on every platform; they differ from `int` options only in
// the name their messages show. Text options are std::string.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <variant>

namespace cfg {

enum class type { boolean, int32, int16, long32, float32, float64, character, string };

// A copy of a bound variable's value (the defaults are kept this way).
using value = std::variant<bool, std::int32_t, std::int16_t, float, double, char, std::string>;

// The C++ type of a variable of each option type.
template <type T> struct storage;
template <> struct storage<type::boolean> { using t = bool; };
template <> struct storage<type::int32> { using t = std::int32_t; };
template <> struct storage<type::int16> { using t = std::int16_t; };
template <> struct storage<type::long32> { using t = std::int32_t; };
template <> struct storage<type::float32> { using t = float; };
template <> struct storage<type::float64> { using t = double; };
template <> struct storage<type::character> { using t = char; };
template <> struct storage<type::string> { using t = std::string; };
template <type T> using storage_t = typename storage<T>::t;

struct type_info {
    std::string_view name;   // the name messages show: "bool", "int", "long", "string", ...
    std::size_t size;        // bytes of a variable of this type
};

// Decoders return false, leaving the variable untouched, when the text is no value of the type.
using decoder = bool (*)(void* variable, std::string_view text);
// Encoders return false when the value gives no text.
using encoder = bool (*)(const void* variable, std::string& text);

// The registries, filled before main starts from one row per supported type.
extern const std::map<type, type_info> types;
extern std::map<type, decoder> decoders;
extern std::map<type, encoder> encoders;

std::string_view type_name(type t);

// Copies a variable's value out and back in (defaults are restored this way).
value read_value(const void* variable, type t);
void write_value(void* variable, type t, const value& v);

}  // namespace cfg
