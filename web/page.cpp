/*
 * Renders the state of a production line as a whole HTML page and as the JSON that the page's
 * script polls for. TilesHtml, YieldHtml and FailuresHtml build the fragments for both, so a poll
 * puts in place the same markup a reload would bring. A revision ties the two together: the page
 * carries it, the script sends it back with each poll and takes the new one from the answer.
 * Database text passes through EscapeHtml into the markup, and the finished markup through
 * JsonString into the JSON. The content policy hashes the same script and style strings that the
 * page embeds. The remaining functions choose the language and handle the cookie's token.
 */
#include "web/page.h"

#include "core/format.h"
#include "core/records.h"
#include "core/sha256.h"
#include "core/texts.h"

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstdio>
#include <ctime>

namespace tqv::web {

namespace {

// printf for the page's own numbers (doubles and 64-bit counts, which Fmt does not take).
__attribute__((format(printf, 1, 2))) std::string Printf(const char* format, ...) {
    char small[512];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(small, sizeof small, format, args);
    va_end(args);
    // A negative result is a formatting error and gives an empty string.
    if (n < 0) return "";
    // Strictly less, because at n = 512 the closing zero has already taken the place of the last
    // character.
    if (static_cast<size_t>(n) < sizeof small) return std::string(small, static_cast<size_t>(n));
    // The first pass returned the full length, so n + 1 bytes hold the text and its closing zero.
    // The argument list has to be started again, since the first pass used it up; the resize then
    // drops the zero.
    std::string out(static_cast<size_t>(n) + 1, '\0');
    va_start(args, format);
    std::vsnprintf(out.data(), out.size(), format, args);
    va_end(args);
    out.resize(static_cast<size_t>(n));
    return out;
}

constexpr std::string_view Replacement = "\xEF\xBF\xBD"; // U+FFFD

// Walks UTF-8 text and hands each code point to `put` with its bytes, or -1 with the
// bytes of a broken sequence (which the callers turn into U+FFFD).
template <typename Put> void EachCodePoint(std::string_view text, Put put) {
    size_t i = 0;
    while (i < text.size()) {
        const auto b = static_cast<unsigned char>(text[i]);
        // The top bits of the first byte give the length: 0xE4 shifted right by 4 is 0xE, so three
        // bytes. A continuation byte such as 0x80, or 0xFF, fits no pattern and gives 0.
        size_t len = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
        // Keeps the payload bits of the first byte; the loop adds six bits for each further byte.
        // E4 B8 AD goes from 4 to 0x138 to 0x4E2D.
        long cp = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
        // A sequence cut off by the end of the text is broken, and this test also keeps the loop
        // below from reading past the end.
        bool ok = len != 0 && i + len <= text.size();
        for (size_t k = 1; ok && k < len; ++k) {
            const auto c = static_cast<unsigned char>(text[i + k]);
            ok = (c & 0xC0) == 0x80;
            cp = (cp << 6) | (c & 0x3F);
        }
        // Overlong forms, surrogates and code points past U+10FFFF are broken too.
        if (ok && ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) ||
                   (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF))
            ok = false;
        if (!ok) {
            // Only one byte is given up, so a good character right after a stray first byte
            // survives: E4 41 gives one broken byte and then the letter A. The cut sequence E4 B8
            // is reported as two broken bytes.
            put(-1, text.substr(i, 1));
            ++i;
            continue;
        }
        put(cp, text.substr(i, len));
        i += len;
    }
}

// Which bytes pass a form of escaping unchanged.
using PlainBytes = std::array<unsigned char, 256>; // 1: plain
// Printable ASCII from 0x20 to 0x7E, less `except`, plus `also`, which is applied last and so
// wins. EachRun counts on no byte from 0x80 up being plain, so both arguments must hold ASCII
// alone.
constexpr PlainBytes PlainAscii(std::string_view except, std::string_view also = {}) {
    PlainBytes t{};
    for (int c = 0x20; c < 0x7F; ++c)
        t[static_cast<size_t>(c)] = 1;
    for (const char c : except)
        t[static_cast<unsigned char>(c)] = 0;
    for (const char c : also)
        t[static_cast<unsigned char>(c)] = 1;
    return t;
}

// Where the run of plain bytes from `from` ends: a scan whose comparisons tell a fuzzer
// nothing, so a fuzzing build leaves it out of its coverage rather than count each byte
// of every page; what the other bytes become is decided, and traced, below.
#if defined(__clang__)
__attribute__((no_sanitize("coverage"))) size_t PlainRunEnd(const unsigned char* u, size_t from, size_t size,
                                                            const PlainBytes& plain);
#endif
size_t PlainRunEnd(const unsigned char* u, size_t from, size_t size, const PlainBytes& plain) {
    size_t j = from;
    // The entries are 0 or 1, so the AND of eight is 1 only when all eight bytes are plain. A
    // block with another byte in it, or a rest shorter than eight, is left to the loop below,
    // which finds the exact end.
    while (j + 8 <= size && (plain[u[j]] & plain[u[j + 1]] & plain[u[j + 2]] & plain[u[j + 3]] &
                             plain[u[j + 4]] & plain[u[j + 5]] & plain[u[j + 6]] & plain[u[j + 7]]))
        j += 8;
    while (j < size && plain[u[j]])
        ++j;
    return j;
}

// What each ASCII byte that is not plain becomes.
using AsciiEscapes = std::array<std::string, 128>;

// Plain bytes go through in runs, the other ASCII bytes as their escapes, and the rest
// code point by code point through `put`. Plain bytes are ASCII, so no run splits a
// sequence: the text reads as if walked whole. Most of what the page escapes is plain
// markup and names.
template <typename Put>
void EachRun(std::string_view text, std::string& out, const PlainBytes& plain, const AsciiEscapes& ascii,
             Put put) {
    // For an "a", an ampersand and a two-byte letter, the first pass copies the "a" and appends
    // the ampersand's escape; the second finds an empty plain run and hands both bytes of the
    // letter to EachCodePoint.
    size_t i = 0;
    while (i < text.size()) {
        const auto* u = reinterpret_cast<const unsigned char*>(text.data());
        const size_t j = PlainRunEnd(u, i, text.size(), plain);
        out.append(text.data() + i, j - i);
        if (j == text.size()) return;
        const auto b = static_cast<unsigned char>(text[j]);
        if (b < 0x80) {
            out += ascii[b];
            i = j + 1;
            continue;
        }
        // Bytes from 0x80 up are gathered as one piece before they are decoded. ASCII is never
        // part of a longer sequence, so the piece cannot end inside a valid one.
        size_t k = j + 1;
        while (k < text.size() && static_cast<unsigned char>(text[k]) >= 0x80)
            ++k;
        EachCodePoint(text.substr(j, k - j), put);
        i = k;
    }
}

std::string Text(const Message& m, Edition e) {
    return m(e);
}

// For messages that go straight into markup. Text gives the raw message, for callers that still
// combine it and escape the result; escaping twice would show the entities themselves on the page.
std::string Html(const Message& m, Edition e) {
    return EscapeHtml(m(e));
}

// A result name that matches none of the four is shown as it was stored.
std::string ResultText(const std::string& result, Edition e) {
    if (result == RecordResultName(RecordResult::Ok)) return msg::RecordsOk(e);
    if (result == RecordResultName(RecordResult::Ng)) return msg::RecordsNg(e);
    if (result == RecordResultName(RecordResult::Unfinished)) return msg::LineUnfinished(e);
    if (result == RecordResultName(RecordResult::Running)) return msg::LineRunning(e);
    return result;
}

// A moment the script shows in the browser's own time zone; UTC until it has.
std::string TimeHtml(int64_t utcMs, const char* form) {
    // A moment that IsoUtc refuses yields no element at all, so the script finds nothing to
    // convert. `form` goes into the attribute unescaped and has to be a fixed word, as it is at
    // the calls below.
    const std::string iso = IsoUtc(utcMs);
    if (iso.empty()) return "";
    return "<time datetime=\"" + iso + "\" data-ms=\"" + std::to_string(utcMs) + "\" data-form=\"" + form +
           "\">" + iso + "</time>";
}

// Three bytes become four digits. The 32 bytes leave a last group of two, so the result has 44
// characters, the last of them an equals sign.
std::string Base64(const std::array<uint8_t, 32>& bytes) {
    static constexpr char Digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        const uint32_t n = bytes[i] << 16 | (i + 1 < bytes.size() ? bytes[i + 1] << 8 : 0) |
                           (i + 2 < bytes.size() ? bytes[i + 2] : 0);
        out += Digits[(n >> 18) & 63];
        out += Digits[(n >> 12) & 63];
        out += i + 1 < bytes.size() ? Digits[(n >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? Digits[n & 63] : '=';
    }
    return out;
}

// One source entry for the content policy. The browser hashes the exact bytes between the tags, so
// `text` must be what PageHtml writes there, down to the line breaks.
std::string HashSource(std::string_view text) {
    Sha256 h;
    h.Update(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    return "'sha256-" + Base64(h.Final()) + "'";
}

// In doubles: counts that a damaged database gives must not overflow the sum.
std::string Rate(int64_t ok, int64_t ng) {
    const double total = static_cast<double>(ok) + static_cast<double>(ng);
    // No chips at all, or a negative count, gives a dash instead of a rate. With 199 OK and 1 NG
    // the result is 99.5%.
    if (ok < 0 || ng < 0 || total <= 0) return "-";
    return Printf("%.1f%%", 100.0 * static_cast<double>(ok) / total);
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

// The weight of a language range ("q=0.8"); a malformed one counts as 0, as if absent.
double Weight(std::string_view params) {
    // The weight stays 1 when no q parameter is present.
    double q = 1.0;
    while (!params.empty()) {
        const size_t semi = params.find(';');
        const std::string_view p = Trim(params.substr(0, semi));
        // The rest is cut off before any `continue`, so the loop moves on even past parameters
        // that are not a q.
        params = semi == std::string_view::npos ? std::string_view() : params.substr(semi + 1);
        if (p.size() < 2 || (p[0] != 'q' && p[0] != 'Q') || p[1] != '=') continue;
        const std::string_view v = p.substr(2);
        // Five characters are a digit, a point and three decimals, the longest weight accepted.
        if (v.empty() || (v[0] != '0' && v[0] != '1') || v.size() > 5) return 0;
        q = v[0] - '0';
        if (v.size() > 1) {
            if (v[1] != '.') return 0;
            // Each decimal counts a tenth of the one before: "0.8" becomes 0 + 8 * 0.1.
            double scale = 0.1;
            for (const char c : v.substr(2)) {
                if (c < '0' || c > '9') return 0;
                q += (c - '0') * scale;
                scale /= 10;
            }
        }
        // A leading 1 may be followed by zeros only: "1.000" passes, while "1.5" comes out above 1
        // and counts as 0.
        if (q > 1) return 0;
    }
    return q;
}

// Matches the language alone or followed by a region: "zh" and "ZH-CN" fit zh, "zhx" does not.
// Setting bit 0x20 lowers the tag's letters, so `language` has to be given in lower case.
bool Primary(std::string_view tag, std::string_view language) {
    if (tag.size() < language.size()) return false;
    for (size_t i = 0; i < language.size(); ++i)
        if ((tag[i] | 0x20) != language[i]) return false;
    return tag.size() == language.size() || tag[language.size()] == '-';
}

} // namespace

// Both kinds of quote are escaped, so the result fits a quoted attribute as well as element text.
// Tab and line feed pass; the other control characters, carriage return included, and broken UTF-8
// become U+FFFD.
std::string EscapeHtml(std::string_view text) {
    static constexpr PlainBytes plain = PlainAscii("&<>\"'", "\t\n");
    // Built once, on the first call. EachRun looks up only bytes that are not plain, so the
    // entries for tab and line feed are never used.
    static const AsciiEscapes ascii = [] {
        AsciiEscapes t;
        for (size_t c = 0; c < t.size(); ++c)
            t[c] = c < 0x20 || c == 0x7F ? std::string(Replacement) : std::string(1, static_cast<char>(c));
        t['&'] = "&amp;";
        t['<'] = "&lt;";
        t['>'] = "&gt;";
        t['"'] = "&quot;";
        t['\''] = "&#39;";
        return t;
    }();
    std::string out;
    out.reserve(text.size() + 16);
    EachRun(text, out, plain, ascii, [&](long cp, std::string_view bytes) {
        if (cp < 0)
            out += Replacement;
        else
            out += bytes;
    });
    return out;
}

namespace {
// "\u" and four lower-case hex digits: the escape of a code point below U+10000.
void AppendU4(std::string& out, long cp) {
    // Takes the low 16 bits in groups of four, highest first: 0x2028 gives the digits 2, 0, 2, 8.
    // Higher bits would be lost, so the caller must keep to code points below U+10000.
    static constexpr char Digits[] = "0123456789abcdef";
    const char escape[] = {
        '\\', 'u', Digits[(cp >> 12) & 15], Digits[(cp >> 8) & 15], Digits[(cp >> 4) & 15], Digits[cp & 15]};
    out.append(escape, sizeof escape);
}
} // namespace

// Returns the text with its quotes around it. Angle brackets and the ampersand need no escape in
// JSON, but they get one, so that the output holds no markup as it travels; parsing in the script
// gives them back unchanged.
std::string JsonString(std::string_view text) {
    static constexpr PlainBytes plain = PlainAscii("\"\\<>&");
    static const AsciiEscapes ascii = [] {
        AsciiEscapes t;
        for (size_t c = 0; c < t.size(); ++c) {
            t[c] = std::string(1, static_cast<char>(c));
            if (c < 0x20 || c == '<' || c == '>' || c == '&' || c == 0x7F) {
                t[c].clear();
                AppendU4(t[c], static_cast<long>(c));
            }
        }
        t['"'] = "\\\"";
        t['\\'] = "\\\\";
        t['\n'] = "\\n";
        return t;
    }();
    std::string out = "\"";
    out.reserve(text.size() + 16);
    // U+2028 and U+2029 are allowed in JSON but end a line in older JavaScript, so they are
    // escaped although they are valid characters.
    EachRun(text, out, plain, ascii, [&](long cp, std::string_view bytes) {
        if (cp < 0)
            out += "\\ufffd";
        else if (cp == 0x2028 || cp == 0x2029)
            AppendU4(out, cp);
        else
            out += bytes;
    });
    return out + "\"";
}

// A known language in the query wins over the header, and any other query value is passed over.
// Without either, the page is in English.
Edition PageEdition(std::string_view langQuery, std::string_view acceptLanguage) {
    if (langQuery == "cn" || langQuery == "zh") return Edition::Chinese;
    if (langQuery == "en") return Edition::English;
    // A weight is stored only when it beats both values so far. "en-US,zh;q=0.8" leaves zh at 0
    // and gives English, while "zh,en" keeps zh at 1 and gives Chinese. The two can be equal at
    // the end only when neither language was accepted, and a weight of 0 is never accepted.
    double zh = 0, en = 0;
    while (!acceptLanguage.empty()) {
        const size_t comma = acceptLanguage.find(',');
        const std::string_view item = acceptLanguage.substr(0, comma);
        acceptLanguage =
            comma == std::string_view::npos ? std::string_view() : acceptLanguage.substr(comma + 1);
        const size_t semi = item.find(';');
        const std::string_view tag = Trim(item.substr(0, semi));
        const double q = semi == std::string_view::npos ? 1.0 : Weight(item.substr(semi + 1));
        // The first of equal weights is the browser's preference.
        if (Primary(tag, "zh") && q > zh && !(q <= en))
            zh = q;
        else if (Primary(tag, "en") && q > en && !(q <= zh))
            en = q;
    }
    return zh > en ? Edition::Chinese : Edition::English;
}

// The first pair with this exact name wins, upper and lower case counted as different. A cookie
// that is absent and one with an empty value both give an empty string.
std::string CookieValue(std::string_view cookieHeader, std::string_view name) {
    while (!cookieHeader.empty()) {
        const size_t semi = cookieHeader.find(';');
        const std::string_view pair = Trim(cookieHeader.substr(0, semi));
        cookieHeader = semi == std::string_view::npos ? std::string_view() : cookieHeader.substr(semi + 1);
        // Splits at the first equals sign, so the value may contain more of them.
        const size_t eq = pair.find('=');
        if (eq != std::string_view::npos && Trim(pair.substr(0, eq)) == name) {
            std::string_view v = Trim(pair.substr(eq + 1));
            if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
            return std::string(v);
        }
    }
    return "";
}

// Runs over the longer length and never stops at a difference, so the time taken does not show
// where the two strings part.
bool SameSecret(std::string_view a, std::string_view b) {
    const size_t n = std::max(a.size(), b.size());
    // Unequal lengths count as a difference from the start. The shorter string is padded with
    // zeros below, so without this a string would equal itself with a zero byte added.
    unsigned diff = a.size() == b.size() ? 0 : 1;
    for (size_t i = 0; i < n; ++i) {
        const auto x = static_cast<unsigned char>(i < a.size() ? a[i] : 0);
        const auto y = static_cast<unsigned char>(i < b.size() ? b[i] : 0);
        diff |= x ^ y;
    }
    return diff == 0;
}

// The cookie carries the token's SHA-256 in hex in place of the token. The same token gives the
// same value each time, so the expected cookie can be computed again for comparison.
std::string TokenCookieValue(std::string_view token) {
    return Sha256Hex(reinterpret_cast<const uint8_t*>(token.data()), token.size());
}

// An empty string means there is no moment to show, and 0 stands for none. The limits keep the
// year at four digits, so any other result has 20 characters with the hour at offset 11, where
// YieldChartSvg cuts it out. Milliseconds are dropped.
std::string IsoUtc(int64_t utcMs) {
    if (utcMs == 0) return "";
    // Years past 9999 or before 1970 are no moment a chip was made.
    if (utcMs < 0 || utcMs > 253402300799999) return "";
    const time_t seconds = static_cast<time_t>(utcMs / 1000);
    std::tm tm{};
    if (!gmtime_r(&seconds, &tm)) return "";
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return text;
}

// Only a working tile can be silent, and none is when the present time is given as 0. A tile
// updated exactly SilentAfterMs ago still counts as heard.
bool Silent(const records::LiveTile& tile, int64_t nowUtcMs) {
    return tile.working && nowUtcMs != 0 && nowUtcMs - tile.updatedUtcMs > SilentAfterMs;
}

// A tile can turn silent through the passing of time, with no new data. The positions of the
// silent tiles are therefore added, so that the script sees a new revision: "r7" with tiles 0 and
// 2 silent becomes "r7-s-0-2".
std::string PageRevision(const records::LineView& view, int64_t nowUtcMs) {
    std::string silent;
    for (size_t i = 0; i < view.tiles.size(); ++i)
        if (Silent(view.tiles[i], nowUtcMs)) silent += "-" + std::to_string(i);
    return silent.empty() ? view.revision : view.revision + "-s" + silent;
}

std::string TilesHtml(const records::LineView& view, Edition e, int64_t nowUtcMs) {
    if (view.tiles.empty()) return "<p class=\"empty\">" + Html(msg::LineNoStation, e) + "</p>";
    std::string out;
    for (const records::LiveTile& t : view.tiles) {
        const bool failed = t.lastResult == RecordResultName(RecordResult::Ng) ||
                            t.lastResult == RecordResultName(RecordResult::Unfinished);
        const bool silent = Silent(t, nowUtcMs);
        // The order decides: silent covers working, and working covers the failure of the last
        // chip, which gives the colour only once the tile is at rest. These words are the class
        // names that PageStyle colours; idle keeps the plain tile.
        const char* state = silent ? "silent" : t.working ? "working" : failed ? "failing" : "idle";
        out += "<section class=\"tile " + std::string(state) + "\" data-station=\"" + EscapeHtml(t.station) +
               "\" data-channel=\"" + std::to_string(t.channel) + "\">";
        out += "<h3>" + EscapeHtml(t.station) + " &middot; " +
               EscapeHtml(Fmt(msg::LineChannel(e), t.channel)) + "</h3>";
        // The percentage is held between 0 and 100, so a stored 130 is shown as 100.
        const std::string doing =
            t.working ? Fmt(msg::LineWorking(e), t.operation.c_str(), std::clamp(t.percent, 0, 100))
                      : Text(msg::LineIdle, e);
        // A silent tile shows when it was last updated and keeps what it was doing then in
        // brackets.
        if (silent)
            out += "<p class=\"state\">" + Html(msg::LineSilent, e) + " " + TimeHtml(t.updatedUtcMs, "time") +
                   " (" + EscapeHtml(doing) + ")</p><dl>";
        else
            out += "<p class=\"state\">" + EscapeHtml(doing) + "</p><dl>";
        const std::string result =
            t.lastResult.empty() ? Text(msg::LineNoResult, e) : ResultText(t.lastResult, e);
        // The class takes the stored result name and only the text is translated, so the same
        // style rules serve both languages.
        out += "<dt>" + Html(msg::LineLastResult, e) + "</dt><dd class=\"result " +
               EscapeHtml(t.lastResult.empty() ? "none" : t.lastResult) + "\">" + EscapeHtml(result) +
               "</dd>";
        out +=
            "<dt>" + Html(msg::RecordsColChip, e) + "</dt><dd class=\"chip\">" + EscapeHtml(t.chip) + "</dd>";
        out += "<dt>" + Html(msg::RecordsColJob, e) + "</dt><dd class=\"job\">" + EscapeHtml(t.job) + "</dd>";
        out += "<dt>" + Html(msg::LineLastChip, e) + "</dt><dd class=\"last\">" +
               TimeHtml(t.lastChipUtcMs, "time") + "</dd></dl></section>";
    }
    return out;
}

std::string YieldChartSvg(const records::JobYield& yield, Edition e) {
    // The last day at most: older hours of a long job would make bars too thin to read.
    constexpr size_t MaxHours = 24;
    constexpr int Width = 640, Height = 180, Top = 10, Bottom = 150, Left = 36;
    // Skips to the last 24 entries: of 40 hours the first one drawn is index 16.
    const size_t first = yield.hours.size() > MaxHours ? yield.hours.size() - MaxHours : 0;
    // Starting at 1 keeps the divisions below from dividing by zero when no hour has a chip.
    double most = 1; // in doubles, like the rate
    // OK and NG are stacked in one bar, so the scale follows their sum. Negative counts are taken
    // as zero, here and when the bars are drawn.
    for (size_t i = first; i < yield.hours.size(); ++i)
        most = std::max(most, std::max(0.0, static_cast<double>(yield.hours[i].ok)) +
                                  std::max(0.0, static_cast<double>(yield.hours[i].ng)));
    const std::string title = yield.job.empty() ? Text(msg::RecordsChartEmpty, e)
                                                : Fmt(msg::RecordsChartTitle(e), yield.job.c_str());
    std::string out =
        Printf("<svg class=\"chart\" xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 %d %d\" "
               "width=\"%d\" height=\"%d\" role=\"img\"><title>",
               Width, Height, Width, Height) +
        EscapeHtml(title) + "</title>";
    out += Printf("<line x1=\"%d\" y1=\"%d\" x2=\"%d\" y2=\"%d\" stroke=\"#888\"/>", Left, Bottom, Width,
                  Bottom);
    out += Printf("<text x=\"%d\" y=\"%d\" font-size=\"11\" text-anchor=\"end\">%.0f</text>", Left - 4,
                  Top + 10, most);
    const size_t count = yield.hours.size() - first;
    if (count > 0) {
        // The slot is always a 24th of the width, about 25.2 units with a bar of 17.6, so a short
        // job fills the chart from the left with bars of the usual width.
        const double slot = static_cast<double>(Width - Left) / static_cast<double>(MaxHours);
        const double bar = slot * 0.7;
        for (size_t i = 0; i < count; ++i) {
            const records::HourYield& h = yield.hours[first + i];
            const int64_t ok = std::max<int64_t>(0, h.ok), ng = std::max<int64_t>(0, h.ng);
            const double x = Left + slot * static_cast<double>(i) + (slot - bar) / 2;
            // SVG's y grows downwards, so each rectangle starts at its upper edge. With a highest
            // sum of 20, an hour of 15 OK and 5 NG gets heights of 105 and 35: OK spans y 45 to
            // 150 and NG sits on it from 10 to 45.
            const double okHeight = (Bottom - Top) * static_cast<double>(ok) / most;
            const double ngHeight = (Bottom - Top) * static_cast<double>(ng) / most;
            out += Printf("<g class=\"hour\"><title>%lld %s, %lld %s</title>", static_cast<long long>(ok),
                          msg::RecordsOk(e), static_cast<long long>(ng), msg::RecordsNg(e));
            out += Printf(
                "<rect class=\"ok\" x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\" fill=\"#2e9d4b\"/>",
                x, Bottom - okHeight, bar, okHeight);
            out += Printf(
                "<rect class=\"ng\" x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\" fill=\"#d23c3c\"/>",
                x, Bottom - okHeight - ngHeight, bar, ngHeight);
            // The label is the hour and minute in UTC, such as "14:00", until the script replaces
            // it from data-ms with the local hour. A moment that cannot be written leaves the
            // label empty.
            const std::string iso = IsoUtc(h.hourUtcMs);
            out +=
                Printf("<text x=\"%.1f\" y=\"%d\" font-size=\"10\" text-anchor=\"middle\" data-ms=\"%lld\" "
                       "data-form=\"hour\">%s</text></g>",
                       x + bar / 2, Bottom + 14, static_cast<long long>(h.hourUtcMs),
                       iso.size() >= 16 ? iso.substr(11, 5).c_str() : "");
        }
    }
    return out + "</svg>";
}

std::string YieldHtml(const records::JobYield& yield, Edition e) {
    std::string out = "<h2>" +
                      (yield.job.empty() ? Html(msg::LineNoJob, e)
                                         : EscapeHtml(Fmt(msg::LineYield(e), yield.job.c_str()))) +
                      "</h2>";
    // The counts are the totals carried by `yield`, not a sum over the hours, so they may exceed
    // what the bars below add up to.
    out += "<p class=\"counts\"><span class=\"ok\">" + Html(msg::RecordsOk, e) + " <b id=\"ok\">" +
           std::to_string(yield.ok) + "</b></span> <span class=\"ng\">" + Html(msg::RecordsNg, e) +
           " <b id=\"ng\">" + std::to_string(yield.ng) + "</b></span> <span class=\"rate\">" +
           Html(msg::LineRate, e) + " <b id=\"rate\">" + Rate(yield.ok, yield.ng) + "</b></span></p>";
    return out + YieldChartSvg(yield, e);
}

std::string FailuresHtml(const records::LineView& view, Edition e) {
    std::string out = "<h2>" + Html(msg::LineFailures, e) + "</h2>";
    if (view.failures.empty()) return out + "<p class=\"empty\">" + Html(msg::LineNoFailure, e) + "</p>";
    out += "<table><thead><tr><th>" + Html(msg::LineColTime, e) + "</th><th>" +
           Html(msg::RecordsColStation, e) + "</th><th>" + Html(msg::RecordsColChannel, e) + "</th><th>" +
           Html(msg::RecordsColChip, e) + "</th><th>" + Html(msg::RecordsColSerial, e) + "</th><th>" +
           Html(msg::LineColError, e) + "</th></tr></thead><tbody>";
    // At most the first 50 failures are listed, in the order the view gives them.
    const size_t shown = std::min<size_t>(view.failures.size(), 50);
    for (size_t i = 0; i < shown; ++i) {
        const records::FailureLine& f = view.failures[i];
        std::string error = f.text;
        // The programmer's text names its code already; a record without a text has the code.
        if (f.code && error.empty()) error = Fmt("0x%0.2x", static_cast<unsigned>(*f.code));
        // A missing serial leaves its cell empty, while a serial of 0 is printed.
        out += "<tr><td>" + TimeHtml(f.endUtcMs, "time") + "</td><td>" + EscapeHtml(f.station) + "</td><td>" +
               std::to_string(f.channel) + "</td><td>" + EscapeHtml(f.chip) + "</td><td>" +
               (f.serial ? std::to_string(*f.serial) : std::string()) + "</td><td class=\"error\">" +
               EscapeHtml(error) + "</td></tr>";
    }
    return out + "</tbody></table>";
}

// Except for the revision, the names are also the ids of the elements the script fills. It sets
// them as innerHTML, so the escaping done in the fragment functions is what keeps stored text from
// becoming markup. One nowUtcMs serves both revision and tiles, so they agree on which stations
// are silent.
std::string StateJson(const records::LineView& view, Edition e, int64_t nowUtcMs) {
    return "{\"revision\":" + JsonString(PageRevision(view, nowUtcMs)) +
           ",\"tiles\":" + JsonString(TilesHtml(view, e, nowUtcMs)) +
           ",\"yield\":" + JsonString(YieldHtml(view.yield, e)) +
           ",\"failures\":" + JsonString(FailuresHtml(view, e)) + "}";
}

// When this member is present the script shows it and leaves the tiles and its revision alone, so
// the next poll asks from the same state. It reads this JSON from a 503 answer too.
std::string ErrorJson(const std::string& why, Edition e) {
    return "{\"error\":" + JsonString(Fmt(msg::RecordsReadFailed(e), why.c_str())) + "}";
}

// The next poll is set only after the last one has been answered or has failed, so slow requests
// do not pile up. Times are converted again after each replacement, since new fragments arrive
// with UTC text.
std::string_view PageScript() {
    // Polls the state once a second; the server answers 204 while nothing changed, so an
    // open page costs one small request a second and no redrawing.
    static constexpr std::string_view Script = R"JS(
(function () {
  var rev = document.body.getAttribute('data-rev') || '';
  var lang = document.documentElement.lang === 'zh' ? 'cn' : 'en';
  function two(n) { return (n < 10 ? '0' : '') + n; }
  function local(root) {
    root.querySelectorAll('[data-ms]').forEach(function (el) {
      var d = new Date(Number(el.getAttribute('data-ms')));
      if (isNaN(d.getTime())) return;
      el.textContent = el.getAttribute('data-form') === 'hour' ? two(d.getHours()) + ':00'
        : d.getFullYear() + '-' + two(d.getMonth() + 1) + '-' + two(d.getDate()) + ' ' +
          two(d.getHours()) + ':' + two(d.getMinutes()) + ':' + two(d.getSeconds());
    });
  }
  function tick() {
    fetch('state?lang=' + lang + '&rev=' + encodeURIComponent(rev), {cache: 'no-store', credentials: 'same-origin'})
      .then(function (r) {
        if (r.status === 204) return null;
        if (!r.ok && r.status !== 503) throw new Error(String(r.status));
        return r.json();
      })
      .then(function (s) {
        var error = document.getElementById('error');
        if (!s) { error.textContent = ''; return; }
        if (s.error !== undefined) { error.textContent = s.error; return; }
        error.textContent = '';
        ['tiles', 'yield', 'failures'].forEach(function (k) {
          var el = document.getElementById(k);
          el.innerHTML = s[k];
          local(el);
        });
        rev = s.revision;
        document.body.setAttribute('data-rev', rev);
      })
      .catch(function () {
        var error = document.getElementById('error');
        error.textContent = error.getAttribute('data-lost');
      })
      .then(function () { setTimeout(tick, 1000); });
  }
  local(document);
  setTimeout(tick, 1000);
})();
)JS";
    return Script;
}

// The class names are those the fragment functions write, so a name has to be changed in both
// places.
std::string_view PageStyle() {
    static constexpr std::string_view Style = R"CSS(
body { font-family: sans-serif; margin: 1em; background: #f4f5f7; color: #222; }
h1 { font-size: 1.4em; margin: 0 0 .5em; }
h2 { font-size: 1.1em; margin: 1em 0 .4em; }
#error { color: #b00; font-weight: bold; }
#tiles { display: flex; flex-wrap: wrap; gap: .6em; }
.tile { background: #fff; border-left: .5em solid #999; padding: .4em .8em; min-width: 14em; box-shadow: 0 1px 2px #0002; }
.tile.working { border-color: #2a7ad5; }
.tile.failing { border-color: #d23c3c; }
.tile.silent { border-color: #e0a000; background: #fff8e0; }
.tile h3 { margin: 0; font-size: 1em; }
.tile .state { font-size: 1.2em; margin: .2em 0; }
.tile dl { display: grid; grid-template-columns: auto 1fr; gap: 0 .6em; margin: 0; font-size: .9em; }
.tile dt { color: #666; }
.tile dd { margin: 0; }
.result.ok { color: #2e9d4b; font-weight: bold; }
.result.ng, .result.unfinished { color: #d23c3c; font-weight: bold; }
.counts span { margin-right: 1.5em; font-size: 1.2em; }
.counts .ok b { color: #2e9d4b; }
.counts .ng b { color: #d23c3c; }
.chart { background: #fff; max-width: 100%; height: auto; }
table { border-collapse: collapse; background: #fff; }
th, td { border: 1px solid #ccc; padding: .2em .5em; text-align: left; font-size: .9em; }
td.error { color: #b00; }
)CSS";
    return Style;
}

// With default-src at 'none', each kind of access has to be opened by name; connect-src 'self' is
// what lets the script fetch the state. Inline style attributes stay refused, which is why the
// chart sets its colours through SVG attributes such as fill.
std::string ContentSecurityPolicy() {
    // Nothing from elsewhere, nothing inline but the page's own script and style, and
    // no page may frame it.
    return "default-src 'none'; script-src " + HashSource(PageScript()) + "; style-src " +
           HashSource(PageStyle()) +
           "; connect-src 'self'; img-src 'self'; base-uri 'none'; form-action 'none'; frame-ancestors "
           "'none'";
}

// A null view means the state could not be read: the page is then built from an empty view with
// `why` as its error, and data-rev stays empty, so the script begins without a revision. With a
// view, `why` is not used.
std::string PageHtml(const records::LineView* view, const std::string& why, Edition e, int64_t nowUtcMs) {
    // Has to live as long as v, which may refer to it.
    const records::LineView empty;
    const records::LineView& v = view ? *view : empty;
    std::string out =
        "<!DOCTYPE html>\n<html lang=\"" + std::string(e == Edition::Chinese ? "zh" : "en") +
        "\"><head><meta charset=\"utf-8\"><meta name=\"viewport\" content=\"width=device-width\">"
        "<title>" +
        Html(msg::LinePageTitle, e) + "</title><style>" + std::string(PageStyle()) +
        "</style></head><body data-rev=\"" + EscapeHtml(view ? PageRevision(v, nowUtcMs) : "") + "\">";
    // data-lost holds the translated message the script shows when a poll fails, so the script
    // itself needs no texts in either language.
    out += "<h1>" + Html(msg::LinePageTitle, e) + "</h1><p id=\"error\" data-lost=\"" +
           Html(msg::LineLost, e) + "\">" +
           (view ? "" : EscapeHtml(Fmt(msg::RecordsReadFailed(e), why.c_str()))) + "</p>";
    out += "<h2>" + Html(msg::LineStations, e) + "</h2><div id=\"tiles\">" + TilesHtml(v, e, nowUtcMs) +
           "</div>";
    out += "<div id=\"yield\">" + YieldHtml(v.yield, e) + "</div>";
    out += "<div id=\"failures\">" + FailuresHtml(v, e) + "</div>";
    // The script comes last because it converts the times as soon as it runs, and the elements
    // must exist by then. Nothing may be added between the tags and the script's text, or its hash
    // would no longer match the policy.
    out += "<script>" + std::string(PageScript()) + "</script></body></html>\n";
    return out;
}

} // namespace tqv::web
