// The line's page data read from the records: the live states, the current job's
// yield, the latest failures and the revision, on a SQLite file and on the test
// command's PostgreSQL server (TQV_TEST_PG_URL).
#include "records/line_view.h"
#include "records/record_db.h"
#include "records/record_keeper.h"

#include <QCoreApplication>
#include <QSqlQuery>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace tqv::records {
namespace {

namespace fs = std::filesystem;

constexpr int64_t HourMs = 3600000;
constexpr int64_t T0 = 1714996800000; // 2024-05-06 12:00 UTC, on the hour

ChipRecord Chip(int64_t startUtcMs, const std::string& job, RecordResult result,
                const std::string& station = "s1", int channel = 1) {
    ChipRecord r;
    r.startUtcMs = startUtcMs;
    r.endUtcMs = result == RecordResult::Running ? 0 : startUtcMs + 700;
    r.station = station;
    r.operatorName = "op";
    r.job = job;
    r.channel = channel;
    r.chip = "W25Q64";
    r.operation = "auto";
    r.result = result;
    if (result == RecordResult::Ng) {
        r.code = 0x15;
        r.text = "Verify Error!";
    }
    return r;
}

LiveState Live(const std::string& station, int channel, int64_t updated) {
    LiveState s;
    s.station = station;
    s.channel = channel;
    s.working = true;
    s.operation = "auto";
    s.percent = 40;
    s.lastResult = "ok";
    s.chip = "W25Q64";
    s.job = "job.prj";
    s.lastChipUtcMs = updated - 1000;
    s.updatedUtcMs = updated;
    return s;
}

// Each test runs on the station's own SQLite file and on the shared server.
class LineData : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/tqv_line_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        std::string why;
        if (Shared()) {
            const char* u = std::getenv("TQV_TEST_PG_URL");
            if (!u || !*u)
                GTEST_SKIP() << "no PostgreSQL server: the test command starts one (TQV_TEST_PG_URL)";
            url = u;
            db = Connection::OpenShared(*ParseSharedUrl(url, nullptr), &why);
            ASSERT_TRUE(db) << why;
            QSqlQuery q(db->Db());
            for (const char* sql : {"DELETE FROM outbox", "DELETE FROM chip_records",
                                    "DELETE FROM live_states", "DELETE FROM job_hours"})
                ASSERT_TRUE(q.exec(sql) || std::string(sql) == "DELETE FROM outbox") << sql;
        } else {
            const std::string path = (dir / "records.sqlite").string();
            setenv("TOLVANQV_RECORDS_DB", path.c_str(), 1);
            db = Connection::OpenLocal(path, &why);
            ASSERT_TRUE(db) << why;
        }
        source = OpenLineSource(url, &why);
        ASSERT_TRUE(source) << why;
    }
    void TearDown() override {
        source.reset();
        db.reset();
        unsetenv("TOLVANQV_RECORDS_DB");
        fs::remove_all(dir);
    }
    bool Shared() const { return GetParam(); }

    // Stored as a station stores it: locally begun and completed, on the server
    // uploaded once whole.
    void Store(const ChipRecord& r) {
        std::string why;
        const std::string uid = "u" + std::to_string(++n);
        if (Shared()) {
            ASSERT_TRUE(db->Upload({0, uid, r}, &why)) << why;
            return;
        }
        ChipRecord start = r;
        start.result = RecordResult::Running;
        const auto id = db->Insert(start, uid, "h/1:1", &why);
        ASSERT_TRUE(id) << why;
        if (r.result != RecordResult::Running) {
            ASSERT_TRUE(db->Complete(*id, r, false, &why)) << why;
        }
    }
    void Write(const LiveState& s) {
        std::string why;
        ASSERT_TRUE(db->WriteLive(s, &why)) << why;
    }
    LineView Read() {
        std::string why;
        std::optional<LineView> v = source->Read(&why);
        EXPECT_TRUE(v) << why;
        return v.value_or(LineView{});
    }

    fs::path dir;
    std::string url;
    std::unique_ptr<Connection> db;
    std::unique_ptr<LineSource> source;
    int n = 0;
};

INSTANTIATE_TEST_SUITE_P(Databases, LineData, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "PostgreSQL" : "SQLite"; });

TEST_P(LineData, AnEmptyDatabaseShowsNothingAndKeepsItsRevision) {
    const LineView a = Read();
    EXPECT_TRUE(a.tiles.empty());
    EXPECT_EQ(a.yield.job, "");
    EXPECT_EQ(a.yield.ok + a.yield.ng, 0);
    EXPECT_TRUE(a.yield.hours.empty());
    EXPECT_TRUE(a.failures.empty());
    EXPECT_FALSE(a.revision.empty());
    EXPECT_EQ(Read().revision, a.revision);
}

