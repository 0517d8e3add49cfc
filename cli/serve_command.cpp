/*
 * Serves the line's live page from the records until a stop signal arrives. RunServe settles the
 * token, opens the record source, hands it to the web server, announces the address and then stays
 * in Qt's event loop. Each step needs the one before it, and a failure prints its reason and
 * returns before the loop starts.
 */
#include "cli/serve_command.h"

#include "cli/records_command.h"
#include "core/format.h"
#include "core/texts.h"
#include "records/line_view.h"
#include "records/record_db.h"
#include "web/server.h"

#include <QCoreApplication>
#include <QFile>
#include <QSocketNotifier>

#include <cstdio>
#include <sys/signalfd.h>
#include <unistd.h>

namespace tqv::cli {

namespace {

// The token of the options; false with *why when the file cannot give one.
bool TokenOf(const Options& o, std::string* token, std::string* why) {
    // The sources are tried in order: the option, the file, the environment. A token file that
    // gives no token is an error and does not fall through to the environment, while an unset
    // variable yields an empty token and still succeeds.
    if (o.token) {
        *token = *o.token;
        return true;
    }
    if (!o.tokenFile.empty()) {
        QFile file(QString::fromStdString(o.tokenFile));
        if (!file.open(QIODevice::ReadOnly)) {
            *why = "--token-file " + o.tokenFile + ": " + file.errorString().toStdString();
            return false;
        }
        *token = file.readLine(4096).trimmed().toStdString();
        if (token->empty()) {
            *why = "--token-file " + o.tokenFile + ": the first line holds no token";
            return false;
        }
        return true;
    }
    *token = qEnvironmentVariable("TOLVANQV_SERVE_TOKEN").trimmed().toStdString();
    return true;
}

// What the start line names: the shared database without its password, or the file.
std::string Where(const std::optional<std::string>& shared) {
    if (!shared) return records::DefaultLocalPath();
    std::string why;
    const auto url = records::ParseSharedUrl(*shared, &why);
    // An address that cannot be parsed cannot be redacted either, so "?" is shown in place of text
    // that may hold a password.
    return url ? url->Redacted() : "?";
}

} // namespace

int RunServe(const Options& o, int sigFd) {
    const Edition e = o.chinese ? Edition::Chinese : Edition::English;
    std::string token, why;
    if (!TokenOf(o, &token, &why)) {
        std::fprintf(stderr, "tolvanqv-cli: %s\n", why.c_str());
        return 2;
    }
    const std::optional<std::string> shared = SharedRecordsUrl(o);
    std::unique_ptr<records::LineSource> source = records::OpenLineSource(shared.value_or(""), &why);
    if (!source) {
        std::fprintf(stderr, "%s\n", Fmt(msg::RecordsOpenBox(e), Where(shared).c_str(), why.c_str()).c_str());
        return 1;
    }
    const web::ServeSettings settings{o.listenAddress, static_cast<uint16_t>(o.listenPort), token};
    // The server takes over the source here; it must not be used afterwards.
    const std::unique_ptr<web::LineServer> server = web::LineServer::Start(std::move(source), settings, &why);
    if (!server) {
        std::fprintf(
            stderr, "%s\n",
            Fmt(msg::LineListenFailed(e), o.listenAddress.c_str(), o.listenPort, why.c_str()).c_str());
        return 1;
    }
    // An IPv6 address needs brackets to keep its colons apart from the port's: ::1 becomes [::1].
    const std::string host =
        o.listenAddress.find(':') != std::string::npos ? "[" + o.listenAddress + "]" : o.listenAddress;
    std::printf("%s\n",
                Fmt(msg::LineServing(e), host.c_str(), int{server->Port()}, Where(shared).c_str()).c_str());
    // The loop below blocks, so without the flush a program reading this line through a pipe could
    // wait for it until the end.
    std::fflush(stdout);

    std::unique_ptr<QSocketNotifier> stops;
    if (sigFd >= 0) {
        stops = std::make_unique<QSocketNotifier>(sigFd, QSocketNotifier::Read);
        QObject::connect(stops.get(), &QSocketNotifier::activated, [sigFd] {
            signalfd_siginfo info;
            // The read also consumes the signal; left unread, it would keep the descriptor ready
            // and the notifier firing.
            if (read(sigFd, &info, sizeof info) > 0) QCoreApplication::quit();
        });
    }
    QCoreApplication::exec();
    return 0;
}

} // namespace tqv::cli
