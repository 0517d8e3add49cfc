// The records window on a SQLite file of records, offscreen: the rows newest first and
// a page at a time, the filters, the chart of a job's hours, and the chips that finish
// while it is open.
#include "records/record_db.h"
#include "viewer/record_model.h"
#include "viewer/records_window.h"

#include <QApplication>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace tqv;

namespace {

constexpr int64_t HourMs = 3600000;
constexpr int64_t Base = 1714996800000; // 2024-05-06 12:00 UTC, on the hour

ChipRecord Chip(int n, const char* job, RecordResult result, int64_t start) {
    ChipRecord r;
    r.startUtcMs = start;
    r.endUtcMs = start + 900;
    r.station = n % 2 ? "st-1" : "st-2";
    r.operatorName = "O'Brien";
    r.job = job;
    r.channel = 1 + n % 2;
    r.port = "/dev/ttyUSB0";
    r.chip = "W25Q64; x";
    r.family = "SPI flash 0x07";
    r.operation = "auto";
    r.serial = 1000 + static_cast<uint64_t>(n);
    r.result = result;
    r.text = result == RecordResult::Ok ? "Operation Success!" : "Check sum error!";
    r.elapsedMs = 900;
    return r;
}

} // namespace

class RecordsWindowTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    QString path;
    std::unique_ptr<records::Connection> writer; // what a station writes with
    int count = 0;

    int64_t Store(const ChipRecord& r) {
        std::string why;
        const auto id = writer->Insert(r, "u" + std::to_string(count++), "h/1:1", &why);
        if (!id) qFatal("insert: %s", why.c_str());
        if (r.result != RecordResult::Running && !writer->Complete(*id, r, false, &why))
            qFatal("complete: %s", why.c_str());
        return *id;
    }

    std::unique_ptr<viewer::RecordsWindow> Open() {
        std::string why;
        auto db = records::Connection::OpenLocal(path.toStdString(), &why);
        if (!db) qFatal("open: %s", why.c_str());
        auto w = std::make_unique<viewer::RecordsWindow>(std::move(db), Edition::English, path);
        w->show();
        return w;
    }

    static QBarSet* Set(viewer::RecordsWindow& w, int i) { return w.HourSeries().barSets().value(i); }

