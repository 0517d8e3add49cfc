// What a browser and the records hand the line's page: the language and cookie headers,
// and texts of every kind in every field of the view. Whatever they hold, a record's
// text never becomes markup: the page keeps its one script, its elements balance the
// way the page writes them, and the state answer holds no "<" that could end a script.
#include "web/page.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

size_t Count(const std::string& text, std::string_view part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tqv;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    // Fields are the input's lines; numbers come from the fields' lengths and bytes.
    std::vector<std::string> f;
    for (size_t at = 0; at <= input.size();) {
        const size_t eol = std::min(input.find('\n', at), input.size());
        f.emplace_back(input.substr(at, eol - at));
        at = eol + 1;
    }
    auto field = [&](size_t i) -> const std::string& { return f[i % f.size()]; };
    auto number = [&](size_t i) {
        uint64_t n = 0;
        for (const char c : field(i))
            n = n * 31 + static_cast<unsigned char>(c);
        return static_cast<int64_t>(n);
    };

    const Edition e = web::PageEdition(field(0), field(1));
    web::CookieValue(field(2), field(3));
    if (web::SameSecret(field(4), field(5)) != (field(4) == field(5))) std::abort();

    records::LineView v;
    for (size_t t = 0; t < f.size() && t < 8; ++t) {
        records::LiveTile tile;
        tile.station = field(t);
        tile.channel = static_cast<int>(number(t + 1) % 5);
        tile.working = number(t) % 2 == 0;
        tile.operation = field(t + 2);
        tile.percent = static_cast<int>(number(t + 3) % 300) - 100;
        tile.lastResult = field(t + 4);
        tile.chip = field(t + 5);
        tile.job = field(t + 6);
        tile.lastChipUtcMs = number(t + 7);
        v.tiles.push_back(tile);
    }
    v.yield.job = field(6);
    v.yield.ok = number(7);
    v.yield.ng = number(8);
    for (size_t h = 0; h < f.size() && h < 30; ++h)
        v.yield.hours.push_back({number(h), number(h + 1) % 1000 - 10, number(h + 2) % 1000 - 10});
    for (size_t i = 0; i < f.size() && i < 60; ++i) {
        records::FailureLine line{number(i),
                                  field(i + 1),
                                  static_cast<int>(number(i + 2) % 3),
                                  field(i + 3),
                                  static_cast<uint64_t>(number(i + 4)),
                                  static_cast<int>(number(i + 5) % 256),
                                  field(i + 6)};
        v.failures.push_back(line);
    }
    v.revision = field(9);

    const std::string page = web::PageHtml(&v, field(10), e);
    if (Count(page, "<script") != 1 || Count(page, "</script") != 1) std::abort();
    if (Count(page, "<tr>") > 51 || Count(page, "<section") != Count(page, "</section>")) std::abort();
    if (Count(page, "<svg") != 1 || Count(page, "</svg>") != 1) std::abort();
    if (web::StateJson(v, e).find('<') != std::string::npos) std::abort();
    if (web::ErrorJson(field(11), e).find('<') != std::string::npos) std::abort();
    for (const std::string& text : f) {
        const std::string escaped = web::EscapeHtml(text);
        if (escaped.find_first_of("<>\"'") != std::string::npos) std::abort();
    }
    return 0;
}
