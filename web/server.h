#pragma once
// The line's page over HTTP: read-only, GET and HEAD of two paths, on Qt HTTP Server.
// Runs on the thread's Qt event loop; nothing happens while no browser asks.

#include "records/line_view.h"

#include <cstdint>
#include <memory>
#include <string>

namespace tqv::web {

struct ServeSettings {
    std::string address = "127.0.0.1";
    uint16_t port = 0; // 0: a free port, see LineServer::Port()
    // Asked of every browser when not empty: "?token=" once, then the cookie it sets.
    std::string token;
};

// Longest request head (request line and header fields) answered; a longer one gets 431.
inline constexpr size_t MaxHeadBytes = 8192;

class LineServer {
public:
    virtual ~LineServer() = default;
    virtual uint16_t Port() const = 0;
    // Listens at once; nullptr with *why when the address cannot be listened on.
    static std::unique_ptr<LineServer> Start(std::unique_ptr<records::LineSource> source,
                                             const ServeSettings& settings, std::string* why);
};

} // namespace tqv::web
