/*
 * Converts option values between text and variables reached through an untyped address, with one
 * decoder and one encoder per type. The functions sit in tables keyed by type, from which callers
 * pick by the type of the binding. The given type must match the object behind the address, since
 * the casts are not checked. What an encoder writes for a number or a bool, its decoder reads back
 * to the same value. read_value and write_value copy values without going through text.
 */
#include "cfg/codecs.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <type_traits>

namespace cfg {
namespace {

// Blanks after a value are accepted (a configuration line without comment keeps its
// trailing blanks); any other text after a number makes it no number.
bool only_blanks(const char* p) {
    while (*p == ' ' || *p == '\t') ++p;
    return *p == '\0';
}

// A leading 'o' or '0' and a digit select octal, a leading 'x' or "0x" hexadecimal,
// anything else is a decimal number with an optional sign.
template <class Int>
bool decode_integer(void* variable, std::string_view text) {
    // A string_view need not end in a zero byte, which strtoll and only_blanks rely on, so the
    // text is copied first.
    const std::string s(text);
    const char* p = s.c_str();
    int base = 10;
    if (p[0] == 'o' || p[0] == 'O') {
        base = 8, p += 1;
    } else if (p[0] == '0' && p[1] >= '0' && p[1] <= '9') {
        // A following 8 or 9 selects octal as well: "010" is 8, while "08" is refused because
        // strtoll finds no octal digit in "8". A lone "0" stays decimal.
        base = 8, p += 1;
    } else if (p[0] == 'x' || p[0] == 'X') {
        base = 16, p += 1;
    } else if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        base = 16, p += 2;
    }
    if (*p == ' ' || *p == '\t') return false;  // "0x 5" is no number
    // strtoll sets errno on overflow but does not clear it on success, so an old ERANGE would make
    // a good number fail.
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(p, &end, base);
    if (end == p || errno == ERANGE || !only_blanks(end)) return false;
    // The number is read as long long and then held against the option's own width: 40000 fits an
    // int32 but is refused for an int16, whose maximum is 32767.
    if (v < std::numeric_limits<Int>::min() || v > std::numeric_limits<Int>::max()) return false;
    *static_cast<Int*>(variable) = static_cast<Int>(v);
    return true;
}

template <class Real>
bool decode_real(void* variable, std::string_view text) {
    const std::string s(text);
    char* end = nullptr;
    const Real v = std::is_same_v<Real, float> ? std::strtof(s.c_str(), &end) : std::strtod(s.c_str(), &end);
    // The range is not tested here: "1e999" is stored as infinity and "nan" as a NaN.
    if (end == s.c_str() || !only_blanks(end)) return false;
    *static_cast<Real*>(variable) = v;
    return true;
}

bool decode_bool(void* variable, std::string_view text) {
    std::string t(text);
    while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.pop_back();
    for (char& c : t)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    bool v;
    if (t == "t" || t == "true" || t == "y" || t == "yes" || t == "1")
        v = true;
    else if (t == "f" || t == "false" || t == "n" || t == "no" || t == "0")
        v = false;
    else
        return false;
    *static_cast<bool*>(variable) = v;
    return true;
}

bool decode_char(void* variable, std::string_view text) {
    // Only the first byte is taken, so "abc" gives 'a'.
    if (text.empty()) return false;
    *static_cast<char*>(variable) = text.front();
    return true;
}

bool decode_string(void* variable, std::string_view text) {
    static_cast<std::string*>(variable)->assign(text);
    return true;
}

template <class Int>
bool encode_integer(const void* variable, std::string& text) {
    text = std::to_string(*static_cast<const Int*>(variable));
    return true;
}

// Six fixed decimals ("0.050000") when they read back to the same value; otherwise the
// shortest text that does (4e-07), so that a written configuration reads back unchanged.
template <class Real>
bool encode_real(const void* variable, std::string& text) {
    const Real v = *static_cast<const Real*>(variable);
    // The largest double has 309 digits before the point, so its text with sign, point and six
    // decimals still fits.
    char buf[512];
    const int n = std::snprintf(buf, sizeof buf, "%f", static_cast<double>(v));
    if (n > 0 && n < static_cast<int>(sizeof buf)) {
        Real back;
        // 0.05 prints as "0.050000", reads back equal and is kept; 4e-07 prints as "0.000000",
        // reads back as 0 and goes on to to_chars. NaN needs its own test because it never equals
        // itself.
        if (decode_real<Real>(&back, buf) && (back == v || (std::isnan(back) && std::isnan(v)))) {
            text = buf;
            return true;
        }
    }
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    if (r.ec != std::errc{} || r.ptr == buf) return false;
    text.assign(buf, r.ptr);
    return true;
}

bool encode_bool(const void* variable, std::string& text) {
    text = *static_cast<const bool*>(variable) ? "1" : "0";
    return true;
}

bool encode_char(const void* variable, std::string& text) {
    const char c = *static_cast<const char*>(variable);
    // A zero byte would end the line when the configuration is read again, so it has no text form.
    if (c == '\0') return false;
    text.assign(1, c);
    return true;
}

bool encode_string(const void* variable, std::string& text) {
    text = *static_cast<const std::string*>(variable);
    return true;
}

// Calls f with a null pointer of the C++ type that holds a variable of type t.
template <class F>
decltype(auto) with_storage(type t, F&& f) {
    switch (t) {
        case type::boolean: return f(static_cast<bool*>(nullptr));
        case type::int32:
        case type::long32: return f(static_cast<std::int32_t*>(nullptr));
        case type::int16: return f(static_cast<std::int16_t*>(nullptr));
        case type::float32: return f(static_cast<float*>(nullptr));
        case type::float64: return f(static_cast<double*>(nullptr));
        case type::character: return f(static_cast<char*>(nullptr));
        case type::string: break;
    }
    return f(static_cast<std::string*>(nullptr));
}

}  // namespace

