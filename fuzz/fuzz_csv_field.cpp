// The CSV of the records command, whose fields come from the line's shared database, that
// is from every station on it: whatever the texts, a line of fields written as the command
// writes them reads back, by the standard's rules (RFC 4180), as the same texts in the
// same number.

#include "cli/records_command.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

// A strict reading of one CSV record that is the whole of line.
std::optional<std::vector<std::string>> ReadCsvRecord(std::string_view line) {
    std::vector<std::string> fields(1);
    size_t at = 0;
    while (at <= line.size()) {
        std::string& field = fields.back();
        if (at < line.size() && line[at] == '"') {
            ++at;
            for (;;) {
                if (at >= line.size()) return std::nullopt; // no closing quote
                if (line[at] == '"') {
                    if (at + 1 < line.size() && line[at + 1] == '"') {
                        field += '"';
                        at += 2;
                        continue;
                    }
                    ++at;
                    break;
                }
                field += line[at++];
            }
            if (at == line.size()) return fields;
            if (line[at] != ',') return std::nullopt; // text after the closing quote
        } else {
            while (at < line.size() && line[at] != ',') {
                const char c = line[at++];
                if (c == '"' || c == '\r' || c == '\n') return std::nullopt; // bare in an unquoted field
                field += c;
            }
            if (at == line.size()) return fields;
        }
        ++at; // the comma
        fields.emplace_back();
    }
    return fields;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The texts, zero-separated (a field of the database holds any other byte).
    std::vector<std::string> texts;
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    for (;;) {
        const size_t end = rest.find('\0');
        texts.emplace_back(rest.substr(0, end));
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    std::string line;
    for (const std::string& t : texts)
        line += (line.empty() && &t == &texts.front() ? "" : ",") + tqv::cli::CsvField(t);
    const auto back = ReadCsvRecord(line);
    if (!back || *back != texts) {
        std::fprintf(stderr, "the CSV line does not read back as its %zu fields: %s\n", texts.size(),
                     line.c_str());
        std::abort();
    }
    return 0;
}
