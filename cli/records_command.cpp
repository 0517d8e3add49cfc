/*
 * Chooses the record database, gives a run the objects that write to it, and prints its contents
 * for the records command. ListRecords opens the database through OpenRecords, turns the options
 * into a filter, and prints either the chips themselves or, through Summarize, their yield. Both
 * take the same filter and offer JSON lines, CSV or a padded table. Errors go to standard error
 * and results to standard output, so a script can read the results alone.
 */
#include "cli/records_command.h"

#include "app/station.h"
#include "cli/output.h"
#include "records/record_db.h"

#include <QDate>
#include <QDateTime>
#include <QSysInfo>

#include <cstdio>

namespace tqv::cli {

namespace {

std::string Iso(int64_t utcMs) {
    // Zero stands for a time that was not recorded, such as the end of an unfinished chip, and
    // prints as empty text, not as 1970.
    if (utcMs == 0) return "";
    return QDateTime::fromMSecsSinceEpoch(utcMs, Qt::UTC).toString(Qt::ISODateWithMs).toStdString();
}

// One named value of a record, already turned into text, so that the CSV and JSON writers need not
// know the record's types.
struct Field {
    const char* name;
    std::string text;
    bool number; // a JSON number (or null when text is empty)
};

// The single list behind the CSV header, the CSV rows and the JSON objects: a field added here
// appears in all three, and moving one moves its CSV column. An absent serial or code becomes
// empty text, which keeps it apart from a real 0.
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
    // Each control byte becomes one space, so the cell keeps its length in bytes.
    std::string out;
    for (const char c : text)
        out += (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) ? ' ' : c;
    return out;
}

} // namespace

// The option wins over the environment whenever it is given. An environment variable that is set
// but empty counts as not set, which leads OpenRecords to the local database.
std::optional<std::string> SharedRecordsUrl(const Options& o) {
    if (o.records) return o.records;
    const QByteArray env = qgetenv("TOLVANQV_RECORDS");
    if (!env.isEmpty()) return env.toStdString();
    return std::nullopt;
}

std::string StationName(const Options& o) {
    return !o.station.empty() ? o.station : QSysInfo::machineHostName().toStdString();
}

// The keeper is built first because the builder and the live reporter are both constructed with
// it; that order comes from the member declarations in RunRecords, not from this list, so keep it
// there. The database is opened once all three exist. The keeper gets the host name even when the
// options name another station, and OpenRecords uses that same host name to mark abandoned chips.
RunRecords::RunRecords(Station& st, const Options& o)
    : keeper(o.chinese ? Edition::Chinese : Edition::English,
             records::KeeperSettings{std::string(), SharedRecordsUrl(o),
                                     QSysInfo::machineHostName().toStdString()},
             [](const std::string& line) {
                 std::fprintf(stderr, "%s\n", line.c_str());
                 std::fflush(stderr);
             }),
      builder(st, keeper, RecordSettings{StationName(o), o.operatorName, o.job}),
      live(st, keeper, RecordSettings{StationName(o), o.operatorName, o.job}) {
    keeper.Open();
}