TEST_P(LineData, TilesComeByStationAndChannelAndALateStateNeverTakesOneBack) {
    Write(Live("s2", 2, T0 + 10));
    Write(Live("s2", 1, T0 + 10));
    Write(Live("s1", 2, T0 + 10));
    LiveState newer = Live("s2", 1, T0 + 20);
    newer.working = false;
    newer.percent = 0;
    newer.lastResult = "ng";
    Write(newer);
    Write(Live("s2", 1, T0 + 15)); // arrives late: older than what the table has
    const LineView v = Read();
    ASSERT_EQ(v.tiles.size(), 3u);
    EXPECT_EQ(v.tiles[0], Live("s1", 2, T0 + 10));
    EXPECT_EQ(v.tiles[1], newer);
    EXPECT_EQ(v.tiles[2], Live("s2", 2, T0 + 10));
}

// A station's program started anew has ended no chip yet; its tile still shows the last
// chip the channel ended, until it ends one of its own.
TEST_P(LineData, ARestartedStationKeepsItsChannelsLastChipUntilItEndsOne) {
    LiveState before = Live("s1", 1, T0 + 10);
    before.working = false;
    before.lastResult = "ng";
    Write(before);
    LiveState restarted = Live("s1", 1, T0 + 20);
    restarted.lastResult.clear();
    restarted.lastChipUtcMs = 0;
    Write(restarted);
    LiveState shown = restarted;
    shown.lastResult = "ng";
    shown.lastChipUtcMs = before.lastChipUtcMs;
    EXPECT_EQ(Read().tiles.at(0), shown);
    LiveState ended = Live("s1", 1, T0 + 30); // its own first chip
    Write(ended);
    EXPECT_EQ(Read().tiles.at(0), ended);
}

TEST_P(LineData, TheYieldIsTheNewestRecordsJobCountedByHour) {
    using R = RecordResult;
    for (int i = 0; i < 3; ++i)
        Store(Chip(T0 + i, "A", R::Ok));
    Store(Chip(T0 + 10, "A", R::Ng, "s2", 2));
    Store(Chip(T0 + HourMs - 1, "A", R::Ok)); // the hour's last millisecond
    Store(Chip(T0 + 3 * HourMs, "A", R::Ng)); // an hour after two without a chip
    Store(Chip(T0 + 3 * HourMs + 5, "A", R::Unfinished));
    Store(Chip(T0 + 2 * HourMs, "B", R::Ok)); // another job, started before A's last
    const LineView v = Read();
    EXPECT_EQ(v.yield.job, "A");
    EXPECT_EQ(v.yield.ok, 4);
    EXPECT_EQ(v.yield.ng, 2);
    ASSERT_EQ(v.yield.hours.size(), 2u);
    EXPECT_EQ(v.yield.hours[0].hourUtcMs, T0);
    EXPECT_EQ(v.yield.hours[0].ok, 4);
    EXPECT_EQ(v.yield.hours[0].ng, 1);
    EXPECT_EQ(v.yield.hours[1].hourUtcMs, T0 + 3 * HourMs);
    EXPECT_EQ(v.yield.hours[1].ok, 0);
    EXPECT_EQ(v.yield.hours[1].ng, 1);

    // The line moves to job B: its first chip makes it the current job.
    Store(Chip(T0 + 4 * HourMs, "B", R::Ok));
    const LineView b = Read();
    EXPECT_EQ(b.yield.job, "B");
    EXPECT_EQ(b.yield.ok, 2);
    EXPECT_EQ(b.yield.ng, 0);
    EXPECT_EQ(b.yield.hours.size(), 2u);
}

