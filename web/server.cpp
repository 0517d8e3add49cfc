/*
 * Serves the line's page and its polled JSON state over HTTP. A request passes a size check, a
 * method check, then the token check if one is set, and only then the path check and the records.
 * The view of the records is shared by all requests and read again only when a request finds it
 * older than the interval, so a read happens inside the request that needs it. Every answer leaves
 * through one function that adds the same protective headers. The server must be listening before
 * it is handed out, which the factory at the end sees to.
 */
#include "web/server.h"

#include "web/page.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpServer>
#include <QUrlQuery>
#include <QtHttpServer/QAbstractHttpServer>
#include <QtHttpServer/QHttpServerRequest>
#include <QtHttpServer/QHttpServerResponder>

#include <optional>
#include <utility>
#include <vector>

namespace tqv::web {

namespace {

using Status = QHttpServerResponder::StatusCode;
using Headers = std::vector<std::pair<QByteArray, QByteArray>>;

// A fresh view at most this often: any number of open pages cost one read of the records
// per interval.
constexpr qint64 ReadIntervalMs = 250;

class Server final : public QAbstractHttpServer, public LineServer {
public:
    // An empty token leaves tokenCookie_ empty, and that emptiness is what later switches the
    // token check off. The cookie value and the policy are computed once here because they stay
    // the same for every request.
    Server(std::unique_ptr<records::LineSource> source, const ServeSettings& settings)
        : source_(std::move(source)), settings_(settings),
          tokenCookie_(settings.token.empty() ? std::string() : TokenCookieValue(settings.token)),
          policy_(QByteArray::fromStdString(ContentSecurityPolicy())) {}

    bool Listen(std::string* why) {
        // The server is the socket's parent, so the early returns below leak nothing: the socket
        // goes when the server is destroyed.
        auto* tcp = new QTcpServer(this);
        QHostAddress address;
        if (!address.setAddress(QString::fromStdString(settings_.address))) {
            if (why) *why = "\"" + settings_.address + "\" is not an IP address";
            return false;
        }
        if (!tcp->listen(address, settings_.port)) {
            if (why) *why = tcp->errorString().toStdString();
            return false;
        }
        // Read back from the socket, since a configured port of 0 lets the system choose one.
        port_ = tcp->serverPort();
        bind(tcp);
        return true;
    }

    uint16_t Port() const override { return port_; }

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override {
        Answer(request, makeResponder(request, socket));
        return true;
    }

    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override {
        Plain(makeResponder(request, socket), Status::NotFound, false);
    }

private:
    // Each branch answers exactly once and returns, because the responder is moved away with the
    // answer. The token is checked before the path, so a browser without it gets 403 for an
    // unknown path too, not 404.
    void Answer(const QHttpServerRequest& request, QHttpServerResponder&& out) {
        const bool head = request.method() == QHttpServerRequest::Method::Head;
        if (HeadBytes(request) > MaxHeadBytes)
            return Plain(std::move(out), Status::RequestHeaderFieldsTooLarge, head);
        if (request.method() != QHttpServerRequest::Method::Get && !head)
            return Plain(std::move(out), Status::MethodNotAllowed, false, {{"Allow", "GET, HEAD"}});

        const QUrlQuery query = request.query();
        const std::string path = request.url().path().toStdString();
        if (!tokenCookie_.empty()) {
            const std::string given = query.queryItemValue("token", QUrl::FullyDecoded).toStdString();
            // Both sides are SHA-256 in hex and so equally long, whatever length was typed. A
            // wrong token is not refused here: the request goes on to the cookie check, and a good
            // cookie still lets it in.
            if (query.hasQueryItem("token") && SameSecret(TokenCookieValue(given), tokenCookie_)) {
                // Keep it in a cookie and take it out of the address bar and the history.
                QUrlQuery rest(query);
                // The other items survive: "/state?token=x&lang=cn" leads to "/state?lang=cn", and
                // "/other?token=x" leads to "/".
                rest.removeAllQueryItems("token");
                // Only to a page of its own, whatever path came with the token.
                const QByteArray location =
                    QByteArray(path == "/state" ? "/state" : "/") +
                    (rest.isEmpty() ? QByteArray() : "?" + rest.toString(QUrl::FullyEncoded).toUtf8());
                return Plain(
                    std::move(out), Status::SeeOther, head,
                    {{"Location", location},
                     {"Set-Cookie", QByteArray::fromStdString(std::string(TokenCookie) + "=" + tokenCookie_ +
                                                              "; Path=/; HttpOnly; SameSite=Strict")}});
            }
            // A missing cookie gives an empty string, which cannot match because tokenCookie_ is
            // not empty in this branch.
            const std::string cookie = CookieValue(request.value("Cookie").toStdString(), TokenCookie);
            if (!SameSecret(cookie, tokenCookie_)) return Plain(std::move(out), Status::Forbidden, head);
        }
        if (path != "/" && path != "/state") return Plain(std::move(out), Status::NotFound, head);

        const Edition edition = PageEdition(query.queryItemValue("lang").toStdString(),
                                            request.value("Accept-Language").toStdString());
        std::string why;
        const records::LineView* view = View(&why);
        // One clock reading serves both the revision and the body, so they agree on which tiles
        // are silent.
        const int64_t now = QDateTime::currentMSecsSinceEpoch();
        if (path == "/")
            return Send(std::move(out), Status::Ok, "text/html; charset=utf-8",
                        QByteArray::fromStdString(PageHtml(view, why, edition, now)), head);
        // Without a view the page itself still goes out with 200 and the reason in it; only the
        // polled state reports 503.
        if (!view)
            return Send(std::move(out), Status::ServiceUnavailable, "application/json",
                        QByteArray::fromStdString(ErrorJson(why, edition)), head);
        // The page already shows this revision: nothing to send.
        if (query.hasQueryItem("rev") &&
            query.queryItemValue("rev", QUrl::FullyDecoded).toStdString() == PageRevision(*view, now))
            return Send(std::move(out), Status::NoContent, "", QByteArray(), true);
        Send(std::move(out), Status::Ok, "application/json",
             QByteArray::fromStdString(StateJson(*view, edition, now)), head);
    }

