#include "cli/records_command.h"

#include "app/station.h"
#include "cli/output.h"
#include "records/record_db.h"

#include <QDateTime>
#include <QSysInfo>

#include <cstdio>

namespace tqv::cli {

namespace {

std::string Iso(int64_t utcMs) {
    if (utcMs == 0) return "";
    return QDateTime::fromMSecsSinceEpoch(utcMs, Qt::UTC).toString(Qt::ISODateWithMs).toStdString();
}

struct Field {
    const char* name;
    std::string text;
    bool number; // a JSON number (or null when text is empty)
};

std::vector<Field> Fields(const ChipRecord& r) {
    return {
        {"start", Iso(r.startUtcMs), false},
        {"end", Iso(r.endUtcMs), false},
        {"station", r.station, false},
        {"operator", r.operatorName, false},
        {"job", r.job, false},
        {"channel", std::to_string(r.channel), true},
        {"port", r.port, false},
        {"identification", r.identification, false},
        {"firmware", r.firmware, false},
        {"chip", r.chip, false},
        {"family", r.family, false},
        {"operation", r.operation, false},
        {"image", r.imageFile, false},
        {"image_sha256", r.imageSha256, false},
        {"acc", r.acc, false},
        {"crc", r.crc, false},
        {"serial", r.serial ? std::to_string(*r.serial) : std::string(), true},
        {"result", RecordResultName(r.result), false},
        {"code", r.code ? std::to_string(*r.code) : std::string(), true},
        {"text", r.text, false},
        {"cause", r.cause, false},
        {"elapsed_ms", std::to_string(r.elapsedMs), true},
    };
}

// A table cell: one line, so that a hostile text cannot forge a row.
std::string Cell(const std::string& text) {
    std::string out;
    for (const char c : text)
        out += (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) ? ' ' : c;
    return out;
}

} // namespace

std::optional<std::string> SharedRecordsUrl(const Options& o) {
    if (o.records) return o.records;
    const QByteArray env = qgetenv("TOLVANQV_RECORDS");
    if (!env.isEmpty()) return env.toStdString();
    return std::nullopt;
}

std::string StationName(const Options& o) {
    return !o.station.empty() ? o.station : QSysInfo::machineHostName().toStdString();
}

RunRecords::RunRecords(Station& st, const Options& o)
    : keeper(o.chinese ? Edition::Chinese : Edition::English,
             records::KeeperSettings{std::string(), SharedRecordsUrl(o), QSysInfo::machineHostName().toStdString()},
             [](const std::string& line) {
                 std::fprintf(stderr, "%s\n", line.c_str());
                 std::fflush(stderr);
             }),
      builder(st, keeper, RecordSettings{StationName(o), o.operatorName, o.job}) {
    keeper.Open();
}

std::string CsvField(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

int ListRecords(const Options& o) {
    std::string why;
    std::unique_ptr<records::Connection> db;
    const std::optional<std::string> url = SharedRecordsUrl(o);
    if (url) {
        const std::optional<records::SharedUrl> shared = records::ParseSharedUrl(*url, &why);
        if (!shared) {
            std::fprintf(stderr, "tolvanqv-cli: --records: %s\n", why.c_str());
            return 2;
        }
        db = records::Connection::OpenShared(*shared, &why);
        if (!db) {
            std::fprintf(stderr, "tolvanqv-cli: the shared database %s: %s\n", shared->Redacted().c_str(),
                         why.c_str());
            return 1;
        }
    } else {
        const std::string path = records::DefaultLocalPath();
        db = records::Connection::OpenLocal(path, &why);
        if (!db) {
            std::fprintf(stderr, "tolvanqv-cli: the record database %s: %s\n", path.c_str(), why.c_str());
            return 1;
        }
        // A chip cut off by a killed run is shown as what it is, whichever program starts next.
        db->MarkAbandoned(QSysInfo::machineHostName().toStdString(), false, &why);
    }
    RecordFilter f;
    f.since = o.since;
    f.until = o.until;
    if (!o.job.empty()) f.job = o.job;
    if (!o.station.empty()) f.station = o.station;
    f.serial = o.serial;
    if (o.result) f.result = RecordResultFromName(*o.result);
    why.clear();
    const std::vector<ChipRecord> found = db->Query(f, &why);
    if (!why.empty()) {
        std::fprintf(stderr, "tolvanqv-cli: the records could not be read: %s\n", why.c_str());
        return 1;
    }
    if (o.csv) {
        std::string line;
        for (const Field& fl : Fields(ChipRecord{}))
            line += (line.empty() ? "" : ",") + std::string(fl.name);
        std::printf("%s\r\n", line.c_str());
    }
    for (const ChipRecord& r : found) {
        const std::vector<Field> fields = Fields(r);
        std::string line;
        if (o.json) {
            for (const Field& fl : fields) {
                line += line.empty() ? "{" : ",";
                line += JsonString(fl.name) + ":";
                line += fl.number ? (fl.text.empty() ? "null" : fl.text) : JsonString(fl.text);
            }
            line += "}";
        } else if (o.csv) {
            for (const Field& fl : fields)
                line += (line.empty() ? "" : ",") + CsvField(fl.text);
        } else {
            // The operator's view: the fields a line asks about first.
            auto pad = [](std::string t, size_t w) {
                if (t.size() < w) t.resize(w, ' ');
                return t;
            };
            line = Iso(r.startUtcMs) + " C" + std::to_string(r.channel) + " " +
                   pad(RecordResultName(r.result), 10) + " " + pad(Cell(r.operation), 10) + " " +
                   pad(Cell(r.chip), 16) + " " + pad(Cell(r.station), 10) + " " + Cell(r.job) + " " +
                   (r.serial ? "S/N " + std::to_string(*r.serial) : std::string("-")) + " " + Cell(r.text);
        }
        std::printf("%s%s", line.c_str(), o.csv ? "\r\n" : "\n");
    }
    std::fflush(stdout);
    return 0;
}

} // namespace tqv::cli
