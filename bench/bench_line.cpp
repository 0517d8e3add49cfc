// What the line's page costs the database: one read of its data (the tiles, the yield
// of the current job by hour, the last failures) on a million records of twenty stations
// with both channels, on the station's SQLite file and on a PostgreSQL server of the
// benchmark's own, against the same read on an empty database.

#include "core/records.h"
#include "records/line_view.h"
#include "records/record_db.h"

#include <QCoreApplication>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QVariant>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace tqv;

namespace {

using Clock = std::chrono::steady_clock;
constexpr int Million = 1000000;
constexpr int Stations = 20;
constexpr double GoalMs = 100;

[[noreturn]] void Die(const std::string& what) {
    std::fprintf(stderr, "bench_line: %s\n", what.c_str());
    std::exit(1);
}

// A million chips of forty channels, one every 9 s on each (a chip every 225 ms on the
// line, about 62 hours): four jobs, the last of them the one the line runs now, with
// half of all the records; one chip in fifty fails.
void Fill(records::Connection& db, int rows) {
    if (!db.Db().transaction()) Die(db.Db().lastError().text().toStdString());
    // The server's trigger counts a record in a tenth of a millisecond, nothing beside a
    // chip but minutes for a million at once: they are counted as a database of the
    // version before is when it gains the counts.
    if (db.Shared() && !QSqlQuery(db.Db()).exec("ALTER TABLE chip_records DISABLE TRIGGER job_hours_count"))
        Die("cannot set the trigger aside");
    QSqlQuery q(db.Db());
    const QString series = db.Shared() ? "SELECT i FROM generate_series(0, ? - 1) AS g(i)"
                                       : "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n "
                                         "WHERE i + 1 < ?) SELECT i FROM n";
    q.prepare(
        "INSERT INTO chip_records (uid, owner, start_utc_ms, end_utc_ms, station, operator, job, channel, "
        "port, identification, firmware, chip, family, operation, image_file, image_sha256, acc, crc, "
        "serial, result, code, text, cause, elapsed_ms) "
        "SELECT 'u' || i, 'bench/1:1', 1714996800000 + i * 225, 1714996800000 + i * 225 + 9000, "
        "'station-' || (i % 20), 'Wang', CASE WHEN i < ? THEN 'lot-' || (i * 8 / ?) ELSE 'lot-now' END, "
        "1 + (i / 20) % 2, '/dev/ttyUSB0', 'TolvanQV-Zeza V3.10', 'V3.10', 'W25Q64', 'SPI flash 0x07', "
        "'auto', 'image.bin', 'aaaa', 'ACC CheckSum : 0x9C00', 'CRC CheckSum : 0x2463', i, "
        "CASE WHEN i % 50 = 7 THEN 'ng' ELSE 'ok' END, CASE WHEN i % 50 = 7 THEN 33 END, "
        "CASE WHEN i % 50 = 7 THEN 'Check sum error!' ELSE 'Operation Success!' END, "
        "CASE WHEN i % 50 = 7 THEN 'status' ELSE '' END, 9000 FROM (" +
        series + ") AS s");
    q.addBindValue(rows / 2);
    q.addBindValue(rows);
    q.addBindValue(rows);
    if (!q.exec()) Die("fill: " + q.lastError().text().toStdString());
    if (db.Shared() && !(QSqlQuery(db.Db()).exec(
                             "INSERT INTO job_hours (job, hour, ok, ng) SELECT job, start_utc_ms / 3600000, "
                             "SUM(CASE WHEN result = 'ok' THEN 1 ELSE 0 END), "
                             "SUM(CASE WHEN result = 'ng' THEN 1 ELSE 0 END) FROM chip_records "
                             "GROUP BY job, start_utc_ms / 3600000") &&
                         QSqlQuery(db.Db()).exec("ALTER TABLE chip_records ENABLE TRIGGER job_hours_count")))
        Die("cannot count the hours");
    if (!db.Db().commit()) Die(db.Db().lastError().text().toStdString());
    std::string why;
    for (int s = 0; s < Stations; ++s)
        for (int ch = 1; ch <= 2; ++ch) {
            LiveState l;
            l.station = "station-" + std::to_string(s);
            l.channel = ch;
            l.working = (s + ch) % 3 != 0;
            l.operation = "auto";
            l.percent = (s * 7 + ch * 13) % 100;
            l.lastResult = "ok";
            l.chip = "W25Q64";
            l.job = "lot-now";
            l.lastChipUtcMs = 1714996800000 + int64_t{rows} * 225;
            l.updatedUtcMs = l.lastChipUtcMs + 300;
            if (!db.WriteLive(l, &why)) Die(why);
        }
    // What the server's autovacuum would have done by the time a page looks.
    if (db.Shared())
        QSqlQuery(db.Db()).exec("VACUUM ANALYZE");
    else
        QSqlQuery(db.Db()).exec("ANALYZE");
}

// The median of a number of reads on one open source, as a page that polls makes them.
double ReadMs(const std::string& url, size_t* failures, size_t* tiles, int64_t* jobChips) {
    std::string why;
    std::unique_ptr<records::LineSource> source = records::OpenLineSource(url, &why);
    if (!source) Die(why);
    source->Read(&why); // the first read prepares the statements and warms the cache
    std::vector<double> ms;
    for (int i = 0; i < 21; ++i) {
        const auto t0 = Clock::now();
        const std::optional<records::LineView> v = source->Read(&why);
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        if (!v) Die(why);
        *failures = v->failures.size();
        *tiles = v->tiles.size();
        *jobChips = v->yield.ok + v->yield.ng;
    }
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}

// bigPath and emptyPath, when set, name the station's own databases (the source reads
// the one the environment names).
void Report(const char* database, const char* goal, const std::string& bigUrl, const std::string& emptyUrl,
            const std::string& bigPath = {}, const std::string& emptyPath = {}) {
    size_t failures = 0, tiles = 0;
    int64_t chips = 0;
    if (!bigPath.empty()) setenv("TOLVANQV_RECORDS_DB", bigPath.c_str(), 1);
    const double bigMs = ReadMs(bigUrl, &failures, &tiles, &chips);
    size_t f0 = 0, t0 = 0;
    int64_t c0 = 0;
    if (!emptyPath.empty()) setenv("TOLVANQV_RECORDS_DB", emptyPath.c_str(), 1);
    const double emptyMs = ReadMs(emptyUrl, &f0, &t0, &c0);
    std::printf(
        "line page data on %s, %d records, %zu tiles: %.2f ms a read (%zu failures, %lld chips of the "
        "current job; goal: under %.0f ms)\n",
        database, Million, tiles, bigMs, failures, static_cast<long long>(chips), GoalMs);
    std::printf("  reference, the same read on an empty database: %.2f ms; million / empty = %.2f\n", emptyMs,
                bigMs / emptyMs);
    std::printf("GOAL %s %.6g <=%.6g %s\n", goal, bigMs, GoalMs, bigMs <= GoalMs ? "PASS" : "MISS");
    std::fflush(stdout);
}

std::string Capture(const std::string& command) {
    FILE* p = popen(command.c_str(), "r");
    if (!p) Die("cannot run " + command);
    std::string out;
    char buf[512];
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;)
        out.append(buf, n);
    if (pclose(p) != 0) Die("failed: " + command);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    if (!dir.isValid()) Die("no temporary folder");
    const std::string tmp = dir.path().toStdString();
    // The server may run as a user of its own (postgres, when the benchmark runs as root).
    QFile::setPermissions(dir.path(),
                          QFile::permissions(dir.path()) | QFileDevice::ExeOther | QFileDevice::ReadOther);
    std::string why;

