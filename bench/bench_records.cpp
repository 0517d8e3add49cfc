// What the production records cost: the time a record adds to each chip on the station's
// SQLite database (against a bare durable commit on the same disk, and against the line
// time of a small chip), and the records window opening on a million records (against
// the same window on an empty database).

#include "bench_util.h"
#include "core/records.h"
#include "records/record_db.h"
#include "records/record_keeper.h"
#include "viewer/record_model.h"
#include "viewer/records_window.h"

#include <QApplication>
#include <QDir>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QVariant>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace tqv;

namespace {

using Clock = std::chrono::steady_clock;

// Takes the earlier point first and gives the signed difference in fractional milliseconds, so
// swapped arguments would come out negative.
double Ms(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

ChipRecord Sample(int n) {
    ChipRecord r;
    r.startUtcMs = 1714996800000 + n * 1000;
    r.endUtcMs = r.startUtcMs + 400;
    r.station = "line3-st1";
    r.operatorName = "Wang";
    r.job = "lot7.prj";
    r.channel = 1 + n % 2;
    r.port = "/dev/ttyUSB0";
    r.identification = "TolvanQV-Zeza V3.10";
    r.firmware = "V3.10";
    r.chip = "W25x05xx";
    r.family = "SPI flash 0x07";
    r.operation = "auto";
    r.imageFile = "image.bin";
    r.imageSha256 = std::string(64, 'a');
    r.acc = "ACC CheckSum : 0x9C00";
    r.crc = "CRC CheckSum : 0x2463";
    r.serial = static_cast<uint64_t>(n);
    // The state a record has when its chip starts; RecordCost changes it to Ok before it calls
    // Finish.
    r.result = RecordResult::Running;
    r.text = "Operation Success!";
    r.elapsedMs = 400;
    return r;
}

// Sorts its own copy, so the caller's samples keep their order. With an even count it takes the
// upper of the two middle values: 300 samples give index 150. The vector must not be empty.
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void RecordCost(const QString& dir) {
    constexpr int Chips = 300;
    // The reference: one row in one durable transaction, the least a record on this disk
    // can cost.
    std::vector<double> bare;
    {
        std::string why;
        auto db = records::Connection::OpenLocal((dir + "/bare.sqlite").toStdString(), &why);
        if (!db) {
            std::fprintf(stderr, "bare database: %s\n", why.c_str());
            std::exit(1);
        }
        QSqlQuery q(db->Db());
        q.exec("CREATE TABLE t (a INTEGER, b TEXT)");
        for (int i = 0; i < Chips; ++i) {
            // The clock covers the whole cycle of begin, prepare, insert and commit, as the
            // statement is prepared anew on each pass.
            const auto t0 = Clock::now();
            db->Db().transaction();
            q.prepare("INSERT INTO t (a, b) VALUES (?, ?)");
            q.addBindValue(i);
            q.addBindValue(QStringLiteral("x"));
            q.exec();
            db->Db().commit();
            bare.push_back(Ms(t0, Clock::now()));
        }
    }
    std::vector<double> begin, finish;
    {
        // The keeper lives in its own block, so it is destroyed before the figures are worked out.
        // Its messages go to stderr and stay out of the results on stdout.
        records::RecordKeeper keeper(
            Edition::English, {(dir + "/records.sqlite").toStdString(), std::nullopt, "bench"},
            [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); });
        if (!keeper.Open()) std::exit(1);
        for (int i = 0; i < Chips; ++i) {
            // The sample is built before the clock starts, so that filling its strings does not
            // count as record time.
            ChipRecord r = Sample(i);
            const auto t0 = Clock::now();
            const auto key = keeper.Begin(r);
            const auto t1 = Clock::now();
            r.result = RecordResult::Ok;
            keeper.Finish(key.value_or(0), r);
            const auto t2 = Clock::now();
            begin.push_back(Ms(t0, t1));
            finish.push_back(Ms(t1, t2));
        }
    }
    // Adds the two halves chip by chip before taking the median. The median of the sums need not
    // equal the sum of the two medians printed beside it.
    std::vector<double> both;
    for (size_t i = 0; i < begin.size(); ++i)
        both.push_back(begin[i] + finish[i]);
    const double perChip = Median(both);
    const double worst = *std::max_element(both.begin(), both.end());
    // A small chip's line time: 64 KiB programmed at 2,000,000 baud, 11 bits a byte
    // (8 data, 2 stop, 1 start), before its verification.
    const double lineMs = 65536.0 * 11.0 / 2000000.0 * 1000.0;
    std::printf("record per chip (SQLite, WAL, synchronous=FULL): begin %.2f ms + finish %.2f ms = %.2f ms "
                "median, %.2f ms worst of %d (goal: under 5 ms)\n",
                Median(begin), Median(finish), perChip, worst, Chips);
    std::printf(
        "  reference, one bare durable commit on the same disk: %.2f ms; record / bare commit = %.2f\n",
        Median(bare), perChip / Median(bare));
    // lineMs works out at 65536 x 11 / 2,000,000 s, about 360 ms, so a record at the 5 ms goal
    // would take roughly 1.4 % of it.
    std::printf("  line time of a 64 KiB chip (programming only): %.0f ms; record / line time = %.2f %% "
                "(between chips: the channel starts its next chip after it)\n",
                lineMs, 100.0 * perChip / lineMs);
}

// A million records in one transaction: ten jobs, four stations, one NG in fifty, a chip
// every 1.8 s.
void Fill(const QString& path, int rows) {
    std::string why;
    auto db = records::Connection::OpenLocal(path.toStdString(), &why);
    if (!db) {
        std::fprintf(stderr, "%s\n", why.c_str());
        std::exit(1);
    }
    // The statement below cannot stand in for this return: its recursion starts from an
    // unconditional row 0, so it would insert one record even for a count of zero.
    if (rows == 0) return; // the schema only
    db->Db().transaction();
    QSqlQuery q(db->Db());
    // n counts from 0 to rows - 1 inside SQLite, which spares a round trip per record. An NG falls
    // on i % 50 = 7, which makes 20,000 of a million.
    q.prepare(
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < ?) "
        "INSERT INTO chip_records (uid, owner, start_utc_ms, end_utc_ms, station, operator, job, channel, "
        "port, "
        "identification, firmware, chip, family, operation, image_file, image_sha256, acc, crc, serial, "
        "result, "
        "code, text, cause, elapsed_ms) SELECT 'u' || i, 'bench/1:1', 1714996800000 + i * 1800, "
        "1714996800000 + i * 1800 + 1500, 'st-' || (i % 4), 'Wang', 'lot-' || (i * 10 / ?), 1 + i % 2, "
        "'/dev/ttyUSB0', 'TolvanQV-Zeza V3.10', 'V3.10', 'W25Q64', 'SPI flash 0x07', 'auto', 'image.bin', "
        "'aaaa', 'ACC CheckSum : 0x9C00', 'CRC CheckSum : 0x2463', i, "
        "CASE WHEN i % 50 = 7 THEN 'ng' ELSE 'ok' END, CASE WHEN i % 50 = 7 THEN 33 END, "
        "CASE WHEN i % 50 = 7 THEN 'Check sum error!' ELSE 'Operation Success!' END, "
        "CASE WHEN i % 50 = 7 THEN 'status' ELSE '' END, 1500 FROM n");
    // The placeholders bind by position: the first count ends the recursion, the second divides i
    // * 10 into the job number. With a million rows, lot-5 gets rows 500,000 to 599,999.
    q.addBindValue(rows);
    q.addBindValue(rows);
    if (!q.exec()) {
        std::fprintf(stderr, "fill: %s\n", q.lastError().text().toUtf8().constData());
        std::exit(1);
    }
    db->Db().commit();
}