TEST_P(LineData, TheFailuresAreTheLastFiftyNewestFirst) {
    for (int i = 0; i < 60; ++i) {
        ChipRecord r =
            Chip(T0 + i * 1000, "A", i % 3 == 0 ? RecordResult::Ok : RecordResult::Ng, "s1", 1 + i % 2);
        r.serial = 1000 + static_cast<uint64_t>(i);
        if (i == 59) {
            r.serial.reset();
            r.code.reset();
            r.cause = "time-out";
            r.text = "Time Out!";
        }
        Store(r);
    }
    const LineView v = Read();
    ASSERT_EQ(v.failures.size(), 40u); // only 40 of the 60 failed
    const FailureLine& last = v.failures[0];
    EXPECT_EQ(last.endUtcMs, T0 + 59 * 1000 + 700);
    EXPECT_EQ(last.serial, std::nullopt);
    EXPECT_EQ(last.code, std::nullopt);
    EXPECT_EQ(last.text, "Time Out!");
    EXPECT_EQ(last.channel, 2);
    const FailureLine& before = v.failures[1];
    EXPECT_EQ(before.serial, 1058u);
    EXPECT_EQ(before.code, 0x15);
    EXPECT_EQ(before.station, "s1");
    EXPECT_EQ(before.chip, "W25Q64");
    for (size_t i = 1; i < v.failures.size(); ++i)
        EXPECT_GT(v.failures[i - 1].endUtcMs, v.failures[i].endUtcMs);

    for (int i = 60; i < 80; ++i)
        Store(Chip(T0 + i * 1000, "A", RecordResult::Ng));
    const LineView more = Read();
    ASSERT_EQ(more.failures.size(), 50u);
    EXPECT_EQ(more.failures.front().endUtcMs, T0 + 79 * 1000 + 700);
}

TEST_P(LineData, TheRevisionMovesWithARecordOrAStateAndOnlyThen) {
    Store(Chip(T0, "A", RecordResult::Ok));
    const std::string r0 = Read().revision;
    EXPECT_EQ(Read().revision, r0);
    Store(Chip(T0 + 1, "A", RecordResult::Ng));
    const std::string r1 = Read().revision;
    EXPECT_NE(r1, r0);
    Write(Live("s1", 1, T0 + 5));
    const std::string r2 = Read().revision;
    EXPECT_NE(r2, r1);
    LiveState on = Live("s1", 1, T0 + 5);
    on.percent = 41; // the same time, a new percent
    Write(on);
    const std::string r3 = Read().revision;
    EXPECT_NE(r3, r2);
    Write(Live("s1", 1, T0 + 4)); // older: changes nothing
    EXPECT_EQ(Read().revision, r3);
    // A record of an old hour of another job: the page shows nothing of it.
    Store(Chip(T0 - 5 * HourMs, "old", RecordResult::Ok));
    EXPECT_EQ(Read().revision, r3);
}

TEST_P(LineData, HostileTextIsKeptExactly) {
    const std::vector<std::string> hostile{"<script>alert('x')</script>", "O'Brien \"the 2nd\" & co",
                                           "'); DROP TABLE live_states; --", "名字 — ünïcödé",
                                           "a\r\nb\t%s\\"};
    int i = 0;
    for (const std::string& text : hostile) {
        ChipRecord r = Chip(T0 + i, text, RecordResult::Ng, text);
        r.chip = r.text = text;
        Store(r);
        LiveState s = Live(text, 1, T0 + i);
        s.chip = s.job = s.operation = text;
        Write(s);
        const LineView v = Read();
        SCOPED_TRACE(text);
        EXPECT_EQ(v.yield.job, text);
        ASSERT_FALSE(v.failures.empty());
        EXPECT_EQ(v.failures[0].station, text);
        EXPECT_EQ(v.failures[0].chip, text);
        EXPECT_EQ(v.failures[0].text, text);
        bool found = false;
        for (const LiveTile& t : v.tiles)
            if (t.station == text) {
                found = true;
                EXPECT_EQ(t, s);
            }
        EXPECT_TRUE(found);
        ++i;
    }
}

// Bytes that are not UTF-8 (a file name, say) cannot be text of a PostgreSQL database:
// each bad sequence is stored as U+FFFD on both, and the rest of the text is kept.
TEST_P(LineData, TextThatIsNotUtf8IsStoredWithReplacementsAndNotRefused) {
    const std::string bad = "job\xff\xfe-\xc3(";
    const std::string kept = "job\xef\xbf\xbd\xef\xbf\xbd-\xef\xbf\xbd(";
    ChipRecord r = Chip(T0, bad, RecordResult::Ng, bad);
    r.text = bad;
    Store(r);
    LiveState s = Live(bad, 1, T0);
    s.chip = bad;
    Write(s);
    const LineView v = Read();
    EXPECT_EQ(v.yield.job, kept);
    ASSERT_EQ(v.failures.size(), 1u);
    EXPECT_EQ(v.failures[0].text, kept);
    ASSERT_EQ(v.tiles.size(), 1u);
    EXPECT_EQ(v.tiles[0].station, kept);
    EXPECT_EQ(v.tiles[0].chip, kept);
}