    {
        const std::string big = tmp + "/million.sqlite", empty = tmp + "/empty.sqlite";
        const auto t0 = Clock::now();
        auto db = records::Connection::OpenLocal(big, &why);
        if (!db) Die(why);
        Fill(*db, Million);
        if (!records::Connection::OpenLocal(empty, &why)) Die(why);
        std::printf("SQLite: %d records and %d live states generated in %.1f s\n", Million, 2 * Stations,
                    std::chrono::duration<double>(Clock::now() - t0).count());
        Report("SQLite", "line_view_read_sqlite_ms", "", "", big, empty);
    }

    // A server of the benchmark's own.
    const std::string pgDir = tmp + "/pg";
    const std::string url =
        Capture(std::string(TQV_SOURCE_DIR) + "/scripts/pg_test_server.sh start '" + pgDir + "'");
    {
        const auto t0 = Clock::now();
        auto shared = records::ParseSharedUrl(url, &why);
        if (!shared) Die(why);
        auto db = records::Connection::OpenShared(*shared, &why);
        if (!db) Die(why);
        for (const char* sql : {"DROP DATABASE IF EXISTS empty", "CREATE DATABASE empty"})
            if (!QSqlQuery(db->Db()).exec(sql)) Die(sql);
        Fill(*db, Million);
        std::printf("PostgreSQL: %d records and %d live states generated in %.1f s\n", Million, 2 * Stations,
                    std::chrono::duration<double>(Clock::now() - t0).count());
    }
    // The empty reference: the same server, a database of its own.
    std::string emptyUrl = url;
    emptyUrl.replace(emptyUrl.rfind('/'), std::string::npos, "/empty");
    Report("PostgreSQL", "line_view_read_postgresql_ms", url, emptyUrl);
    Capture(std::string(TQV_SOURCE_DIR) + "/scripts/pg_test_server.sh stop '" + pgDir + "'");
    return 0;
}
