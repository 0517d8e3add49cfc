#pragma once
#include <cstdint>
#include <string_view>

namespace tqv {

// The one rule for every integer the operator types: leading blanks, an optional sign,
// then decimal digits, or hexadecimal digits after "0x", "0X", "$", "x" or "X".
// Decimal values must fit a signed 32-bit integer; hexadecimal ones may use all 32 bits
// (0xFFFFFFFF reads as -1). Anything else throws ConversionError with the text
// "'<text>' is not a valid integer value".
int32_t StrToInt(std::string_view text);

// The same, seen as the unsigned 32-bit value that the records store.
inline uint32_t StrToUInt32(std::string_view text) {
    return static_cast<uint32_t>(StrToInt(text));
}

} // namespace tqv
