// What the command line makes of the text programmers send: the identification in the
// log's "Find Device" line and any log line, taken apart as the command line does and
// written as JSON strings. Whatever the bytes, each string is valid JSON (RFC 8259, in
// well-formed UTF-8) that reads back as the text itself when the text was UTF-8, and the
// identification comes back out of its log line unchanged.
#include "cli/output.h"
#include "core/format.h"
#include "core/texts.h"

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

namespace {

// A strict reading of one JSON string that is the whole of json: its text, or nothing
// when the string is not valid JSON.
std::optional<std::string> ReadJsonString(const std::string& json) {
    size_t at = 0;
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(json[i]); };
    if (json.size() < 2 || json[at++] != '"') return std::nullopt;
    std::string text;
    while (at < json.size()) {
        const unsigned b = byte(at);
        if (b == '"') return at + 1 == json.size() ? std::optional<std::string>(text) : std::nullopt;
        if (b < 0x20) return std::nullopt;
        if (b == '\\') {
            if (++at >= json.size()) return std::nullopt;
            const char e = json[at++];
            switch (e) {
            case '"':
                text += '"';
                break;
            case '\\':
                text += '\\';
                break;
            case '/':
                text += '/';
                break;
            case 'b':
                text += '\b';
                break;
            case 'f':
                text += '\f';
                break;
            case 'n':
                text += '\n';
                break;
            case 'r':
                text += '\r';
                break;
            case 't':
                text += '\t';
                break;
            case 'u': {
                if (at + 4 > json.size()) return std::nullopt;
                unsigned v = 0;
                for (int k = 0; k < 4; ++k) {
                    const char h = json[at++];
                    v = v * 16 + static_cast<unsigned>(h >= '0' && h <= '9'   ? h - '0'
                                                       : h >= 'a' && h <= 'f' ? h - 'a' + 10
                                                       : h >= 'A' && h <= 'F' ? h - 'A' + 10
                                                                              : 99);
                    if (v >= 0x10000) return std::nullopt;
                }
                // The writer escapes control characters only.
                if (v >= 0x80) return std::nullopt;
                text += static_cast<char>(v);
                break;
            }
            default:
                return std::nullopt;
            }
            continue;
        }
        // UTF-8: the byte ranges of RFC 3629's well-formed sequences.
        size_t n = 1;
        unsigned lo = 0x80, hi = 0xBF;
        if (b < 0x80)
            n = 1;
        else if (b >= 0xC2 && b <= 0xDF)
            n = 2;
        else if (b >= 0xE0 && b <= 0xEF)
            n = 3, lo = b == 0xE0 ? 0xA0 : 0x80, hi = b == 0xED ? 0x9F : 0xBF;
        else if (b >= 0xF0 && b <= 0xF4)
            n = 4, lo = b == 0xF0 ? 0x90 : 0x80, hi = b == 0xF4 ? 0x8F : 0xBF;
        else
            return std::nullopt;
        if (at + n > json.size()) return std::nullopt;
        for (size_t k = 1; k < n; ++k) {
            const unsigned c = byte(at + k);
            if (c < (k == 1 ? lo : 0x80) || c > (k == 1 ? hi : 0xBF)) return std::nullopt;
        }
        text.append(json, at, n);
        at += n;
    }
    return std::nullopt;
}

void CheckJson(const std::string& text) {
    const std::string json = tqv::cli::JsonString(text);
    const std::optional<std::string> back = ReadJsonString(json);
    if (!back) std::abort();
    // Text in well-formed UTF-8 comes back unchanged, whatever it needed escaped: the
    // probe is the text with every ASCII byte made a letter, which the reader takes
    // exactly when the rest is UTF-8.
    std::string probe = text;
    for (char& c : probe)
        if (static_cast<unsigned char>(c) < 0x80) c = 'a';
    if (ReadJsonString("\"" + probe + "\"") && *back != text) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tqv;
    if (size < 1) return 0;
    // Byte 0: the edition and the channel. Then the text a programmer sent.
    const Edition edition = (data[0] & 1) ? Edition::Chinese : Edition::English;
    const int channel = 1 + ((data[0] >> 1) & 1);
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    const char* findDevice = edition == Edition::English ? msg::FindDevice.en : msg::FindDevice.cn;

    // The log line of an identification, as the pane holds it.
    const std::string line = Fmt("> 12:34:56 C%d: ", channel) + Fmt(findDevice, text.c_str());
    const auto split = cli::SplitChannelLine(line);
    if (!split || split->channel != channel) std::abort();
    // The format stops at a zero byte as the log line does; what it kept comes back out.
    const std::string kept = text.substr(0, text.find('\0'));
    const auto ident = cli::FormatArgument(findDevice, split->text);
    if (!ident || *ident != kept) std::abort();
    CheckJson(*ident);
    CheckJson(text);

    // Any line at all: the command line tries it as a channel line and a result text.
    if (const auto any = cli::SplitChannelLine(text)) {
        (void)cli::ResultCodeOf(edition, any->text);
        CheckJson(any->text);
    }
    return 0;
}