// A database of the version before the live states: its records are counted in the
// yield from the first read on, and none is lost.
TEST_P(LineData, ADatabaseOfTheVersionBeforeGainsTheLinesTablesAndKeepsItsRecords) {
    using R = RecordResult;
    Store(Chip(T0, "A", R::Ok));
    Store(Chip(T0 + 1, "A", R::Ng));
    Store(Chip(T0 + HourMs, "A", R::Ok));
    source.reset();
    {
        QSqlQuery q(db->Db());
        const std::vector<const char*> drop =
            Shared() ? std::vector<const char*>{"DROP TABLE live_states",
                                                "DROP TABLE job_hours",
                                                "DROP TRIGGER job_hours_count ON chip_records",
                                                "DROP FUNCTION tqv_job_hours()",
                                                "DROP INDEX chip_records_failures",
                                                "DELETE FROM schema_version WHERE version = 3"}
                     : std::vector<const char*>{"DROP TABLE live_states",
                                                "DROP TABLE job_hours",
                                                "DROP TRIGGER job_hours_insert",
                                                "DROP TRIGGER job_hours_update_old",
                                                "DROP TRIGGER job_hours_update_new",
                                                "DROP TRIGGER job_hours_delete",
                                                "DROP INDEX chip_records_failures",
                                                "DELETE FROM schema_version WHERE version = 3"};
        for (const char* sql : drop)
            ASSERT_TRUE(q.exec(sql)) << sql;
        EXPECT_EQ(db->Version(), 2);
        // Written by a program of the version before, without the counting triggers.
        ChipRecord late = Chip(T0 + HourMs + 1, "A", R::Ng);
        std::string why;
        if (Shared()) {
            ASSERT_TRUE(db->Upload({0, "late", late}, &why)) << why;
        } else {
            const auto id = db->Insert(late, "late", "h/1:1", &why);
            ASSERT_TRUE(id && db->Complete(*id, late, false, &why)) << why;
        }
    }
    std::string why;
    source = OpenLineSource(url, &why);
    ASSERT_TRUE(source) << why;
    const LineView v = Read();
    EXPECT_EQ(db->Version(), SchemaVersion);
    EXPECT_EQ(db->Query({}, &why).size(), 4u);
    EXPECT_EQ(v.yield.job, "A");
    EXPECT_EQ(v.yield.ok, 2);
    EXPECT_EQ(v.yield.ng, 2);
    ASSERT_EQ(v.yield.hours.size(), 2u);
    EXPECT_EQ(v.yield.hours[1].ng, 1);
    EXPECT_EQ(v.failures.size(), 2u);
    // And from now on the triggers count.
    Store(Chip(T0 + HourMs + 2, "A", R::Ok));
    EXPECT_EQ(Read().yield.ok, 3);
}

// ---- a station's keeper on the line's server -----------------------------------------

class LiveKeeper : public LineData {
protected:
    void Server(const char* what) {
        const char* d = std::getenv("TQV_TEST_PG_DIR");
        ASSERT_TRUE(d && *d);
        const std::string cmd =
            std::string(TQV_SOURCE_DIR) + "/scripts/pg_test_server.sh " + what + " '" + d + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    }
    std::string LocalPath() const { return (dir / "station.sqlite").string(); }
    std::vector<LiveState> LocalStates() {
        std::string why;
        auto local = Connection::OpenLocal(LocalPath(), &why);
        EXPECT_TRUE(local) << why;
        return local ? local->LiveStates(&why) : std::vector<LiveState>{};
    }
    std::vector<LiveState> SharedStates() {
        std::string why;
        auto shared = Connection::OpenShared(*ParseSharedUrl(url, nullptr), &why);
        EXPECT_TRUE(shared) << why;
        return shared ? shared->LiveStates(&why) : std::vector<LiveState>{};
    }
    void Chip(RecordKeeper& k, int i) {
        ChipRecord r = records::Chip(T0 + i, "A", RecordResult::Running);
        const auto key = k.Begin(r);
        ASSERT_TRUE(key);
        r.result = RecordResult::Ok;
        r.endUtcMs = r.startUtcMs + 10;
        k.Finish(*key, r);
    }
};

INSTANTIATE_TEST_SUITE_P(Databases, LiveKeeper, ::testing::Values(true),
                         [](const auto&) { return "PostgreSQL"; });

