#pragma once
#include <cstdint>
#include <string>
#include <type_traits>

namespace tqv {

// printf-style formatting with the program's conventions: %x and %X both print
// upper-case hexadecimal digits ("0x1C", never "0x1c"), a precision such as %0.2x or
// %0.8x gives at least that many zero-filled digits, and %s takes a C string.
// Arguments are checked here rather than by the compiler's printf check, which rejects
// the program's own "%0.2x" form: integers of at most 32 bits, or C strings.
std::string FmtV(const char* format, ...);

template <class... Args> std::string Fmt(const char* format, Args... args) {
    static_assert(((std::is_same_v<Args, const char*> || std::is_same_v<Args, char*> ||
                    (std::is_integral_v<Args> && sizeof(Args) <= 4)) &&
                   ...),
                  "Fmt takes integers of at most 32 bits and C strings");
    return FmtV(format, args...);
}

} // namespace tqv
