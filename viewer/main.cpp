// tolvanqv-records: the production records window, beside the programmer windows.

#include "core/display.h"
#include "core/format.h"
#include "core/texts.h"
#include "records/record_db.h"
#include "viewer/records_window.h"

#include <QApplication>
#include <QLocale>
#include <QMessageBox>
#include <QSettings>
#include <QSysInfo>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "tqv_version.h"

namespace {

constexpr const char* Name = "tolvanqv-records";

constexpr const char* Help = R"(Usage: tolvanqv-records [OPTIONS]

The production records of the TolvanQV-Zeza programmers: the latest chips on record,
newest first, with the filters of "tolvanqv-cli records", and OK/NG per hour of a job.
The window shows the chips as they finish.

The records are the station's own database, or the line's shared database named by
--records, TOLVANQV_RECORDS or shared_url in the [records] settings of the programmer
windows.

Options:
  --records URL  the line's shared database, postgresql://user:password@host/db
  --cn, --en     the Chinese or English texts (default: as the desktop's language)
  -h, --help     show this text
  --version      show the program's version
Qt's own options (-platform, -style, ...) are taken as well.
)";

} // namespace

int main(int argc, char** argv) {
    using namespace tqv;
    std::optional<std::string> url;
    std::optional<Edition> edition;
    // Answered before Qt starts: --help and --version need no display.
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--version") {
            std::printf("%s %s\n", Name, ProgramVersion);
            return 0;
        }
        if (arg == "--help" || arg == "-h") {
            std::fputs(Help, stdout);
            return 0;
        }
    }
    if (!DisplayNamed(argc, argv)) {
        std::fprintf(stderr, "%s\n", Fmt(msg::NoDisplay(Edition::English), Name).c_str());
        return 2;
    }
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QString::fromLatin1(Name));
    const QStringList args = QCoreApplication::arguments();
    for (qsizetype i = 1; i < args.size(); ++i) {
        if (args[i] == "--cn") {
            edition = Edition::Chinese;
        } else if (args[i] == "--en") {
            edition = Edition::English;
        } else if (args[i] == "--records" && i + 1 < args.size()) {
            url = args[++i].toStdString();
        } else if (args[i].startsWith("--records=")) {
            url = args[i].mid(10).toStdString();
        } else {
            std::fprintf(stderr, "%s: unknown option %s\nTry \"%s --help\".\n", Name,
                         args[i].toUtf8().constData(), Name);
            return 2;
        }
    }
    const Edition e = edition.value_or(QLocale::system().language() == QLocale::Chinese ? Edition::Chinese
                                                                                        : Edition::English);
    if (!url) {
        if (const QByteArray env = qgetenv("TOLVANQV_RECORDS"); !env.isEmpty()) {
            url = env.toStdString();
        } else {
            // The programmer windows' settings: the same shared database they write to.
            QSettings settings(QStringLiteral("tolvanqv-zeza"), QStringLiteral("tolvanqv-zeza"));
            const QString shared = settings.value(QStringLiteral("records/shared_url")).toString();
            if (!shared.isEmpty()) url = shared.toStdString();
        }
    }

    std::string why;
    std::unique_ptr<records::Connection> db;
    std::string where;
    if (url) {
        const std::optional<records::SharedUrl> shared = records::ParseSharedUrl(*url, &why);
        where = shared ? shared->Redacted() : std::string("--records");
        if (shared) db = records::Connection::OpenShared(*shared, &why);
    } else {
        where = records::DefaultLocalPath();
        db = records::Connection::OpenLocal(where, &why);
        // A chip cut off by a killed program is shown as what it is.
        if (db) db->MarkAbandoned(QSysInfo::machineHostName().toStdString(), false, &why);
    }
    if (!db) {
        const std::string text = Fmt(msg::RecordsOpenBox(e), where.c_str(), why.c_str());
        std::fprintf(stderr, "%s: %s\n", Name, text.c_str());
        QMessageBox::critical(nullptr, QString::fromUtf8(msg::RecordsWindowTitle(e)),
                              QString::fromStdString(text));
        return 1;
    }
    viewer::RecordsWindow window(std::move(db), e, QString::fromStdString(where));
    window.show();
    return app.exec();
}