const std::map<type, type_info> types = {
    {type::boolean, {"bool", sizeof(bool)}},
    {type::int32, {"int", sizeof(std::int32_t)}},
    {type::int16, {"short", sizeof(std::int16_t)}},
    {type::long32, {"long", sizeof(std::int32_t)}},
    {type::float32, {"float", sizeof(float)}},
    {type::float64, {"double", sizeof(double)}},
    {type::character, {"char", sizeof(char)}},
    {type::string, {"string", sizeof(std::string)}},
};

std::map<type, decoder> decoders = {
    {type::boolean, decode_bool},
    {type::int32, decode_integer<std::int32_t>},
    {type::int16, decode_integer<std::int16_t>},
    {type::long32, decode_integer<std::int32_t>},
    {type::float32, decode_real<float>},
    {type::float64, decode_real<double>},
    {type::character, decode_char},
    {type::string, decode_string},
};

std::map<type, encoder> encoders = {
    {type::boolean, encode_bool},
    {type::int32, encode_integer<std::int32_t>},
    {type::int16, encode_integer<std::int16_t>},
    {type::long32, encode_integer<std::int32_t>},
    {type::float32, encode_real<float>},
    {type::float64, encode_real<double>},
    {type::character, encode_char},
    {type::string, encode_string},
};

std::string_view type_name(type t) { return types.at(t).name; }

value read_value(const void* variable, type t) {
    // The explicit return type is needed: with_storage returns what f returns, and its branches
    // would otherwise deduce different types.
    return with_storage(t, [variable](auto* tag) -> value {
        using T = std::remove_pointer_t<decltype(tag)>;
        return *static_cast<const T*>(variable);
    });
}

void write_value(void* variable, type t, const value& v) {
    // std::get throws std::bad_variant_access when v holds another type, so v must have been read
    // with the same storage type.
    with_storage(t, [variable, &v](auto* tag) {
        using T = std::remove_pointer_t<decltype(tag)>;
        *static_cast<T*>(variable) = std::get<T>(v);
    });
}

}  // namespace cfg