// A field holding a comma, a quote or a line break is wrapped in quotes and its own quotes are
// doubled: a,"b" becomes "a,""b""". Other text is returned unchanged.
std::string CsvField(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

namespace {

// The database the records command reads: the shared one of the options, else the
// station's own. Null, with the message printed, when it cannot be opened.
std::unique_ptr<records::Connection> OpenRecords(const Options& o, int* status) {
    std::string why;
    std::unique_ptr<records::Connection> db;
    const std::optional<std::string> url = SharedRecordsUrl(o);
    if (url) {
        // An address that cannot be parsed is a mistake on the command line and gives status 2; a
        // database that parses but will not open gives 1. On success the status is left as the
        // caller set it.
        const std::optional<records::SharedUrl> shared = records::ParseSharedUrl(*url, &why);
        if (!shared) {
            std::fprintf(stderr, "tolvanqv-cli: --records: %s\n", why.c_str());
            *status = 2;
            return nullptr;
        }
        db = records::Connection::OpenShared(*shared, &why);
        if (!db) {
            // The redacted form is printed so that the password in the address does not reach the
            // terminal or a script's log.
            std::fprintf(stderr, "tolvanqv-cli: the shared database %s: %s\n", shared->Redacted().c_str(),
                         why.c_str());
            *status = 1;
            return nullptr;
        }
    } else {
        // Abandoned chips are marked in this branch alone: listing a shared database does not make
        // that call.
        const std::string path = records::DefaultLocalPath();
        db = records::Connection::OpenLocal(path, &why);
        if (!db) {
            std::fprintf(stderr, "tolvanqv-cli: the record database %s: %s\n", path.c_str(), why.c_str());
            *status = 1;
            return nullptr;
        }
        // A chip cut off by a killed run is shown as what it is, whichever program starts next.
        db->MarkAbandoned(QSysInfo::machineHostName().toStdString(), false, &why);
    }
    return db;
}

// An option left out puts no condition on its field. The station is taken straight from the
// options, not from StationName, whose host name default would hide the chips of other stations in
// a shared database.
RecordFilter FilterOf(const Options& o) {
    RecordFilter f;
    f.since = o.since;
    f.until = o.until;
    if (!o.job.empty()) f.job = o.job;
    if (!o.station.empty()) f.station = o.station;
    f.serial = o.serial;
    if (o.result) f.result = RecordResultFromName(*o.result);
    return f;
}

// Takes whole days counted from 1 January 1970, so 31 gives 1970-02-01.
std::string Day(int64_t day) {
    return QDate(1970, 1, 1).addDays(day).toString(Qt::ISODate).toStdString();
}

// OK of all counted, to four places: what a spreadsheet takes as a fraction.
std::string Rate(int64_t ok, int64_t total) {
    // No chips at all gives 0.0000, not a division by zero. QString::number writes a decimal point
    // in any locale, which CSV and JSON both need. 3 of 4 gives 0.7500.
    return QString::number(total ? static_cast<double>(ok) / static_cast<double>(total) : 0.0, 'f', 4)
        .toStdString();
}

std::string Percent(int64_t ok, int64_t total) {
    return QString::number(total ? 100.0 * static_cast<double>(ok) / static_cast<double>(total) : 0.0, 'f', 1)
               .toStdString() +
           "%";
}

// Prints one line for each group the database returns, with its yield. A failed query is told by
// its message, not by an empty result: no matching chips is a normal answer and returns 0.
int Summarize(const Options& o, records::Connection& db) {
    std::string why;
    const std::vector<records::Connection::Yield> rows = db.Summary(FilterOf(o), &why);
    if (!why.empty()) {
        std::fprintf(stderr, "tolvanqv-cli: the records could not be read: %s\n", why.c_str());
        return 1;
    }
    // These names must stay in the order of the values joined in the CSV branch below, since
    // nothing else ties the two together.
    if (o.csv) std::printf("day,job,chip,station,channel,ok,ng,unfinished,total,rate\r\n");
    auto column = [](std::string t, size_t w, bool right = false) {
        t = Cell(t);
        // Pads but does not cut: a longer cell is shown whole and pushes the rest of its row to
        // the right. Numbers are padded on the left so that their digits line up.
        if (t.size() < w) t.insert(right ? t.begin() : t.end(), w - t.size(), ' ');
        return t;
    };
    if (!o.json && !o.csv)
        std::printf("%s\n", (column("day", 10) + " " + column("job", 16) + " " + column("chip", 16) + " " +
                             column("station", 12) + " " + column("ch", 2, true) + " " +
                             column("ok", 8, true) + " " + column("ng", 8, true) + " " +
                             column("unfinished", 10, true) + " " + column("rate", 6, true))
                                .c_str());
    int64_t ok = 0, ng = 0, unfinished = 0;
    for (const records::Connection::Yield& y : rows) {
        // Unfinished chips count against the yield: 8 ok, 1 ng and 1 unfinished make a total of 10
        // and a rate of 0.8000.
        const int64_t total = y.ok + y.ng + y.unfinished;
        ok += y.ok;
        ng += y.ng;
        unfinished += y.unfinished;
        std::string line;
        if (o.json) {
            line = "{\"day\":" + JsonString(Day(y.day)) + ",\"job\":" + JsonString(y.job) +
                   ",\"chip\":" + JsonString(y.chip) + ",\"station\":" + JsonString(y.station) +
                   ",\"channel\":" + std::to_string(y.channel) + ",\"ok\":" + std::to_string(y.ok) +
                   ",\"ng\":" + std::to_string(y.ng) + ",\"unfinished\":" + std::to_string(y.unfinished) +
                   ",\"total\":" + std::to_string(total) + ",\"rate\":" + Rate(y.ok, total) + "}";
        } else if (o.csv) {
            line = Day(y.day) + "," + CsvField(y.job) + "," + CsvField(y.chip) + "," + CsvField(y.station) +
                   "," + std::to_string(y.channel) + "," + std::to_string(y.ok) + "," + std::to_string(y.ng) +
                   "," + std::to_string(y.unfinished) + "," + std::to_string(total) + "," + Rate(y.ok, total);
        } else {
            line = column(Day(y.day), 10) + " " + column(y.job, 16) + " " + column(y.chip, 16) + " " +
                   column(y.station, 12) + " " + column(std::to_string(y.channel), 2, true) + " " +
                   column(std::to_string(y.ok), 8, true) + " " + column(std::to_string(y.ng), 8, true) + " " +
                   column(std::to_string(y.unfinished), 10, true) + " " +
                   column(Percent(y.ok, total), 6, true);
        }
        std::printf("%s%s", line.c_str(), o.csv ? "\r\n" : "\n");
    }
    // The closing row is for a human reader; JSON and CSV get the groups alone, so a script that
    // adds them up does not count chips twice. Its rate comes from the summed counts, not from
    // averaging the rows, so large groups weigh more.
    if (!o.json && !o.csv) {
        const int64_t total = ok + ng + unfinished;
        std::printf("%s\n",
                    (column("total", 10) + " " + column("", 16) + " " + column("", 16) + " " +
                     column("", 12) + " " + column("", 2) + " " + column(std::to_string(ok), 8, true) + " " +
                     column(std::to_string(ng), 8, true) + " " +
                     column(std::to_string(unfinished), 10, true) + " " + column(Percent(ok, total), 6, true))
                        .c_str());
    }
    std::fflush(stdout);
    return 0;
}

} // namespace

// OpenRecords has already printed its message when it returns null, so its status is passed on. As
// in Summarize, finding nothing is a success.
int ListRecords(const Options& o) {
    int status = 0;
    const std::unique_ptr<records::Connection> db = OpenRecords(o, &status);
    if (!db) return status;
    if (o.summary) return Summarize(o, *db);
    std::string why;
    const std::vector<ChipRecord> found = db->Query(FilterOf(o), &why);
    if (!why.empty()) {
        std::fprintf(stderr, "tolvanqv-cli: the records could not be read: %s\n", why.c_str());
        return 1;
    }
    if (o.csv) {
        std::string line;
        // An empty record is enough here, because the field names do not depend on its values.
        for (const Field& fl : Fields(ChipRecord{}))
            line += (line.empty() ? "" : ",") + std::string(fl.name);
        std::printf("%s\r\n", line.c_str());
    }
    for (const ChipRecord& r : found) {
        const std::vector<Field> fields = Fields(r);
        std::string line;
        if (o.json) {
            for (const Field& fl : fields) {
                // The empty line marks the first field, which opens the object; the later ones
                // follow a comma.
                line += line.empty() ? "{" : ",";
                line += JsonString(fl.name) + ":";
                // Numbers go in without quotes, and one without a value becomes null: a chip with
                // no serial number gives "serial":null, while a missing text gives "".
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