// From nothing to the window on the screen with its first rows and its chart, as the
// program does it.
double OpenWindow(const QString& path, int* rows) {
    // The clock starts before the database is opened, so connecting and marking abandoned records
    // count as part of the opening.
    const auto t0 = Clock::now();
    std::string why;
    auto db = records::Connection::OpenLocal(path.toStdString(), &why);
    db->MarkAbandoned("bench", false, &why);
    viewer::RecordsWindow w(std::move(db), Edition::English, path);
    w.show();
    // Showing only queues events; they have to run here, before the clock is read, or the painting
    // would be left out of the figure.
    QCoreApplication::processEvents();
    const double ms = Ms(t0, Clock::now());
    *rows = w.Model().rowCount();
    return ms;
}

void WindowOpening(const QString& dir) {
    constexpr int Million = 1000000;
    const QString big = dir + "/million.sqlite", empty = dir + "/empty.sqlite";
    const auto f0 = Clock::now();
    Fill(big, Million);
    std::printf("records window: %d records generated in one transaction in %.1f s\n", Million,
                Ms(f0, Clock::now()) / 1000.0);
    Fill(empty, 0);
    int shown = 0, none = 0;
    double bigMs = 1e30, emptyMs = 1e30;
    // The big and the empty database take turns, so a slow spell of the machine is less likely to
    // fall on one of them alone. The best of three counts for each.
    for (int run = 0; run < 3; ++run) {
        bigMs = std::min(bigMs, OpenWindow(big, &shown));
        emptyMs = std::min(emptyMs, OpenWindow(empty, &none));
    }
    std::printf("records window opening on %d records: %.1f ms, %d rows shown (goal: under 500 ms)\n",
                Million, bigMs, shown);
    std::printf("  reference, the same window on an empty database: %.1f ms; million / empty = %.2f\n",
                emptyMs, bigMs / emptyMs);

    // Filtering and scrolling deep: each page is its own rows, wherever it lies.
    std::string why;
    // The model works on this connection by reference, so db is declared first and outlives it.
    auto db = records::Connection::OpenLocal(big.toStdString(), &why);
    viewer::RecordModel model(*db, Edition::English);
    RecordFilter job;
    job.job = "lot-5";
    const auto t0 = Clock::now();
    model.SetFilter(job);
    const auto t1 = Clock::now();
    // Stops early if the rows run out, while the average printed below divides by 40; the 100,000
    // rows of lot-5 have to be enough for all forty pages.
    for (int page = 0; page < 40 && model.canFetchMore({}); ++page)
        model.fetchMore({});
    const auto t2 = Clock::now();
    // Read before the next SetFilter, which replaces the rows the model shows.
    const int deep = model.rowCount();
    RecordFilter station;
    station.station = "st-3";
    station.result = RecordResult::Ng;
    // st-3 needs i % 4 = 3 and an NG needs i % 50 = 7. Both hold for i = 7, 107, 207 and so on,
    // which is 10,000 records of the million.
    model.SetFilter(station);
    const auto t3 = Clock::now();
    std::printf("  job filter: %.1f ms; 40 more pages (%d rows): %.1f ms, %.2f ms a page; "
                "station and NG (no index): %.1f ms\n",
                Ms(t0, t1), deep, Ms(t1, t2), Ms(t1, t2) / 40.0, Ms(t2, t3));
}

} // namespace

int main(int argc, char** argv) {
    // Has to come before QApplication, which picks its platform plugin when it is constructed. A
    // platform already set by the caller is kept, so the windows can also be watched on a real
    // screen.
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    // Declared after the application, so the directory and its databases are removed while the
    // application still exists. The functions below have closed their connections by then.
    QTemporaryDir dir(QDir::tempPath() + "/tqv_bench_records_XXXXXX");
    RecordCost(dir.path());
    WindowOpening(dir.path());
    return 0;
}
