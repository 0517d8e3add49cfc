#include "records/line_view.h"

#include "core/sha256.h"
#include "records/record_db.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QVariant>

namespace tqv::records {

namespace {

constexpr int Failures = 50;

QString Q(const std::string& s) {
    return s.empty() ? QStringLiteral("") : QString::fromStdString(s);
}
std::string S(const QVariant& v) {
    return v.toString().toStdString();
}

bool Run(QSqlQuery& q, const QString& sql, const QVariantList& values, std::string* why) {
    q.setForwardOnly(true);
    if (q.prepare(sql)) {
        for (const QVariant& v : values)
            q.addBindValue(v);
        if (q.exec()) return true;
    }
    if (why) *why = q.lastError().text().toStdString();
    return false;
}

// The current job: that of the record that started last, running or not.
bool ReadYield(Connection& c, JobYield& y, std::string* why) {
    QSqlQuery newest(c.Db());
    if (!Run(newest, "SELECT job FROM chip_records ORDER BY start_utc_ms DESC, id DESC LIMIT 1", {}, why))
        return false;
    if (!newest.next()) return true;
    y.job = S(newest.value(0));
    newest.finish();
    QSqlQuery hours(c.Db());
    if (!Run(hours, "SELECT hour, ok, ng FROM job_hours WHERE job = ? AND (ok > 0 OR ng > 0) ORDER BY hour",
             {Q(y.job)}, why))
        return false;
    while (hours.next()) {
        HourYield h;
        h.hourUtcMs = hours.value(0).toLongLong() * 3600000;
        h.ok = hours.value(1).toLongLong();
        h.ng = hours.value(2).toLongLong();
        y.ok += h.ok;
        y.ng += h.ng;
        y.hours.push_back(h);
    }
    return true;
}

bool ReadFailures(Connection& c, std::vector<FailureLine>& out, std::string* why) {
    QSqlQuery q(c.Db());
    // The result is written out, not bound: only then does the database see that the
    // partial index of the failures serves the query.
    if (!Run(q,
             "SELECT end_utc_ms, station, channel, chip, serial, code, text FROM chip_records "
             "WHERE result = 'ng' ORDER BY end_utc_ms DESC, id DESC LIMIT ?",
             {Failures}, why))
        return false;
    while (q.next()) {
        FailureLine f;
        f.endUtcMs = q.value(0).toLongLong();
        f.station = S(q.value(1));
        f.channel = q.value(2).toInt();
        f.chip = S(q.value(3));
        if (!q.value(4).isNull()) f.serial = static_cast<uint64_t>(q.value(4).toLongLong());
        if (!q.value(5).isNull()) f.code = q.value(5).toInt();
        f.text = S(q.value(6));
        out.push_back(std::move(f));
    }
    return true;
}

// A digest of everything the view holds: equal views, equal revisions, and any change
// to what the page shows gives a new one.
class Digest {
public:
    void Add(const std::string& s) {
        Add(static_cast<int64_t>(s.size()));
        sha_.Update(reinterpret_cast<const uint8_t*>(s.data()), s.size());
    }
    void Add(int64_t v) {
        uint8_t b[8];
        for (int i = 0; i < 8; ++i)
            b[i] = static_cast<uint8_t>(static_cast<uint64_t>(v) >> (8 * i));
        sha_.Update(b, sizeof b);
    }
    std::string Hex() {
        static const char digits[] = "0123456789abcdef";
        std::string out;
        const auto d = sha_.Final();
        for (size_t i = 0; i < 12; ++i) {
            out += digits[d[i] >> 4];
            out += digits[d[i] & 15];
        }
        return out;
    }

private:
    Sha256 sha_;
};

std::string Revision(const LineView& v) {
    Digest d;
    d.Add(static_cast<int64_t>(v.tiles.size()));
    for (const LiveTile& t : v.tiles) {
        d.Add(t.station);
        d.Add(t.channel);
        d.Add(t.working ? 1 : 0);
        d.Add(t.operation);
        d.Add(t.percent);
        d.Add(t.lastResult);
        d.Add(t.chip);
        d.Add(t.job);
        d.Add(t.lastChipUtcMs);
        d.Add(t.updatedUtcMs);
    }
    d.Add(v.yield.job);
    d.Add(static_cast<int64_t>(v.yield.hours.size()));
    for (const HourYield& h : v.yield.hours) {
        d.Add(h.hourUtcMs);
        d.Add(h.ok);
        d.Add(h.ng);
    }
    d.Add(static_cast<int64_t>(v.failures.size()));
    for (const FailureLine& f : v.failures) {
        d.Add(f.endUtcMs);
        d.Add(f.station);
        d.Add(f.channel);
        d.Add(f.chip);
        d.Add(f.serial ? static_cast<int64_t>(*f.serial) : -1);
        d.Add(f.code ? *f.code : -1);
        d.Add(f.text);
    }
    return d.Hex();
}

class DbLineSource : public LineSource {
public:
    DbLineSource(std::string path, std::optional<SharedUrl> url, std::unique_ptr<Connection> c)
        : path_(std::move(path)), url_(std::move(url)), c_(std::move(c)), thread_(QThread::currentThread()) {}

    std::optional<LineView> Read(std::string* why) override {
        // A connection serves only the thread that made it, and one that broke (the
        // server restarted) is made again.
        if (thread_ != QThread::currentThread()) c_.reset();
        if (!c_) {
            c_ = url_ ? Connection::OpenShared(*url_, why) : Connection::OpenLocal(path_, why);
            thread_ = QThread::currentThread();
            if (!c_) return std::nullopt;
        }
        std::optional<LineView> v = ReadAll(why);
        if (!v) c_.reset();
        return v;
    }

private:
    std::optional<LineView> ReadAll(std::string* why) {
        LineView v;
        // One snapshot: the tiles, the yield and the failures agree with each other.
        QSqlDatabase& db = c_->Db();
        bool snapshot = db.transaction();
        if (snapshot && c_->Shared()) {
            QSqlQuery level(db);
            snapshot = level.exec("SET TRANSACTION ISOLATION LEVEL REPEATABLE READ, READ ONLY");
            if (!snapshot) db.rollback();
        }
        std::string error;
        bool ok = true;
        v.tiles = c_->LiveStates(&error);
        ok = error.empty() && ReadYield(*c_, v.yield, &error) && ReadFailures(*c_, v.failures, &error);
        if (snapshot) db.rollback();
        if (!ok) {
            // A connection the server dropped fails its statements without a word.
            if (why) *why = error.empty() ? "the database does not answer" : error;
            return std::nullopt;
        }
        v.revision = Revision(v);
        return v;
    }

    std::string path_;
    std::optional<SharedUrl> url_;
    std::unique_ptr<Connection> c_;
    QThread* thread_;
};

} // namespace

std::unique_ptr<LineSource> OpenLineSource(const std::string& url, std::string* why) {
    std::optional<SharedUrl> shared;
    std::string path;
    std::unique_ptr<Connection> c;
    if (url.empty()) {
        path = DefaultLocalPath();
        c = Connection::OpenLocal(path, why);
    } else {
        shared = ParseSharedUrl(url, why);
        if (!shared) return nullptr;
        c = Connection::OpenShared(*shared, why);
    }
    if (!c) return nullptr;
    return std::make_unique<DbLineSource>(std::move(path), std::move(shared), std::move(c));
}

} // namespace tqv::records
