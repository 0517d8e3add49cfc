/*
 * Turns text and progress into what the command line prints, and takes log lines apart again.
 * SplitChannelLine, ResultCodeOf and FormatArgument read meaning back out of finished text and
 * give nullopt when it does not fit. TerminalText and JsonString take strings of arbitrary bytes
 * and share one UTF-8 check, so they agree on what is malformed. ProgressBar remembers the line it
 * last drew; Clear has to come before other output that shares its terminal line.
 */
#include "cli/output.h"

#include "core/format.h"
#include "link/reporting.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace tqv::cli {

// The positions are fixed: "> 12:34:56 C2: Done" has its digit at 12 and its text from 15, giving
// channel 2 and "Done". The time's own characters are not checked, and a line of exactly 15
// characters gives an empty text.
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
    // Tries each code in turn, so when two codes share a text the lowest wins. The counter is an
    // int because a uint8_t would wrap at 255 and the loop would not end.
    for (int code = 0; code < 256; ++code)
        if (ResultText(edition, static_cast<uint8_t>(code)) == text) return static_cast<uint8_t>(code);
    return std::nullopt;
}

std::optional<std::string> FormatArgument(const char* format, const std::string& text) {
    const char* at = std::strstr(format, "%s");
    if (!at) return std::nullopt;
    const std::string before(format, at);
    const std::string after(at + 2);
    // The length test comes first: it keeps the two fixed parts from overlapping and the
    // subtraction from wrapping. With "Find Device: %s!" and "Find Device: ABC!", 13 characters
    // before and 1 after leave 17 - 13 - 1 = 3, "ABC".
    if (text.size() < before.size() + after.size() || text.compare(0, before.size(), before) != 0 ||
        text.compare(text.size() - after.size(), after.size(), after) != 0)
        return std::nullopt;
    return text.substr(before.size(), text.size() - before.size() - after.size());
}

namespace {

// The length of the well-formed UTF-8 sequence at text[at] (1 to 4), or 0 when the bytes
// there are not one: a stray continuation byte, a sequence cut short, an overlong form, a
// surrogate or a code point past U+10FFFF.
size_t Utf8SequenceAt(const std::string& text, size_t at) {
    // Reading past the end gives 0, which is no continuation byte, so a sequence cut short fails
    // without touching memory outside the string.
    const auto byte = [&](size_t i) {
        return at + i < text.size() ? static_cast<unsigned char>(text[at + i]) : 0u;
    };
    const unsigned b0 = byte(0);
    if (b0 < 0x80) return 1;
    const auto cont = [&](size_t i, unsigned lo = 0x80, unsigned hi = 0xBF) {
        const unsigned b = byte(i);
        return at + i < text.size() && b >= lo && b <= hi;
    };
    if (b0 >= 0xC2 && b0 <= 0xDF) return cont(1) ? 2 : 0;
    if (b0 >= 0xE0 && b0 <= 0xEF) {
        // The second byte carries the narrower limits: E0 80 would begin an overlong form, and ED
        // A0 would begin the surrogates at U+D800.
        const unsigned lo = b0 == 0xE0 ? 0xA0 : 0x80, hi = b0 == 0xED ? 0x9F : 0xBF;
        return cont(1, lo, hi) && cont(2) ? 3 : 0;
    }
    if (b0 >= 0xF0 && b0 <= 0xF4) {
        const unsigned lo = b0 == 0xF0 ? 0x90 : 0x80, hi = b0 == 0xF4 ? 0x8F : 0xBF;
        return cont(1, lo, hi) && cont(2) && cont(3) ? 4 : 0;
    }
    return 0;
}

} // namespace

std::string TerminalText(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        const auto u = static_cast<unsigned char>(text[at]);
        if (u < 0x80) {
            out += (u < 0x20 && u != '\t') || u == 0x7F ? '?' : static_cast<char>(u);
            ++at;
            continue;
        }
        const size_t n = Utf8SequenceAt(text, at);
        // One byte is skipped, not the length the lead byte promised, so good text after a broken
        // sequence survives: E2 82 41 gives two U+FFFD and then "A".
        if (n == 0) {
            out += "\xEF\xBF\xBD";
            ++at;
            continue;
        }
        // U+0080..U+009F, the C1 controls, are C2 80..C2 9F.
        if (n == 2 && u == 0xC2 && static_cast<unsigned char>(text[at + 1]) < 0xA0)
            out += '?';
        else
            out.append(text, at, n);
        at += n;
    }
    return out;
}

// A JSON document must be UTF-8, and a programmer may send any bytes in its
// identification: a byte that is not part of a well-formed sequence becomes U+FFFD, so
// every line stays readable by a strict parser.
std::string JsonString(const std::string& text) {
    std::string out = "\"";
    for (size_t at = 0; at < text.size();) {
        const char c = text[at];
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x80) {
            const size_t n = Utf8SequenceAt(text, at);
            if (n == 0) {
                out += "\xEF\xBF\xBD";
                ++at;
            } else {
                out.append(text, at, n);
                at += n;
            }
            continue;
        }
        ++at;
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
                out += c;
        }
    }
    return out + "\"";
}

void ProgressBar::Draw(const std::vector<Bar>& bars) {
    if (!enabled_ || bars.empty()) return;
    constexpr int Width = 30;
    std::string line;
    for (const Bar& b : bars) {
        // A maximum of 0 or less counts as 1, so the divisions below cannot divide by zero, and
        // the clamp keeps both fill counts from going negative.
        const int max = std::max(1, b.maximum);
        const int p = std::clamp(b.progress, 0, max);
        // Widened to 64 bits so that a large progress cannot overflow when multiplied. 50 of 200
        // fills 1500 / 200 = 7 cells, rounded down, and shows 25%.
        const int filled = static_cast<int>(static_cast<int64_t>(p) * Width / max);
        std::string percent = std::to_string(static_cast<int64_t>(p) * 100 / max) + "%";
        percent.insert(0, 4 - std::min<size_t>(4, percent.size()), ' ');
        line += Fmt("C%d [", b.channel) + std::string(static_cast<size_t>(filled), '#') +
                std::string(static_cast<size_t>(Width - filled), '.') + "] " + percent +
                (b.failed ? " !" : "") + "  ";
    }
    // An unchanged bar is not written again, unless Clear has wiped it: then shown_ is false and
    // the same line must be redrawn.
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
