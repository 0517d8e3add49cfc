#pragma once
// The line's page as text: the HTML of the page, the JSON answer its script polls, and
// the rules for what a browser sends (token, cookie, language). Plain C++ over strings,
// so that every rule about untrusted text can be tested and fuzzed without a server.

#include "core/edition.h"
#include "core/records.h"
#include "records/line_view.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace tqv::web {

// Text for an HTML element or a quoted attribute: & < > " ' become references, and
// control characters and broken UTF-8 become U+FFFD, so a record's text can never open
// markup or break the page's encoding.
std::string EscapeHtml(std::string_view text);
// A JSON string literal, quotes included; "<", ">", "&" and U+2028/2029 are escaped as
// well, so the literal stays inert even where a browser meets it inside HTML.
std::string JsonString(std::string_view text);

// The page's language: Chinese for "?lang=cn"; English for "?lang=en"; otherwise
// Chinese when the browser's Accept-Language puts a "zh" tag above every "en" tag.
Edition PageEdition(std::string_view langQuery, std::string_view acceptLanguage);

// The value of cookie `name` in a Cookie header, empty when it is not there.
std::string CookieValue(std::string_view cookieHeader, std::string_view name);
// Equal strings, in a time that depends only on their lengths' maximum.
bool SameSecret(std::string_view a, std::string_view b);

// The name of the cookie that keeps the token after the first visit, and what it holds:
// the token's SHA-256 in hex, never the token itself.
inline constexpr std::string_view TokenCookie = "tqv_token";
std::string TokenCookieValue(std::string_view token);

// UTC milliseconds as "2024-05-06T14:03:27Z", empty for 0.
std::string IsoUtc(int64_t utcMs);

// A channel still at work that has not reported for this long belongs to a station that
// stopped (killed, or cut off from the database): its tile says so instead of showing it
// at work for ever.
inline constexpr int64_t SilentAfterMs = 3 * LiveStateHeartbeatMs;
bool Silent(const records::LiveTile& tile, int64_t nowUtcMs);
// The view's revision, and which tiles have fallen silent by now: a station going
// silent changes nothing in the records, but changes the page.
std::string PageRevision(const records::LineView& view, int64_t nowUtcMs);

// The pieces of the page that change: the tiles, the yield with its chart, the failures.
// nowUtcMs 0: no tile is judged silent.
std::string TilesHtml(const records::LineView& view, Edition e, int64_t nowUtcMs = 0);
std::string YieldHtml(const records::JobYield& yield, Edition e);
std::string FailuresHtml(const records::LineView& view, Edition e);
// The bar chart of OK and NG chips per hour, as an inline SVG element.
std::string YieldChartSvg(const records::JobYield& yield, Edition e);

// The answer of /state: {"revision":..,"tiles":..,"yield":..,"failures":..} with the
// pieces as HTML strings; or {"error":..} with the reason the records cannot be read.
std::string StateJson(const records::LineView& view, Edition e, int64_t nowUtcMs = 0);
std::string ErrorJson(const std::string& why, Edition e);

// The page's inline script and style; the Content-Security-Policy allows exactly these.
std::string_view PageScript();
std::string_view PageStyle();
std::string ContentSecurityPolicy();

// The whole page. view null: the records could not be read, for the reason `why`.
std::string PageHtml(const records::LineView* view, const std::string& why, Edition e, int64_t nowUtcMs = 0);

} // namespace tqv::web
