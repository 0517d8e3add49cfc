// The shared records database's URL, as --records, a setting or the environment give it:
// whatever the text, it is taken or refused with a reason. A URL taken names a database,
// passes on every option it was given and no other, each as one key=value of the few
// keys taken, so that nothing in it can add a connection option of its own, and its
// redacted form never shows the password.

#include "records/record_db.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>

namespace {

void Require(bool condition, const char* what, const std::string& url) {
    if (condition) return;
    std::fprintf(stderr, "broken: %s\n  url: %s\n", what, url.c_str());
    std::abort();
}

bool Taken(std::string_view key) {
    return key == "sslmode" || key == "sslrootcert" || key == "sslcert" || key == "sslkey" ||
           key == "connect_timeout" || key == "application_name";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string why;
    const auto url = tqv::records::ParseSharedUrl(text, &why);
    if (!url) {
        Require(!why.empty(), "a refused URL says why", text);
        return 0;
    }
    Require(!url->database.empty(), "a URL taken names its database", text);
    Require(url->port >= 0 && url->port <= 65535, "the port is a port", text);

    // The options: key=value pieces, keys among those taken, each key once.
    std::map<std::string, std::string> options;
    std::string_view rest = url->options;
    while (!rest.empty()) {
        const size_t end = rest.find(';');
        const std::string_view piece = rest.substr(0, end);
        const size_t eq = piece.find('=');
        Require(eq != std::string_view::npos, "every option is key=value", text);
        const std::string key(piece.substr(0, eq)), value(piece.substr(eq + 1));
        Require(Taken(key), "only the options that say how to reach the server", text);
        Require(value.find('=') == std::string::npos, "a value holds no '='", text);
        Require(options.emplace(key, value).second, "each option once", text);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    }
    Require(options.count("connect_timeout") == 1, "a connection time-out is always set", text);
    // Every option the URL gave (other than host, which is the server's) is passed on, with
    // the last value given.
    const std::string_view beforeFragment = std::string_view(text).substr(0, text.find('#'));
    const size_t query = beforeFragment.find('?');
    if (query != std::string::npos) {
        std::string_view q = beforeFragment.substr(query + 1);
        while (!q.empty()) {
            const size_t end = q.find('&');
            const std::string_view item = q.substr(0, end);
            const std::string key(item.substr(0, item.find('=')));
            // A key written with escapes is compared only as the parser decodes it.
            if (key.find('%') == std::string::npos && key != "host" && !key.empty())
                Require(options.count(key) == 1, "an option given is passed on", text);
            q = end == std::string_view::npos ? std::string_view() : q.substr(end + 1);
        }
    }

    const std::string& password = url->password;
    const std::string shown = url->Redacted();
    const bool apart = password.find_first_of(":*@/") == std::string::npos &&
                       url->user.find(password) == std::string::npos &&
                       url->host.find(password) == std::string::npos &&
                       url->database.find(password) == std::string::npos &&
                       std::to_string(url->port).find(password) == std::string::npos &&
                       std::string("postgresql").find(password) == std::string::npos;
    if (!password.empty() && apart)
        Require(shown.find(password) == std::string::npos, "no password shown", text);
    return 0;
}