TEST_P(LiveKeeper, AServerAwayHoldsNoStateAndGetsOnlyTheNewestOfEachChannel) {
    // Every write the server takes into the live states, kept by the test.
    {
        QSqlQuery q(db->Db());
        for (const char* sql :
             {"DROP TABLE IF EXISTS live_log", "CREATE TABLE live_log (channel INTEGER, updated BIGINT)",
              "CREATE OR REPLACE FUNCTION tqv_test_live_log() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
              "INSERT INTO live_log VALUES (NEW.channel, NEW.updated_utc_ms); RETURN NULL; END $$",
              "CREATE TRIGGER live_log AFTER INSERT OR UPDATE ON live_states FOR EACH ROW "
              "EXECUTE FUNCTION tqv_test_live_log()"})
            ASSERT_TRUE(q.exec(sql)) << sql;
    }
    RecordKeeper keeper(Edition::English, {LocalPath(), url, "h"}, {});
    ASSERT_TRUE(keeper.Open());
    keeper.Report(Live("s1", 1, T0));
    Chip(keeper, 0);
    ASSERT_TRUE(keeper.Drain(20000));
    EXPECT_EQ(SharedStates(), std::vector<LiveState>{Live("s1", 1, T0)});

    Server("pause");
    const auto start = std::chrono::steady_clock::now();
    for (int i = 1; i <= 100; ++i) {
        keeper.Report(Live("s1", 1 + i % 2, T0 + i));
        if (i % 10 == 0) Chip(keeper, i);
    }
    // A server away costs the station nothing it can feel: each state and record is
    // written locally and the call returns (the uploads' own connection gives up after
    // seconds).
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_EQ(LocalStates(), (std::vector<LiveState>{Live("s1", 1, T0 + 100), Live("s1", 2, T0 + 99)}));
    Server("resume");
    Chip(keeper, 200);
    ASSERT_TRUE(keeper.Drain(30000));
    EXPECT_EQ(SharedStates(), (std::vector<LiveState>{Live("s1", 1, T0 + 100), Live("s1", 2, T0 + 99)}));
    QSqlQuery q(db->Db());
    if (!db->Db().isOpen() || !q.exec("SELECT 1")) {
        std::string why;
        db = Connection::OpenShared(*ParseSharedUrl(url, nullptr), &why);
        ASSERT_TRUE(db) << why;
    }
    QSqlQuery log(db->Db());
    ASSERT_TRUE(log.exec("SELECT COUNT(*) FROM live_log"));
    ASSERT_TRUE(log.next());
    // The first state, then the newest of each channel: none of the 98 older ones.
    EXPECT_EQ(log.value(0).toInt(), 3);
    EXPECT_EQ(db->Query({}, nullptr).size(), 12u);
    for (const char* sql :
         {"DROP TRIGGER live_log ON live_states", "DROP FUNCTION tqv_test_live_log()", "DROP TABLE live_log"})
        EXPECT_TRUE(QSqlQuery(db->Db()).exec(sql)) << sql;
}

TEST_P(LiveKeeper, AReaderTellsAServerAwayAndReadsAgainWhenItIsBack) {
    Write(Live("s1", 1, T0));
    ASSERT_EQ(Read().tiles.size(), 1u);
    Server("pause");
    std::string why;
    EXPECT_FALSE(source->Read(&why));
    EXPECT_FALSE(why.empty());
    Server("resume");
    const std::optional<LineView> v = source->Read(&why);
    ASSERT_TRUE(v) << why;
    EXPECT_EQ(v->tiles, std::vector<LiveTile>{Live("s1", 1, T0)});
}

// A server that answers slowly: another session holds the live states' table, so the
// uploads wait on it for as long as the test likes.
TEST_P(LiveKeeper, ASlowServerHoldsNoStateAndKeepsNoOldOne) {
    RecordKeeper keeper(Edition::English, {LocalPath(), url, "h"}, {});
    ASSERT_TRUE(keeper.Open());
    keeper.Report(Live("s1", 1, T0));
    ASSERT_TRUE(keeper.Drain(20000));
    ASSERT_TRUE(db->Db().transaction());
    ASSERT_TRUE(QSqlQuery(db->Db()).exec("LOCK TABLE live_states IN ACCESS EXCLUSIVE MODE"));
    // A keeper that waited for the server would wait here for good: the test holds the
    // lock until the loop is done.
    const auto start = std::chrono::steady_clock::now();
    for (int i = 1; i <= 100; ++i) {
        keeper.Report(Live("s1", 1, T0 + i));
        if (i % 10 == 0) Chip(keeper, i);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_FALSE(keeper.Drain(300)); // held by the lock
    EXPECT_EQ(LocalStates(), std::vector<LiveState>{Live("s1", 1, T0 + 100)});
    ASSERT_TRUE(db->Db().rollback());
    ASSERT_TRUE(keeper.Drain(30000));
    EXPECT_EQ(SharedStates(), std::vector<LiveState>{Live("s1", 1, T0 + 100)});
    EXPECT_EQ(db->Query({}, nullptr).size(), 10u);
}

} // namespace
} // namespace tqv::records

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
