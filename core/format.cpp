#include "core/format.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

namespace tqv {

namespace {

// The conversion letter of the directive that starts after the '%' at p (null at the end
// of the format), past its flags, width, precision and length.
const char* ConversionAt(const char* p) {
    static constexpr std::string_view Modifiers = "-+ #0123456789.lhz";
    while (*p && Modifiers.find(*p) != std::string_view::npos)
        ++p;
    return p;
}

} // namespace

std::string FmtV(const char* format, ...) {
    // Every %x conversion becomes %X; everything else goes to vsnprintf unchanged. Most
    // formats have none, and go as they are; the others are copied once and mended in
    // place (on the stack for any format of ordinary length).
    const size_t length = std::strlen(format);
    char stackCopy[256];
    std::vector<char> heapCopy;
    char* copy = nullptr;
    for (const char* p = format; (p = std::strchr(p, '%')) != nullptr;) {
        if (p[1] == '%') {
            p += 2;
            continue;
        }
        const char* c = ConversionAt(p + 1);
        if (!*c) break;
        if (*c == 'x') {
            if (!copy) {
                if (length < sizeof stackCopy) {
                    copy = stackCopy;
                } else {
                    heapCopy.resize(length + 1);
                    copy = heapCopy.data();
                }
                std::memcpy(copy, format, length + 1);
            }
            copy[c - format] = 'X';
        }
        p = c + 1;
    }
    const char* conv = copy ? copy : format;

    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    char small[256];
    int n = std::vsnprintf(small, sizeof small, conv, args);
    va_end(args);
    std::string out;
    if (n < 0) {
        out.clear();
    } else if (static_cast<size_t>(n) < sizeof small) {
        out.assign(small, static_cast<size_t>(n));
    } else {
        out.resize(static_cast<size_t>(n));
        std::vsnprintf(out.data(), out.size() + 1, conv, again);
    }
    va_end(again);
    return out;
}

} // namespace tqv
