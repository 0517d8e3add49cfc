#include "core/format.h"

#include <cstdarg>
#include <cstdio>
#include <string_view>
#include <vector>

namespace tqv {

std::string FmtV(const char* format, ...) {
    // Rewrite every %x conversion to %X; everything else goes to vsnprintf unchanged.
    std::string conv;
    for (const char* p = format; *p; ++p) {
        conv.push_back(*p);
        if (*p != '%') continue;
        ++p;
        if (*p == '%') {
            conv.push_back('%');
            continue;
        }
        while (*p && std::string_view("-+ #0123456789.lhz").find(*p) != std::string_view::npos)
            conv.push_back(*p++);
        if (!*p) break;
        conv.push_back(*p == 'x' ? 'X' : *p);
    }

    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    char small[256];
    int n = std::vsnprintf(small, sizeof small, conv.c_str(), args);
    va_end(args);
    std::string out;
    if (n < 0) {
        out.clear();
    } else if (static_cast<size_t>(n) < sizeof small) {
        out.assign(small, static_cast<size_t>(n));
    } else {
        std::vector<char> big(static_cast<size_t>(n) + 1);
        std::vsnprintf(big.data(), big.size(), conv.c_str(), copy);
        out.assign(big.data(), static_cast<size_t>(n));
    }
    va_end(copy);
    return out;
}

} // namespace tqv