    // What the browser sent before the body: request line and header fields, as counted
    // on the wire.
    static size_t HeadBytes(const QHttpServerRequest& request) {
        size_t n = static_cast<size_t>(request.url().toEncoded().size()) + 16;
        // The four extra bytes are the colon, space and line end around a field: "Host: ab" counts
        // 4 + 2 + 4 = 10.
        for (const auto& [name, value] : request.headers())
            n += static_cast<size_t>(name.size() + value.size()) + 4;
        return n;
    }

    const records::LineView* View(std::string* why) {
        // The timer is invalid until the first request, which therefore always reads. It restarts
        // before the read, so a failed read is also kept for the interval rather than retried by
        // every request.
        if (!read_.isValid() || read_.elapsed() >= ReadIntervalMs) {
            read_.start();
            view_ = source_->Read(&why_);
        }
        *why = why_;
        // Points into view_, so it holds only until the next read replaces it; use it within the
        // same request.
        return view_ ? &*view_ : nullptr;
    }

    void Send(QHttpServerResponder&& out, Status status, const QByteArray& type, const QByteArray& body,
              bool head, const Headers& extra = {}) {
        QHttpServerResponder r(std::move(out));
        r.writeStatusLine(status);
        if (!type.isEmpty()) r.writeHeader("Content-Type", type);
        // For HEAD this is still the length of the body that GET would send, though none follows.
        // A 204 answer carries no length.
        if (status != Status::NoContent) r.writeHeader("Content-Length", QByteArray::number(body.size()));
        r.writeHeader("Cache-Control", "no-store");
        r.writeHeader("X-Content-Type-Options", "nosniff");
        r.writeHeader("Referrer-Policy", "no-referrer");
        r.writeHeader("X-Frame-Options", "DENY");
        r.writeHeader("Content-Security-Policy", policy_);
        for (const auto& [name, value] : extra)
            r.writeHeader(name, value);
        r.writeBody(head ? QByteArray() : body);
    }

    // An error or a redirect: its status line as the body, nothing of the records.
    void Plain(QHttpServerResponder&& out, Status status, bool head, const Headers& extra = {}) {
        Send(std::move(out), status, "text/plain; charset=utf-8", Reason(status) + "\n", head, extra);
    }

    static QByteArray Reason(Status status) {
        static const std::pair<Status, const char*> Reasons[] = {
            {Status::SeeOther, "303 See Other"},
            {Status::Forbidden, "403 Forbidden"},
            {Status::NotFound, "404 Not Found"},
            {Status::MethodNotAllowed, "405 Method Not Allowed"},
            {Status::RequestHeaderFieldsTooLarge, "431 Request Header Fields Too Large"},
        };
        for (const auto& [code, text] : Reasons)
            if (code == status) return text;
        // A status missing from the table still gets a body, its bare number, such as "503".
        return QByteArray::number(static_cast<int>(status));
    }

    std::unique_ptr<records::LineSource> source_;
    ServeSettings settings_;
    std::string tokenCookie_;
    QByteArray policy_;
    uint16_t port_ = 0;
    QElapsedTimer read_;
    // Empty when the last read failed; why_ then carries the reason to the page or the JSON error.
    std::optional<records::LineView> view_;
    std::string why_;
};

} // namespace

std::unique_ptr<LineServer> LineServer::Start(std::unique_ptr<records::LineSource> source,
                                              const ServeSettings& settings, std::string* why) {
    auto server = std::make_unique<Server>(std::move(source), settings);
    // On failure the server is destroyed here, and the record source it took over goes with it.
    if (!server->Listen(why)) return nullptr;
    return server;
}

} // namespace tqv::web
