#include "records/record_db.h"

#include <QAtomicInteger>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QUrl>
#include <QUrlQuery>
#include <QVariant>

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <tuple>
#include <csignal>
#include <unistd.h>

namespace tqv::records {

namespace {

QAtomicInteger<int> connectionCount;

// An empty text is an empty text, never NULL: the PostgreSQL driver binds a null
// QString as NULL.
QString Q(const std::string& s) {
    return s.empty() ? QStringLiteral("") : QString::fromStdString(s);
}
std::string S(const QVariant& v) {
    return v.toString().toStdString();
}

bool Fail(std::string* why, const QString& text) {
    if (why) *why = text.toStdString();
    return false;
}
bool Fail(std::string* why, const QSqlError& e) {
    return Fail(why, e.text());
}

// The columns of a record, in the order of the statements below.
constexpr const char* Columns =
    "uid, owner, start_utc_ms, end_utc_ms, station, operator, job, channel, port, identification, "
    "firmware, chip, family, operation, image_file, image_sha256, acc, crc, serial, result, code, "
    "text, cause, elapsed_ms";
constexpr const char* Placeholders = "?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?";

void BindRecord(QSqlQuery& q, const ChipRecord& r) {
    q.addBindValue(QVariant::fromValue<qlonglong>(r.startUtcMs));
    q.addBindValue(QVariant::fromValue<qlonglong>(r.endUtcMs));
    q.addBindValue(Q(r.station));
    q.addBindValue(Q(r.operatorName));
    q.addBindValue(Q(r.job));
    q.addBindValue(r.channel);
    q.addBindValue(Q(r.port));
    q.addBindValue(Q(r.identification));
    q.addBindValue(Q(r.firmware));
    q.addBindValue(Q(r.chip));
    q.addBindValue(Q(r.family));
    q.addBindValue(Q(r.operation));
    q.addBindValue(Q(r.imageFile));
    q.addBindValue(Q(r.imageSha256));
    q.addBindValue(Q(r.acc));
    q.addBindValue(Q(r.crc));
    q.addBindValue(r.serial ? QVariant::fromValue<qlonglong>(static_cast<qlonglong>(*r.serial))
                            : QVariant(QMetaType::fromType<qlonglong>()));
    q.addBindValue(QString::fromUtf8(RecordResultName(r.result)));
    q.addBindValue(r.code ? QVariant(*r.code) : QVariant(QMetaType::fromType<int>()));
    q.addBindValue(Q(r.text));
    q.addBindValue(Q(r.cause));
    q.addBindValue(QVariant::fromValue<qlonglong>(r.elapsedMs));
}

// Reads the columns from `first` on, in the order of Columns after uid and owner.
ChipRecord ReadRecord(const QSqlQuery& q, int first) {
    ChipRecord r;
    int i = first;
    r.startUtcMs = q.value(i++).toLongLong();
    r.endUtcMs = q.value(i++).toLongLong();
    r.station = S(q.value(i++));
    r.operatorName = S(q.value(i++));
    r.job = S(q.value(i++));
    r.channel = q.value(i++).toInt();
    r.port = S(q.value(i++));
    r.identification = S(q.value(i++));
    r.firmware = S(q.value(i++));
    r.chip = S(q.value(i++));
    r.family = S(q.value(i++));
    r.operation = S(q.value(i++));
    r.imageFile = S(q.value(i++));
    r.imageSha256 = S(q.value(i++));
    r.acc = S(q.value(i++));
    r.crc = S(q.value(i++));
    if (!q.value(i).isNull()) r.serial = static_cast<uint64_t>(q.value(i).toLongLong());
    ++i;
    r.result = RecordResultFromName(S(q.value(i++))).value_or(RecordResult::Unfinished);
    if (!q.value(i).isNull()) r.code = q.value(i).toInt();
    ++i;
    r.text = S(q.value(i++));
    r.cause = S(q.value(i++));
    r.elapsedMs = q.value(i++).toLongLong();
    return r;
}

// Each step brings the schema from the version before it to its own; a database is
// brought up step by step, each in its own transaction.
struct Step {
    int version;
    std::vector<const char*> sqlite, postgres;
};

const std::vector<Step>& Steps() {
    static const std::vector<Step> steps{
        {1,
         {"CREATE TABLE chip_records (id INTEGER PRIMARY KEY AUTOINCREMENT, uid TEXT NOT NULL UNIQUE, "
          "owner TEXT NOT NULL, start_utc_ms INTEGER NOT NULL, end_utc_ms INTEGER NOT NULL, station TEXT NOT NULL, "
          "operator TEXT NOT NULL, job TEXT NOT NULL, channel INTEGER NOT NULL, port TEXT NOT NULL, "
          "identification TEXT NOT NULL, firmware TEXT NOT NULL, chip TEXT NOT NULL, family TEXT NOT NULL, "
          "operation TEXT NOT NULL, image_file TEXT NOT NULL, image_sha256 TEXT NOT NULL, acc TEXT NOT NULL, "
          "crc TEXT NOT NULL, serial INTEGER, result TEXT NOT NULL, code INTEGER, text TEXT NOT NULL, "
          "cause TEXT NOT NULL, elapsed_ms INTEGER NOT NULL)",
          "CREATE INDEX chip_records_start ON chip_records (start_utc_ms)",
          "CREATE INDEX chip_records_job ON chip_records (job, start_utc_ms)",
          "CREATE INDEX chip_records_running ON chip_records (result) WHERE result = 'running'",
          "CREATE TABLE outbox (id INTEGER PRIMARY KEY AUTOINCREMENT, record_id INTEGER NOT NULL "
          "REFERENCES chip_records (id))"},
         {"CREATE TABLE chip_records (id BIGSERIAL PRIMARY KEY, uid TEXT NOT NULL UNIQUE, owner TEXT NOT NULL, "
          "start_utc_ms BIGINT NOT NULL, end_utc_ms BIGINT NOT NULL, station TEXT NOT NULL, operator TEXT NOT NULL, "
          "job TEXT NOT NULL, channel INTEGER NOT NULL, port TEXT NOT NULL, identification TEXT NOT NULL, "
          "firmware TEXT NOT NULL, chip TEXT NOT NULL, family TEXT NOT NULL, operation TEXT NOT NULL, "
          "image_file TEXT NOT NULL, image_sha256 TEXT NOT NULL, acc TEXT NOT NULL, crc TEXT NOT NULL, "
          "serial BIGINT, result TEXT NOT NULL, code INTEGER, text TEXT NOT NULL, cause TEXT NOT NULL, "
          "elapsed_ms BIGINT NOT NULL)",
          "CREATE INDEX chip_records_start ON chip_records (start_utc_ms)",
          "CREATE INDEX chip_records_job ON chip_records (job, start_utc_ms)"}},
        // The serial-number ledger: a row per job that holds its count, and a row per
        // number handed out.
        {2,
         {"CREATE TABLE serial_jobs (job TEXT PRIMARY KEY, first_number INTEGER NOT NULL, step INTEGER NOT NULL, "
          "next_number INTEGER NOT NULL)",
          "CREATE TABLE serial_numbers (job TEXT NOT NULL, number INTEGER NOT NULL, state TEXT NOT NULL, "
          "owner TEXT NOT NULL, channel INTEGER, taken_utc_ms INTEGER NOT NULL, burned_utc_ms INTEGER, "
          "PRIMARY KEY (job, number))",
          "CREATE INDEX serial_numbers_released ON serial_numbers (job, number) WHERE state = 'released'",
          "CREATE INDEX chip_records_serial ON chip_records (job, serial)"},
         {"CREATE TABLE serial_jobs (job TEXT PRIMARY KEY, first_number BIGINT NOT NULL, step BIGINT NOT NULL, "
          "next_number BIGINT NOT NULL)",
          "CREATE TABLE serial_numbers (job TEXT NOT NULL, number BIGINT NOT NULL, state TEXT NOT NULL, "
          "owner TEXT NOT NULL, channel INTEGER, taken_utc_ms BIGINT NOT NULL, burned_utc_ms BIGINT, "
          "PRIMARY KEY (job, number))",
          "CREATE INDEX serial_numbers_released ON serial_numbers (job, number) WHERE state = 'released'",
          "CREATE INDEX chip_records_serial ON chip_records (job, serial)"}},
        // What a page of the whole line reads: the stations' live states, the OK and NG
        // of each job and hour, kept by triggers so that a long history is never counted
        // again, and the failures newest first.
        {3,
         {"CREATE TABLE live_states (station TEXT NOT NULL, channel INTEGER NOT NULL, working INTEGER NOT "
          "NULL, "
          "operation TEXT NOT NULL, percent INTEGER NOT NULL, last_result TEXT NOT NULL, chip TEXT NOT NULL, "
          "job TEXT NOT NULL, last_chip_utc_ms INTEGER NOT NULL, updated_utc_ms INTEGER NOT NULL, "
          "PRIMARY KEY (station, channel))",
          "CREATE TABLE job_hours (job TEXT NOT NULL, hour INTEGER NOT NULL, ok INTEGER NOT NULL, "
          "ng INTEGER NOT NULL, PRIMARY KEY (job, hour))",
          "INSERT INTO job_hours (job, hour, ok, ng) SELECT job, start_utc_ms / 3600000, "
          "SUM(CASE WHEN result = 'ok' THEN 1 ELSE 0 END), SUM(CASE WHEN result = 'ng' THEN 1 ELSE 0 END) "
          "FROM chip_records WHERE result IN ('ok', 'ng') GROUP BY job, start_utc_ms / 3600000",
          "CREATE TRIGGER job_hours_insert AFTER INSERT ON chip_records WHEN NEW.result IN ('ok', 'ng') "
          "BEGIN "
          "INSERT INTO job_hours (job, hour, ok, ng) VALUES (NEW.job, NEW.start_utc_ms / 3600000, "
          "CASE WHEN NEW.result = 'ok' THEN 1 ELSE 0 END, CASE WHEN NEW.result = 'ng' THEN 1 ELSE 0 END) "
          "ON CONFLICT (job, hour) DO UPDATE SET ok = ok + excluded.ok, ng = ng + excluded.ng; END",
          "CREATE TRIGGER job_hours_update_old AFTER UPDATE ON chip_records WHEN OLD.result IN ('ok', 'ng') "
          "BEGIN "
          "UPDATE job_hours SET ok = ok - CASE WHEN OLD.result = 'ok' THEN 1 ELSE 0 END, "
          "ng = ng - CASE WHEN OLD.result = 'ng' THEN 1 ELSE 0 END "
          "WHERE job = OLD.job AND hour = OLD.start_utc_ms / 3600000; END",
          "CREATE TRIGGER job_hours_update_new AFTER UPDATE ON chip_records WHEN NEW.result IN ('ok', 'ng') "
          "BEGIN "
          "INSERT INTO job_hours (job, hour, ok, ng) VALUES (NEW.job, NEW.start_utc_ms / 3600000, "
          "CASE WHEN NEW.result = 'ok' THEN 1 ELSE 0 END, CASE WHEN NEW.result = 'ng' THEN 1 ELSE 0 END) "
          "ON CONFLICT (job, hour) DO UPDATE SET ok = ok + excluded.ok, ng = ng + excluded.ng; END",
          "CREATE TRIGGER job_hours_delete AFTER DELETE ON chip_records WHEN OLD.result IN ('ok', 'ng') "
          "BEGIN "
          "UPDATE job_hours SET ok = ok - CASE WHEN OLD.result = 'ok' THEN 1 ELSE 0 END, "
          "ng = ng - CASE WHEN OLD.result = 'ng' THEN 1 ELSE 0 END "
          "WHERE job = OLD.job AND hour = OLD.start_utc_ms / 3600000; END",
          "CREATE INDEX chip_records_failures ON chip_records (end_utc_ms, id) WHERE result = 'ng'"},
         {"CREATE TABLE live_states (station TEXT NOT NULL, channel INTEGER NOT NULL, working BOOLEAN NOT "
          "NULL, "
          "operation TEXT NOT NULL, percent INTEGER NOT NULL, last_result TEXT NOT NULL, chip TEXT NOT NULL, "
          "job TEXT NOT NULL, last_chip_utc_ms BIGINT NOT NULL, updated_utc_ms BIGINT NOT NULL, "
          "PRIMARY KEY (station, channel))",
          "CREATE TABLE job_hours (job TEXT NOT NULL, hour BIGINT NOT NULL, ok BIGINT NOT NULL, "
          "ng BIGINT NOT NULL, PRIMARY KEY (job, hour))",
          "INSERT INTO job_hours (job, hour, ok, ng) SELECT job, start_utc_ms / 3600000, "
          "SUM(CASE WHEN result = 'ok' THEN 1 ELSE 0 END), SUM(CASE WHEN result = 'ng' THEN 1 ELSE 0 END) "
          "FROM chip_records WHERE result IN ('ok', 'ng') GROUP BY job, start_utc_ms / 3600000",
          "CREATE FUNCTION tqv_job_hours() RETURNS trigger LANGUAGE plpgsql AS $$\n"
          "BEGIN\n"
          "  IF TG_OP IN ('UPDATE', 'DELETE') THEN\n"
          "    IF OLD.result IN ('ok', 'ng') THEN\n"
          "      UPDATE job_hours SET ok = ok - CASE WHEN OLD.result = 'ok' THEN 1 ELSE 0 END,\n"
          "        ng = ng - CASE WHEN OLD.result = 'ng' THEN 1 ELSE 0 END\n"
          "        WHERE job = OLD.job AND hour = OLD.start_utc_ms / 3600000;\n"
          "    END IF;\n"
          "  END IF;\n"
          "  IF TG_OP IN ('INSERT', 'UPDATE') THEN\n"
          "    IF NEW.result IN ('ok', 'ng') THEN\n"
          "      INSERT INTO job_hours AS h (job, hour, ok, ng) VALUES (NEW.job, NEW.start_utc_ms / "
          "3600000,\n"
          "        CASE WHEN NEW.result = 'ok' THEN 1 ELSE 0 END, CASE WHEN NEW.result = 'ng' THEN 1 ELSE 0 "
          "END)\n"
          "        ON CONFLICT (job, hour) DO UPDATE SET ok = h.ok + excluded.ok, ng = h.ng + excluded.ng;\n"
          "    END IF;\n"
          "  END IF;\n"
          "  RETURN NULL;\n"
          "END\n"
          "$$",
          "CREATE TRIGGER job_hours_count AFTER INSERT OR UPDATE OR DELETE ON chip_records FOR EACH ROW "
          "EXECUTE FUNCTION tqv_job_hours()",
          "CREATE INDEX chip_records_failures ON chip_records (end_utc_ms, id) WHERE result = 'ng'"}},
    };
    return steps;
}

} // namespace

std::string SharedUrl::Redacted() const {
    std::string s = "postgresql://";
    if (!user.empty()) s += user + (password.empty() ? "" : ":***") + "@";
    s += host + ":" + std::to_string(port) + "/" + database;
    return s;
}

std::optional<SharedUrl> ParseSharedUrl(const std::string& text, std::string* why) {
    const QUrl url(Q(text), QUrl::StrictMode);
    if (!url.isValid() || (url.scheme() != "postgresql" && url.scheme() != "postgres")) {
        if (why) *why = "not a postgresql://user:password@host:port/database URL";
        return std::nullopt;
    }
    SharedUrl u;
    u.host = url.host().toStdString();
    u.user = url.userName(QUrl::FullyDecoded).toStdString();
    u.password = url.password(QUrl::FullyDecoded).toStdString();
    u.port = url.port(5432);
    u.database = url.path(QUrl::FullyDecoded).mid(1).toStdString();
    // A few seconds at most: a server that is away must not hold the uploads for long.
    // Each key once, in the order first given, with the last value given: a time-out of
    // the URL's own takes the default's place and leaves the options before it alone.
    std::vector<std::pair<std::string, std::string>> options = {{"connect_timeout", "3"}};
    const QUrlQuery query(url);
    for (const auto& [key, value] : query.queryItems(QUrl::FullyDecoded)) {
        if (key == "host") {
            u.host = value.toStdString(); // a socket directory
            continue;
        }
        // Only the options that say how to reach the server and how safely.
        if (key != "sslmode" && key != "sslrootcert" && key != "sslcert" && key != "sslkey" &&
            key != "connect_timeout" && key != "application_name") {
            if (why) *why = "the option \"" + key.toStdString() + "\" is not taken";
            return std::nullopt;
        }
        if (value.contains(';') || value.contains('=')) {
            if (why) *why = "the option \"" + key.toStdString() + "\" has a bad value";
            return std::nullopt;
        }
        const std::string name = key.toStdString();
        const auto same =
            std::find_if(options.begin(), options.end(), [&](const auto& o) { return o.first == name; });
        if (same != options.end())
            same->second = value.toStdString();
        else
            options.emplace_back(name, value.toStdString());
    }
    for (const auto& [name, value] : options)
        u.options += (u.options.empty() ? "" : ";") + name + "=" + value;
    if (u.database.empty()) {
        if (why) *why = "the URL names no database";
        return std::nullopt;
    }
    return u;
}

std::string DefaultLocalPath() {
    const QByteArray given = qgetenv("TOLVANQV_RECORDS_DB");
    if (!given.isEmpty()) return given.toStdString();
    // One folder for the windows and the command line, whatever each calls itself.
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return QDir(dir).filePath("tolvanqv-zeza/records.sqlite").toStdString();
}

Connection::~Connection() {
    liveWrite_.reset();
    const QString name = db_.connectionName();
    db_.close();
    db_ = QSqlDatabase();
    QSqlDatabase::removeDatabase(name);
}

std::unique_ptr<Connection> Connection::OpenLocal(const std::string& path, std::string* why) {
    if (!QSqlDatabase::isDriverAvailable("QSQLITE")) {
        Fail(why, QString("the Qt SQLite driver (libqt6sql6-sqlite) is not installed"));
        return nullptr;
    }
    const QFileInfo info(Q(path));
    if (!QDir().mkpath(info.absolutePath())) {
        Fail(why, "cannot create the folder " + info.absolutePath());
        return nullptr;
    }
    const QString name = QString("tqv-records-%1").arg(connectionCount.fetchAndAddRelaxed(1));
    std::unique_ptr<Connection> c(new Connection(QSqlDatabase::addDatabase("QSQLITE", name), false));
    c->db_.setDatabaseName(info.absoluteFilePath());
    c->db_.setConnectOptions("QSQLITE_BUSY_TIMEOUT=10000");
    if (!c->db_.open()) {
        Fail(why, c->db_.lastError());
        return nullptr;
    }
    QSqlQuery q(c->db_);
    // WAL lets a reader look while a station writes; FULL makes each committed record
    // survive a power cut, not only a killed program.
    for (const char* pragma : {"PRAGMA journal_mode=WAL", "PRAGMA synchronous=FULL", "PRAGMA foreign_keys=ON"})
        if (!q.exec(pragma)) {
            Fail(why, q.lastError());
            return nullptr;
        }
    if (!c->Migrate(why)) return nullptr;
    return c;
}

std::unique_ptr<Connection> Connection::OpenShared(const SharedUrl& url, std::string* why) {
    if (!QSqlDatabase::isDriverAvailable("QPSQL")) {
        Fail(why, QString("the Qt PostgreSQL driver (libqt6sql6-psql) is not installed"));
        return nullptr;
    }
    const QString name = QString("tqv-records-%1").arg(connectionCount.fetchAndAddRelaxed(1));
    std::unique_ptr<Connection> c(new Connection(QSqlDatabase::addDatabase("QPSQL", name), true));
    c->db_.setHostName(Q(url.host));
    c->db_.setPort(url.port);
    c->db_.setUserName(Q(url.user));
    c->db_.setPassword(Q(url.password));
    c->db_.setDatabaseName(Q(url.database));
    c->db_.setConnectOptions(Q(url.options));
    if (!c->db_.open()) {
        // The driver's text names the server, never the password.
        Fail(why, c->db_.lastError().databaseText().trimmed());
        return nullptr;
    }
    QSqlQuery q(c->db_);
    q.exec("SET client_min_messages TO WARNING");
    if (!c->Migrate(why)) return nullptr;
    return c;
}

int Connection::Version() {
    QSqlQuery q(db_);
    if (!q.exec("SELECT MAX(version) FROM schema_version") || !q.next()) return 0;
    return q.value(0).toInt();
}

bool Connection::Migrate(std::string* why) {
    QSqlQuery q(db_);
    if (!q.exec("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)")) return Fail(why, q.lastError());
    const int have = Version();
    if (have > SchemaVersion)
        return Fail(why, QString("the database has schema version %1, newer than this program's %2")
                             .arg(have)
                             .arg(SchemaVersion));
    for (const Step& step : Steps()) {
        if (step.version <= have) continue;
        if (!db_.transaction()) return Fail(why, db_.lastError());
        // Two stations may start together on one new shared database: the second waits
        // here for the first one's schema and then finds it.
        if (shared_) {
            QSqlQuery lock(db_);
            if (!lock.exec("LOCK TABLE schema_version IN EXCLUSIVE MODE")) {
                db_.rollback();
                return Fail(why, lock.lastError());
            }
            if (Version() >= step.version) {
                db_.commit();
                continue;
            }
        }
        for (const char* sql : shared_ ? step.postgres : step.sqlite) {
            QSqlQuery s(db_);
            if (!s.exec(sql)) {
                const QSqlError e = s.lastError();
                db_.rollback();
                return Fail(why, e);
            }
        }
        QSqlQuery v(db_);
        v.prepare("INSERT INTO schema_version (version) VALUES (?)");
        v.addBindValue(step.version);
        if (!v.exec() || !db_.commit()) {
            const QSqlError e = v.lastError();
            db_.rollback();
            return Fail(why, e);
        }
    }
    return true;
}

std::optional<int64_t> Connection::Insert(const ChipRecord& r, const std::string& uid, const std::string& owner,
                                          std::string* why) {
    QSqlQuery q(db_);
    q.prepare(QString("INSERT INTO chip_records (%1) VALUES (%2)").arg(Columns, Placeholders));
    q.addBindValue(Q(uid));
    q.addBindValue(Q(owner));
    BindRecord(q, r);
    if (!q.exec()) {
        Fail(why, q.lastError());
        return std::nullopt;
    }
    return q.lastInsertId().toLongLong();
}

bool Connection::Complete(int64_t id, const ChipRecord& r, bool queue, std::string* why) {
    if (!db_.transaction()) return Fail(why, db_.lastError());
    QSqlQuery q(db_);
    q.prepare("UPDATE chip_records SET start_utc_ms = ?, end_utc_ms = ?, station = ?, operator = ?, job = ?, "
              "channel = ?, port = ?, identification = ?, firmware = ?, chip = ?, family = ?, operation = ?, "
              "image_file = ?, image_sha256 = ?, acc = ?, crc = ?, serial = ?, result = ?, code = ?, text = ?, "
              "cause = ?, elapsed_ms = ? WHERE id = ?");
    BindRecord(q, r);
    q.addBindValue(QVariant::fromValue<qlonglong>(id));
    bool ok = q.exec() && q.numRowsAffected() == 1;
    QSqlError e = q.lastError();
    if (ok && queue) {
        QSqlQuery o(db_);
        o.prepare("INSERT INTO outbox (record_id) VALUES (?)");
        o.addBindValue(QVariant::fromValue<qlonglong>(id));
        ok = o.exec();
        e = o.lastError();
    }
    if (!ok) {
        db_.rollback();
        return Fail(why, e.isValid() ? e.text() : QString("the record to complete is not there"));
    }
    if (!db_.commit()) return Fail(why, db_.lastError());
    return true;
}

int Connection::MarkAbandoned(const std::string& host, bool queue, std::string* why) {
    QSqlQuery find(db_);
    find.prepare("SELECT id, owner FROM chip_records WHERE result = ? AND owner LIKE ? ORDER BY id");
    find.addBindValue(QString::fromUtf8(RecordResultName(RecordResult::Running)));
    find.addBindValue(Q(host) + "/%");
    if (!find.exec()) {
        Fail(why, find.lastError());
        return 0;
    }
    std::vector<int64_t> gone;
    const std::string prefix = host + "/";
    while (find.next()) {
        const std::string owner = S(find.value(1));
        if (!ProcessAlive(owner.substr(prefix.size()))) gone.push_back(find.value(0).toLongLong());
    }
    find.finish();
    int marked = 0;
    for (int64_t id : gone) {
        if (!db_.transaction()) break;
        QSqlQuery u(db_);
        u.prepare("UPDATE chip_records SET result = ? WHERE id = ? AND result = ?");
        u.addBindValue(QString::fromUtf8(RecordResultName(RecordResult::Unfinished)));
        u.addBindValue(QVariant::fromValue<qlonglong>(id));
        u.addBindValue(QString::fromUtf8(RecordResultName(RecordResult::Running)));
        bool ok = u.exec();
        const bool changed = ok && u.numRowsAffected() == 1;
        if (ok && changed && queue) {
            QSqlQuery o(db_);
            o.prepare("INSERT INTO outbox (record_id) VALUES (?)");
            o.addBindValue(QVariant::fromValue<qlonglong>(id));
            ok = o.exec();
        }
        if (!ok) {
            db_.rollback();
            Fail(why, u.lastError());
            break;
        }
        db_.commit();
        marked += changed ? 1 : 0;
    }
    return marked;
}

std::vector<Connection::Waiting> Connection::Outbox(int limit, std::string* why) {
    std::vector<Waiting> out;
    QSqlQuery q(db_);
    q.prepare(QString("SELECT o.id, r.%1 FROM outbox o JOIN chip_records r ON r.id = o.record_id "
                      "ORDER BY o.id LIMIT ?")
                  .arg(QString(Columns).replace(", ", ", r.")));
    q.addBindValue(limit);
    if (!q.exec()) {
        Fail(why, q.lastError());
        return out;
    }
    while (q.next())
        out.push_back({q.value(0).toLongLong(), S(q.value(1)), ReadRecord(q, 3)});
    return out;
}

bool Connection::Dequeue(int64_t outboxId, std::string* why) {
    QSqlQuery q(db_);
    q.prepare("DELETE FROM outbox WHERE id = ?");
    q.addBindValue(QVariant::fromValue<qlonglong>(outboxId));
    return q.exec() || Fail(why, q.lastError());
}

int Connection::OutboxSize() {
    QSqlQuery q(db_);
    if (!q.exec("SELECT COUNT(*) FROM outbox") || !q.next()) return 0;
    return q.value(0).toInt();
}

bool Connection::Upload(const Waiting& w, std::string* why) {
    QSqlQuery q(db_);
    // The record's uid makes a second try of a record whose first try did arrive (the
    // answer was lost) change nothing.
    q.prepare(QString("INSERT INTO chip_records (%1) VALUES (%2) ON CONFLICT (uid) DO NOTHING")
                  .arg(Columns, Placeholders));
    q.addBindValue(Q(w.uid));
    q.addBindValue(QStringLiteral(""));
    BindRecord(q, w.record);
    return q.exec() || Fail(why, q.lastError());
}

bool Connection::WriteLive(const LiveState& s, std::string* why) {
    if (!liveWrite_) {
        liveWrite_.emplace(db_);
        if (!liveWrite_->prepare(
            "INSERT INTO live_states (station, channel, working, operation, percent, last_result, chip, job, "
            "last_chip_utc_ms, updated_utc_ms) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?) "
            "ON CONFLICT (station, channel) DO UPDATE SET working = excluded.working, "
            "operation = excluded.operation, percent = excluded.percent, "
            // A program started anew has ended no chip yet: the channel's last chip is still
            // the one its run before ended.
            "last_result = CASE WHEN excluded.last_result = '' THEN live_states.last_result "
            "ELSE excluded.last_result END, "
            "chip = excluded.chip, job = excluded.job, "
            "last_chip_utc_ms = CASE WHEN excluded.last_chip_utc_ms = 0 THEN live_states.last_chip_utc_ms "
            "ELSE excluded.last_chip_utc_ms END, "
            "updated_utc_ms = excluded.updated_utc_ms "
            "WHERE live_states.updated_utc_ms <= excluded.updated_utc_ms")) {
            const QSqlError error = liveWrite_->lastError();
            liveWrite_.reset();
            return Fail(why, error);
        }
    }
    QSqlQuery& q = *liveWrite_;
    const QVariant values[] = {Q(s.station),
                               s.channel,
                               s.working,
                               Q(s.operation),
                               s.percent,
                               Q(s.lastResult),
                               Q(s.chip),
                               Q(s.job),
                               QVariant::fromValue<qlonglong>(s.lastChipUtcMs),
                               QVariant::fromValue<qlonglong>(s.updatedUtcMs)};
    for (int i = 0; i < static_cast<int>(std::size(values)); ++i)
        q.bindValue(i, values[i]);
    if (q.exec()) {
        q.finish();
        return true;
    }
    // A connection the server dropped takes its prepared statement with it.
    const QSqlError error = q.lastError();
    liveWrite_.reset();
    return Fail(why, error);
}

std::vector<LiveState> Connection::LiveStates(std::string* why) {
    std::vector<LiveState> out;
    QSqlQuery q(db_);
    q.setForwardOnly(true);
    // Byte order of the names on both databases, whatever the server's own collation.
    const QString order = shared_ ? "ORDER BY station COLLATE \"C\", channel" : "ORDER BY station, channel";
    if (!q.exec(
            "SELECT station, channel, working, operation, percent, last_result, chip, job, last_chip_utc_ms, "
            "updated_utc_ms FROM live_states " +
            order)) {
        Fail(why, q.lastError());
        return out;
    }
    while (q.next()) {
        LiveState s;
        s.station = S(q.value(0));
        s.channel = q.value(1).toInt();
        s.working = q.value(2).toBool();
        s.operation = S(q.value(3));
        s.percent = q.value(4).toInt();
        s.lastResult = S(q.value(5));
        s.chip = S(q.value(6));
        s.job = S(q.value(7));
        s.lastChipUtcMs = q.value(8).toLongLong();
        s.updatedUtcMs = q.value(9).toLongLong();
        out.push_back(std::move(s));
    }
    return out;
}

namespace {

// The conditions of a filter, each with its bound value.
QString Where(const RecordFilter& f, QVariantList& values) {
    QString sql = " WHERE 1 = 1";
    if (f.since) {
        sql += " AND start_utc_ms >= ?";
        values << QVariant::fromValue<qlonglong>(*f.since);
    }
    if (f.until) {
        sql += " AND start_utc_ms < ?";
        values << QVariant::fromValue<qlonglong>(*f.until);
    }
    if (f.job) {
        sql += " AND job = ?";
        values << Q(*f.job);
    }
    if (f.station) {
        sql += " AND station = ?";
        values << Q(*f.station);
    }
    if (f.serial) {
        sql += " AND serial = ?";
        values << QVariant::fromValue<qlonglong>(static_cast<qlonglong>(*f.serial));
    }
    if (f.result) {
        sql += " AND result = ?";
        values << QString::fromUtf8(RecordResultName(*f.result));
    }
    return sql;
}

QString Named(RecordResult r) {
    return QString::fromUtf8(RecordResultName(r));
}

// The record columns after id, as ReadRecord(q, 3) reads them.
QString Selected() {
    return QString("SELECT id, uid, owner, %1 FROM chip_records").arg(QString(Columns).remove("uid, owner, "));
}

bool Run(QSqlQuery& q, const QString& sql, const QVariantList& values, std::string* why) {
    q.setForwardOnly(true);
    if (!q.prepare(sql)) return Fail(why, q.lastError());
    for (const QVariant& v : values)
        q.addBindValue(v);
    return q.exec() || Fail(why, q.lastError());
}

std::vector<Connection::Keyed> ReadKeyed(QSqlQuery& q) {
    std::vector<Connection::Keyed> out;
    while (q.next())
        out.push_back({q.value(0).toLongLong(), ReadRecord(q, 3)});
    return out;
}

} // namespace

std::vector<ChipRecord> Connection::Query(const RecordFilter& f, std::string* why) {
    QVariantList values;
    const QString sql = Selected() + Where(f, values) + " ORDER BY start_utc_ms, id";
    QSqlQuery q(db_);
    std::vector<ChipRecord> out;
    if (!Run(q, sql, values, why)) return out;
    while (q.next())
        out.push_back(ReadRecord(q, 3));
    return out;
}

std::vector<Connection::Yield> Connection::Summary(const RecordFilter& f, std::string* why) {
    // The day is the integer part of the start in days, the same division on both
    // databases; the counts are the database's, so a long history never crosses the wire.
    QVariantList values{Named(RecordResult::Ok), Named(RecordResult::Ng), Named(RecordResult::Unfinished)};
    QString sql = "SELECT job, chip, station, channel, start_utc_ms / 86400000, "
                  "SUM(CASE WHEN result = ? THEN 1 ELSE 0 END), SUM(CASE WHEN result = ? THEN 1 ELSE 0 END), "
                  "SUM(CASE WHEN result = ? THEN 1 ELSE 0 END) FROM chip_records";
    sql += Where(f, values) + " AND result <> ?";
    values << Named(RecordResult::Running);
    sql += " GROUP BY job, chip, station, channel, start_utc_ms / 86400000 "
           "ORDER BY 5, job, chip, station, channel";
    QSqlQuery q(db_);
    std::vector<Yield> out;
    if (!Run(q, sql, values, why)) return out;
    while (q.next()) {
        Yield y;
        y.job = S(q.value(0));
        y.chip = S(q.value(1));
        y.station = S(q.value(2));
        y.channel = q.value(3).toInt();
        y.day = q.value(4).toLongLong();
        y.ok = q.value(5).toLongLong();
        y.ng = q.value(6).toLongLong();
        y.unfinished = q.value(7).toLongLong();
        out.push_back(y);
    }
    return out;
}

std::vector<Connection::Keyed> Connection::Newest(const RecordFilter& f, std::optional<PageKey> before, int limit,
                                                  std::string* why) {
    QVariantList values;
    QString sql = Selected() + Where(f, values);
    if (before) {
        sql += " AND (start_utc_ms, id) < (?, ?)";
        values << QVariant::fromValue<qlonglong>(before->startUtcMs) << QVariant::fromValue<qlonglong>(before->id);
    }
    sql += " ORDER BY start_utc_ms DESC, id DESC LIMIT ?";
    values << limit;
    QSqlQuery q(db_);
    if (!Run(q, sql, values, why)) return {};
    return ReadKeyed(q);
}

std::vector<Connection::Keyed> Connection::Newer(const RecordFilter& f, PageKey after, int limit, std::string* why) {
    QVariantList values;
    QString sql = Selected() + Where(f, values) + " AND (start_utc_ms, id) > (?, ?)";
    values << QVariant::fromValue<qlonglong>(after.startUtcMs) << QVariant::fromValue<qlonglong>(after.id);
    sql += " ORDER BY start_utc_ms DESC, id DESC LIMIT ?";
    values << limit;
    QSqlQuery q(db_);
    if (!Run(q, sql, values, why)) return {};
    return ReadKeyed(q);
}

std::vector<Connection::Keyed> Connection::ByIds(const std::vector<int64_t>& ids, std::string* why) {
    if (ids.empty()) return {};
    QVariantList values;
    QString marks;
    for (const int64_t id : ids) {
        marks += marks.isEmpty() ? "?" : ", ?";
        values << QVariant::fromValue<qlonglong>(id);
    }
    QSqlQuery q(db_);
    if (!Run(q, Selected() + " WHERE id IN (" + marks + ")", values, why)) return {};
    return ReadKeyed(q);
}

int64_t Connection::NewestId(std::string* why) {
    QSqlQuery q(db_);
    if (!Run(q, "SELECT MAX(id) FROM chip_records", {}, why) || !q.next()) return 0;
    return q.value(0).toLongLong();
}

std::vector<Connection::HourCount> Connection::Hourly(const RecordFilter& f, std::string* why) {
    QVariantList values{Named(RecordResult::Ok), Named(RecordResult::Ng)};
    const QString sql = "SELECT start_utc_ms / 3600000, SUM(CASE WHEN result = ? THEN 1 ELSE 0 END), "
                        "SUM(CASE WHEN result = ? THEN 1 ELSE 0 END) FROM chip_records" +
                        Where(f, values) + " GROUP BY start_utc_ms / 3600000 ORDER BY 1";
    QSqlQuery q(db_);
    std::vector<HourCount> out;
    if (!Run(q, sql, values, why)) return out;
    while (q.next())
        out.push_back({q.value(0).toLongLong(), q.value(1).toLongLong(), q.value(2).toLongLong()});
    return out;
}

namespace {

constexpr const char* NumberOut = "out";
constexpr const char* NumberReleased = "released";
constexpr const char* NumberBurned = "burned";

QVariant Big(int64_t v) {
    return QVariant::fromValue<qlonglong>(v);
}

// Within a transaction: the lowest number of the job given back, if any.
std::optional<uint32_t> LowestReleased(QSqlDatabase& db, const std::string& job, QSqlError* error) {
    QSqlQuery q(db);
    q.prepare("SELECT MIN(number) FROM serial_numbers WHERE job = ? AND state = ?");
    q.addBindValue(Q(job));
    q.addBindValue(QString(NumberReleased));
    if (!q.exec()) {
        *error = q.lastError();
        return std::nullopt;
    }
    if (!q.next() || q.value(0).isNull()) return std::nullopt;
    return static_cast<uint32_t>(q.value(0).toLongLong());
}

} // namespace

std::optional<Connection::Taken> Connection::TakeSerial(const std::string& job, uint32_t first, uint32_t step,
                                                        const std::string& owner, int64_t nowUtcMs,
                                                        std::string* why) {
    if (!db_.transaction()) {
        Fail(why, db_.lastError());
        return std::nullopt;
    }
    QSqlError error;
    const auto abort = [&](const QSqlError& e) -> std::optional<Taken> {
        db_.rollback();
        Fail(why, e.isValid() ? e.text() : QString("the job's count is not there"));
        return std::nullopt;
    };
    Taken t;
    QSqlQuery add(db_);
    add.prepare("INSERT INTO serial_jobs (job, first_number, step, next_number) VALUES (?, ?, ?, ?) "
                "ON CONFLICT (job) DO NOTHING");
    add.addBindValue(Q(job));
    add.addBindValue(Big(first));
    add.addBindValue(Big(step));
    add.addBindValue(Big(first));
    if (!add.exec()) return abort(add.lastError());
    t.known = add.numRowsAffected() == 0;
    // The job's row is held until the commit: a second station taking a number of the
    // same job waits here, and then sees this take done.
    QSqlQuery row(db_);
    row.prepare(shared_ ? "SELECT next_number, step FROM serial_jobs WHERE job = ? FOR UPDATE"
                        : "SELECT next_number, step FROM serial_jobs WHERE job = ?");
    row.addBindValue(Q(job));
    if (!row.exec() || !row.next()) return abort(row.lastError());
    uint32_t next = static_cast<uint32_t>(row.value(0).toLongLong());
    const uint32_t jobStep = static_cast<uint32_t>(row.value(1).toLongLong());
    row.finish();
    if (const std::optional<uint32_t> low = LowestReleased(db_, job, &error)) {
        t.number = *low;
        QSqlQuery u(db_);
        u.prepare("UPDATE serial_numbers SET state = ?, owner = ?, channel = NULL, taken_utc_ms = ? "
                  "WHERE job = ? AND number = ?");
        u.addBindValue(QString(NumberOut));
        u.addBindValue(Q(owner));
        u.addBindValue(Big(nowUtcMs));
        u.addBindValue(Q(job));
        u.addBindValue(Big(t.number));
        if (!u.exec()) return abort(u.lastError());
    } else {
        if (error.isValid()) return abort(error);
        t.number = next;
        next += jobStep; // the count wraps as the four bytes in the chip do
        QSqlQuery u(db_);
        u.prepare("UPDATE serial_jobs SET next_number = ? WHERE job = ?");
        u.addBindValue(Big(next));
        u.addBindValue(Q(job));
        if (!u.exec()) return abort(u.lastError());
        QSqlQuery n(db_);
        n.prepare("INSERT INTO serial_numbers (job, number, state, owner, taken_utc_ms) VALUES (?, ?, ?, ?, ?) "
                  "ON CONFLICT (job, number) DO UPDATE SET state = excluded.state, owner = excluded.owner, "
                  "channel = NULL, taken_utc_ms = excluded.taken_utc_ms, burned_utc_ms = NULL");
        n.addBindValue(Q(job));
        n.addBindValue(Big(t.number));
        n.addBindValue(QString(NumberOut));
        n.addBindValue(Q(owner));
        n.addBindValue(Big(nowUtcMs));
        if (!n.exec()) return abort(n.lastError());
    }
    t.next = next;
    const std::optional<uint32_t> low = LowestReleased(db_, job, &error);
    if (error.isValid()) return abort(error);
    t.following = low.value_or(next);
    if (!db_.commit()) return abort(db_.lastError());
    return t;
}

bool Connection::ReleaseSerial(const std::string& job, uint32_t number, std::string* why) {
    QSqlQuery q(db_);
    q.prepare("UPDATE serial_numbers SET state = ?, channel = NULL WHERE job = ? AND number = ? AND state = ?");
    q.addBindValue(QString(NumberReleased));
    q.addBindValue(Q(job));
    q.addBindValue(Big(number));
    q.addBindValue(QString(NumberOut));
    return q.exec() || Fail(why, q.lastError());
}

bool Connection::BurnSerial(const std::string& job, uint32_t number, int channel, int64_t nowUtcMs,
                            std::string* why) {
    QSqlQuery q(db_);
    q.prepare("UPDATE serial_numbers SET state = ?, channel = ?, burned_utc_ms = ? WHERE job = ? AND number = ?");
    q.addBindValue(QString(NumberBurned));
    q.addBindValue(channel);
    q.addBindValue(Big(nowUtcMs));
    q.addBindValue(Q(job));
    q.addBindValue(Big(number));
    return q.exec() || Fail(why, q.lastError());
}

std::optional<uint32_t> Connection::FollowingSerial(const std::string& job, std::string* why) {
    QSqlError error;
    if (const std::optional<uint32_t> low = LowestReleased(db_, job, &error)) return low;
    if (error.isValid()) {
        Fail(why, error);
        return std::nullopt;
    }
    QSqlQuery q(db_);
    q.prepare("SELECT next_number FROM serial_jobs WHERE job = ?");
    q.addBindValue(Q(job));
    if (!q.exec()) {
        Fail(why, q.lastError());
        return std::nullopt;
    }
    if (!q.next()) return std::nullopt;
    return static_cast<uint32_t>(q.value(0).toLongLong());
}

bool Connection::AdvanceSerial(const std::string& job, uint32_t first, uint32_t step, uint32_t next,
                               std::string* why) {
    QSqlQuery q(db_);
    q.prepare("INSERT INTO serial_jobs (job, first_number, step, next_number) VALUES (?, ?, ?, ?) "
              "ON CONFLICT (job) DO UPDATE SET next_number = excluded.next_number "
              "WHERE serial_jobs.next_number < excluded.next_number");
    q.addBindValue(Q(job));
    q.addBindValue(Big(first));
    q.addBindValue(Big(step));
    q.addBindValue(Big(next));
    return q.exec() || Fail(why, q.lastError());
}

int Connection::ReleaseAbandonedSerials(const std::string& host, std::string* why) {
    QSqlQuery find(db_);
    find.prepare("SELECT job, number, owner FROM serial_numbers WHERE state = ? AND owner LIKE ?");
    find.addBindValue(QString(NumberOut));
    find.addBindValue(Q(host) + "/%");
    if (!find.exec()) {
        Fail(why, find.lastError());
        return 0;
    }
    std::vector<std::tuple<std::string, uint32_t, std::string>> gone;
    const std::string prefix = host + "/";
    while (find.next()) {
        const std::string owner = S(find.value(2));
        if (!ProcessAlive(owner.substr(prefix.size())))
            gone.emplace_back(S(find.value(0)), static_cast<uint32_t>(find.value(1).toLongLong()), owner);
    }
    find.finish();
    int released = 0;
    for (const auto& [job, number, owner] : gone) {
        QSqlQuery u(db_);
        // Only if it is still the dead process's: a live one may have taken it since.
        u.prepare("UPDATE serial_numbers SET state = ? WHERE job = ? AND number = ? AND state = ? AND owner = ?");
        u.addBindValue(QString(NumberReleased));
        u.addBindValue(Q(job));
        u.addBindValue(Big(number));
        u.addBindValue(QString(NumberOut));
        u.addBindValue(Q(owner));
        if (!u.exec()) {
            Fail(why, u.lastError());
            break;
        }
        released += u.numRowsAffected() == 1 ? 1 : 0;
    }
    return released;
}

std::vector<std::pair<uint32_t, std::string>> Connection::SerialNumbers(const std::string& job, std::string* why) {
    std::vector<std::pair<uint32_t, std::string>> out;
    QSqlQuery q(db_);
    if (!Run(q, "SELECT number, state FROM serial_numbers WHERE job = ? ORDER BY number", {Q(job)}, why)) return out;
    while (q.next())
        out.emplace_back(static_cast<uint32_t>(q.value(0).toLongLong()), S(q.value(1)));
    return out;
}

std::string ProcessTag() {
    return std::to_string(getpid()) + ":" + [] {
        QFile f("/proc/self/stat");
        if (!f.open(QIODevice::ReadOnly)) return std::string();
        const QByteArray stat = f.readAll();
        // The fields after the command name, which may itself hold spaces and brackets.
        const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
        return fields.size() > 19 ? fields[19].toStdString() : std::string();
    }();
}

bool ProcessAlive(const std::string& tag) {
    const size_t colon = tag.find(':');
    if (colon == std::string::npos) return false;
    const QByteArray pid = QByteArray::fromStdString(tag.substr(0, colon));
    bool number = false;
    const int p = pid.toInt(&number);
    if (!number || p <= 0) return false;
    if (kill(p, 0) != 0 && errno == ESRCH) return false;
    QFile f("/proc/" + pid + "/stat");
    if (!f.open(QIODevice::ReadOnly)) return true; // no /proc: trust the id
    const QByteArray stat = f.readAll();
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    return fields.size() > 19 && fields[19].toStdString() == tag.substr(colon + 1);
}

} // namespace tqv::records
