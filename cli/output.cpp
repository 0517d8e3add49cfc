#include "cli/output.h"

#include "core/format.h"
#include "link/reporting.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace tqv::cli {

std::optional<ChannelLine> SplitChannelLine(const std::string& line) {
    // "> " + "HH:mm:ss" + " C" + digit + ": "
    if (line.size() < 15 || line.compare(0, 2, "> ") != 0 || line.compare(10, 2, " C") != 0 ||
        line.compare(13, 2, ": ") != 0)
        return std::nullopt;
    const char n = line[12];
    if (n != '1' && n != '2') return std::nullopt;
    return ChannelLine{n - '0', line.substr(15)};
}

std::optional<uint8_t> ResultCodeOf(Edition edition, const std::string& text) {
    for (int code = 0; code < 256; ++code)
        if (ResultText(edition, static_cast<uint8_t>(code)) == text) return static_cast<uint8_t>(code);
    return std::nullopt;
}

std::optional<std::string> FormatArgument(const char* format, const std::string& text) {
    const char* at = std::strstr(format, "%s");
    if (!at) return std::nullopt;
    const std::string before(format, at);
    const std::string after(at + 2);
    if (text.size() < before.size() + after.size() || text.compare(0, before.size(), before) != 0 ||
        text.compare(text.size() - after.size(), after.size(), after) != 0)
        return std::nullopt;
    return text.substr(before.size(), text.size() - before.size() - after.size());
}

std::string JsonString(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (u < 0x20)
                out += Fmt("\\u%0.4x", static_cast<unsigned>(u));
            else
                out += c; // UTF-8 passes as it is
        }
    }
    return out + "\"";
}

void ProgressBar::Draw(const std::vector<Bar>& bars) {
    if (!enabled_ || bars.empty()) return;
    constexpr int Width = 30;
    std::string line;
    for (const Bar& b : bars) {
        const int max = std::max(1, b.maximum);
        const int p = std::clamp(b.progress, 0, max);
        const int filled = static_cast<int>(static_cast<int64_t>(p) * Width / max);
        std::string percent = std::to_string(static_cast<int64_t>(p) * 100 / max) + "%";
        percent.insert(0, 4 - std::min<size_t>(4, percent.size()), ' ');
        line += Fmt("C%d [", b.channel) + std::string(static_cast<size_t>(filled), '#') +
                std::string(static_cast<size_t>(Width - filled), '.') + "] " + percent +
                (b.failed ? " !" : "") + "  ";
    }
    if (shown_ && line == last_) return;
    std::fprintf(stderr, "\r%s\033[K", line.c_str());
    std::fflush(stderr);
    shown_ = true;
    last_ = line;
}

void ProgressBar::Clear() {
    if (!shown_) return;
    std::fprintf(stderr, "\r\033[K");
    std::fflush(stderr);
    shown_ = false;
}

} // namespace tqv::cli