private slots:
    void init() {
        QVERIFY(dir.isValid());
        path = dir.filePath(QStringLiteral("records-%1.sqlite").arg(QTest::currentTestFunction()));
        std::string why;
        writer = records::Connection::OpenLocal(path.toStdString(), &why);
        QVERIFY2(writer, why.c_str());
        count = 0;
        // Job A over three hours: 4 OK and 1 NG, nothing, then 2 OK and 2 NG. Then job B,
        // 600 chips in the fourth hour (more than two pages), the newest of all.
        for (int i = 0; i < 5; ++i)
            Store(Chip(i, "A", i == 4 ? RecordResult::Ng : RecordResult::Ok, Base + i * 1000));
        for (int i = 0; i < 4; ++i)
            Store(Chip(i, "A", i < 2 ? RecordResult::Ok : RecordResult::Ng, Base + 2 * HourMs + i * 1000));
        for (int i = 0; i < 600; ++i)
            Store(Chip(i, "B", RecordResult::Ok, Base + 3 * HourMs + i * 10));
    }
    void cleanup() { writer.reset(); }

    void showsTheNewestFirstAPageAtATime() {
        auto w = Open();
        viewer::RecordModel& m = w->Model();
        QCOMPARE(m.rowCount(), viewer::RecordModel::PageRows);
        QVERIFY(m.canFetchMore({}));
        QCOMPARE(m.data(m.index(0, viewer::RecordModel::Job), Qt::DisplayRole).toString(), QString("B"));
        QCOMPARE(m.data(m.index(0, viewer::RecordModel::Serial), Qt::DisplayRole).toString(),
                 QString("1599"));
        QCOMPARE(m.data(m.index(0, viewer::RecordModel::Chip), Qt::DisplayRole).toString(),
                 QString("W25Q64; x"));
        QCOMPARE(m.data(m.index(0, viewer::RecordModel::Operator), Qt::DisplayRole).toString(),
                 QString("O'Brien"));
        QCOMPARE(m.data(m.index(0, viewer::RecordModel::Result), Qt::DisplayRole).toString(), QString("ok"));
        QVERIFY(w->findChild<QLabel*>("StatusLabel")->text().contains("more as you scroll"));
        // Scrolling to the end fetches the rest, each row once, in order.
        while (m.canFetchMore({}))
            m.fetchMore({});
        QCOMPARE(m.rowCount(), 609);
        for (int row = 1; row < m.rowCount(); ++row)
            QVERIFY(m.Record(row - 1).startUtcMs >= m.Record(row).startUtcMs);
        QCOMPARE(m.Record(608).job, std::string("A"));
        QCOMPARE(m.Record(608).startUtcMs, Base);
    }

    void filtersAsTheCommandDoes() {
        auto w = Open();
        viewer::RecordModel& m = w->Model();
        w->findChild<QLineEdit*>("JobEdit")->setText("A");
        w->findChild<QComboBox*>("ResultBox")->setCurrentText("ng");
        QTest::mouseClick(w->findChild<QPushButton*>("ApplyButton"), Qt::LeftButton);
        QCOMPARE(m.rowCount(), 3);
        QVERIFY(!m.canFetchMore({}));
        for (int row = 0; row < 3; ++row) {
            QCOMPARE(m.Record(row).job, std::string("A"));
            QCOMPARE(m.Record(row).result, RecordResult::Ng);
        }
        QCOMPARE(w->findChild<QLabel*>("StatusLabel")->text(),
                 "3 record(s) shown, newest first, from " + path);

        // A time window and a station; the result again any.
        w->findChild<QComboBox*>("ResultBox")->setCurrentIndex(0);
        w->findChild<QLineEdit*>("JobEdit")->clear();
        w->findChild<QLineEdit*>("SinceEdit")->setText("2024-05-06T14:00Z");
        w->findChild<QLineEdit*>("UntilEdit")->setText("2024-05-06T15:00Z");
        w->findChild<QLineEdit*>("StationEdit")->setText("st-1");
        QVERIFY(w->ApplyFilter());
        QCOMPARE(m.rowCount(), 2); // job A's chips 1 and 3 of the third hour
        w->findChild<QLineEdit*>("StationEdit")->clear();
        w->findChild<QLineEdit*>("SinceEdit")->clear();
        w->findChild<QLineEdit*>("UntilEdit")->clear();
        w->findChild<QLineEdit*>("SerialEdit")->setText("0x3E8"); // 1000: the first chip of each group
        QVERIFY(w->ApplyFilter());
        QCOMPARE(m.rowCount(), 3);

        // What it cannot take is said, and the rows stay as they were.
        w->findChild<QLineEdit*>("SinceEdit")->setText("yesterday");
        QVERIFY(!w->ApplyFilter());
        QCOMPARE(m.rowCount(), 3);
        QVERIFY(w->findChild<QLabel*>("StatusLabel")->text().contains("\"yesterday\" is not a date"));
        w->findChild<QLineEdit*>("SinceEdit")->clear();
        w->findChild<QLineEdit*>("SerialEdit")->setText("12ab");
        QVERIFY(!w->ApplyFilter());
        QVERIFY(w->findChild<QLabel*>("StatusLabel")->text().contains("\"12ab\" is not a serial number"));
    }

    void chartsOkAndNgPerHourOfAJob() {
        auto w = Open();
        // Without a job filter: the job of the newest chip, B, all in one hour.
        QCOMPARE(w->ChartJob(), std::string("B"));
        QCOMPARE(w->HourChart().series().size(), 1);
        QCOMPARE(w->HourSeries().count(), 2);
        QCOMPARE(Set(*w, 0)->label(), QString("OK"));
        QCOMPARE(Set(*w, 1)->label(), QString("NG"));
        QCOMPARE(Set(*w, 0)->count(), 1);
        QCOMPARE(Set(*w, 0)->at(0), 600.0);
        QCOMPARE(Set(*w, 1)->at(0), 0.0);
        QCOMPARE(w->HourChart().title(), QString("OK/NG per hour of job \"B\""));

        w->findChild<QLineEdit*>("JobEdit")->setText("A");
        QVERIFY(w->ApplyFilter());
        QCOMPARE(w->ChartJob(), std::string("A"));
        // Three hours, the quiet one between included.
        QCOMPARE(Set(*w, 0)->count(), 3);
        QCOMPARE(Set(*w, 0)->at(0), 4.0);
        QCOMPARE(Set(*w, 1)->at(0), 1.0);
        QCOMPARE(Set(*w, 0)->at(1), 0.0);
        QCOMPARE(Set(*w, 1)->at(1), 0.0);
        QCOMPARE(Set(*w, 0)->at(2), 2.0);
        QCOMPARE(Set(*w, 1)->at(2), 2.0);
    }

    void showsTheChipsAsTheyStartAndFinish() {
        auto w = Open();
        viewer::RecordModel& m = w->Model();
        w->findChild<QLineEdit*>("JobEdit")->setText("A");
        QVERIFY(w->ApplyFilter());
        QCOMPARE(m.rowCount(), 9);
        // A chip of job A starts on a station while the window is open, and one of job B.
        ChipRecord next = Chip(9, "A", RecordResult::Running, Base + 2 * HourMs + 30000);
        const int64_t id = Store(next);
        Store(Chip(10, "B", RecordResult::Ok, Base + 4 * HourMs));
        QTRY_COMPARE(m.rowCount(), 10); // the timer's look, within a few seconds
        QCOMPARE(m.Key(0), id);
        QCOMPARE(m.Record(0).result, RecordResult::Running);
        QCOMPARE(Set(*w, 1)->at(2), 2.0);
        // It fails: the row and the chart say so.
        next.result = RecordResult::Ng;
        std::string why;
        QVERIFY(writer->Complete(id, next, false, &why));
        QTRY_COMPARE(m.Record(0).result, RecordResult::Ng);
        QCOMPARE(m.rowCount(), 10);
        QTRY_COMPARE(Set(*w, 1)->at(2), 3.0);
    }

    void anEmptyDatabaseOpensEmpty() {
        {
            QSqlQuery q(writer->Db());
            QVERIFY(q.exec("DELETE FROM chip_records"));
        }
        auto w = Open();
        QCOMPARE(w->Model().rowCount(), 0);
        QVERIFY(w->ChartJob().empty());
        QCOMPARE(w->HourSeries().count(), 0);
        // The first chip appears.
        Store(Chip(1, "first", RecordResult::Ok, Base));
        w->Refresh();
        QCOMPARE(w->Model().rowCount(), 1);
        QCOMPARE(w->ChartJob(), std::string("first"));
        QCOMPARE(Set(*w, 0)->at(0), 1.0);
    }
};

QTEST_MAIN(RecordsWindowTest)
#include "tst_records_window.moc"
