/*
 * Turns typed text into a 32-bit integer in one pass: blanks, sign, base prefix, then digits.
 * Whatever does not fit that order, trailing blanks included, ends in Invalid, which throws.
 */
#include "core/int_conv.h"

#include "core/errors.h"
#include "core/format.h"

#include <string>

namespace tqv {

namespace {

[[noreturn]] void Invalid(std::string_view text) {
    throw ConversionError(Fmt("'%s' is not a valid integer value", std::string(text).c_str()));
}

int DigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

} // namespace

int32_t StrToInt(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    bool hex = false;
    if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        hex = true;
        i += 2;
    } else if (i < text.size() && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) {
        hex = true;
        ++i;
    }
    // Catches empty text, and a sign or prefix with no digits after it, such as "-" or "0x".
    if (i == text.size()) Invalid(text);

    const uint64_t base = hex ? 16 : 10;
    const uint64_t limit = hex ? 0xFFFFFFFFull : (negative ? 0x80000000ull : 0x7FFFFFFFull);
    uint64_t value = 0;
    for (; i < text.size(); ++i) {
        int d = DigitValue(text[i]);
        if (d < 0 || static_cast<uint64_t>(d) >= base) Invalid(text);
        value = value * base + static_cast<uint64_t>(d);
        // Checking after every digit keeps value within 32 bits, so the next multiplication cannot
        // overflow 64.
        if (value > limit) Invalid(text);
    }
    uint32_t bits = static_cast<uint32_t>(value);
    // Negating unsigned avoids signed overflow: "-2147483648" gives 0x80000000, which negates to
    // itself. Hexadecimal wraps, so "-0xFFFFFFFF" reads as 1.
    if (negative) bits = 0u - bits;
    return static_cast<int32_t>(bits);
}

} // namespace tqv
