// The record store on real databases: SQLite files in temporary folders, and the
// PostgreSQL server that the test command starts (TQV_TEST_PG_URL, TQV_TEST_PG_DIR).
#include "records/ledger.h"
#include "records/record_db.h"
#include "records/record_keeper.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QSqlQuery>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <unistd.h>
#include <sys/wait.h>

namespace tqv::records {
namespace {

namespace fs = std::filesystem;

ChipRecord Sample(int n) {
    ChipRecord r;
    r.startUtcMs = 1714996800000 + n;
    r.endUtcMs = r.startUtcMs + 1234;
    r.station = "line-3";
    r.operatorName = "op";
    r.job = "job.prj";
    r.channel = 1 + n % 2;
    r.port = "/dev/ttyUSB0";
    r.identification = "TolvanQV-Zeza V3.10";
    r.firmware = "V3.10";
    r.chip = "W25Q64";
    r.family = "SPI flash 0x07";
    r.operation = "auto";
    r.imageFile = "image.bin";
    r.imageSha256 = std::string(64, 'a');
    r.acc = "ACC CheckSum : 0x9C00";
    r.crc = "CRC CheckSum : 0x2463";
    r.serial = 0x1000 + static_cast<uint64_t>(n);
    r.result = RecordResult::Ok;
    r.text = "Operation Success!";
    r.elapsedMs = 1234;
    return r;
}

void ExpectSame(const ChipRecord& a, const ChipRecord& b) {
    EXPECT_EQ(a.startUtcMs, b.startUtcMs);
    EXPECT_EQ(a.endUtcMs, b.endUtcMs);
    EXPECT_EQ(a.station, b.station);
    EXPECT_EQ(a.operatorName, b.operatorName);
    EXPECT_EQ(a.job, b.job);
    EXPECT_EQ(a.channel, b.channel);
    EXPECT_EQ(a.port, b.port);
    EXPECT_EQ(a.identification, b.identification);
    EXPECT_EQ(a.firmware, b.firmware);
    EXPECT_EQ(a.chip, b.chip);
    EXPECT_EQ(a.family, b.family);
    EXPECT_EQ(a.operation, b.operation);
    EXPECT_EQ(a.imageFile, b.imageFile);
    EXPECT_EQ(a.imageSha256, b.imageSha256);
    EXPECT_EQ(a.acc, b.acc);
    EXPECT_EQ(a.crc, b.crc);
    EXPECT_EQ(a.serial, b.serial);
    EXPECT_EQ(a.result, b.result);
    EXPECT_EQ(a.code, b.code);
    EXPECT_EQ(a.text, b.text);
    EXPECT_EQ(a.cause, b.cause);
    EXPECT_EQ(a.elapsedMs, b.elapsedMs);
}

class Records : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/tqv_records_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        path = (dir / "records.sqlite").string();
    }
    void TearDown() override { fs::remove_all(dir); }
    std::vector<ChipRecord> All(Connection& c) {
        std::string why;
        std::vector<ChipRecord> all = c.Query({}, &why);
        EXPECT_EQ(why, "");
        return all;
    }
    fs::path dir;
    std::string path;
};

// A tag of a process that has ended: its records are abandoned.
std::string DeadTag() {
    const pid_t child = fork();
    if (child == 0) _exit(0);
    waitpid(child, nullptr, 0);
    return std::to_string(child) + ":1";
}

TEST_F(Records, HostileTextIsStoredAndReadExactly) {
    std::string why;
    auto db = Connection::OpenLocal(path, &why);
    ASSERT_TRUE(db) << why;
    const std::vector<std::string> hostile{
        "O'Brien \"the 2nd\"", "W25Q64; DROP TABLE chip_records; --", "a,b\r\nc", "100% %s %n \\ \t",
        "名字 — ünïcödé", "'); DELETE FROM outbox; --", std::string("nul\x01" "ctl")};
    for (const std::string& text : hostile) {
        ChipRecord r = Sample(1);
        r.operatorName = r.chip = r.job = r.station = r.text = r.port = r.cause = text;
        r.code = 0x15;
        r.result = RecordResult::Ng;
        const auto id = db->Insert(r, "uid-" + std::to_string(&text - hostile.data()), "h/1:1", &why);
        ASSERT_TRUE(id) << why;
        ASSERT_TRUE(db->Complete(*id, r, false, &why)) << why;
        RecordFilter f;
        f.job = text;
        const auto found = db->Query(f, &why);
        ASSERT_EQ(found.size(), 1u) << text;
        ExpectSame(found[0], r);
    }
    EXPECT_EQ(All(*db).size(), hostile.size());
}

TEST_F(Records, SchemaIsCreatedOnceAndANewerOneIsRefused) {
    std::string why;
    {
        auto db = Connection::OpenLocal(path, &why);
        ASSERT_TRUE(db) << why;
        EXPECT_EQ(db->Version(), SchemaVersion);
        ASSERT_TRUE(db->Insert(Sample(1), "u1", "h/1:1", &why));
    }
    {
        auto db = Connection::OpenLocal(path, &why);
        ASSERT_TRUE(db) << why;
        EXPECT_EQ(db->Version(), SchemaVersion);
        EXPECT_EQ(All(*db).size(), 1u); // reopening migrates nothing away
        QSqlQuery q(db->Db());
        ASSERT_TRUE(q.exec("INSERT INTO schema_version (version) VALUES (99)"));
    }
    auto db = Connection::OpenLocal(path, &why);
    EXPECT_FALSE(db);
    EXPECT_NE(why.find("newer"), std::string::npos) << why;
}

TEST_F(Records, FiltersSelectByEachField) {
    std::string why;
    auto db = Connection::OpenLocal(path, &why);
    ASSERT_TRUE(db) << why;
    for (int n = 0; n < 6; ++n) {
        ChipRecord r = Sample(n);
        r.job = n < 3 ? "A" : "B";
        r.station = n % 2 ? "s1" : "s2";
        r.result = n == 4 ? RecordResult::Ng : RecordResult::Ok;
        const auto id = db->Insert(r, "u" + std::to_string(n), "h/1:1", &why);
        ASSERT_TRUE(id && db->Complete(*id, r, false, &why)) << why;
    }
    struct Case {
        RecordFilter f;
        size_t count;
    };
    RecordFilter job, station, serial, result, window;
    job.job = "B";
    station.station = "s1";
    serial.serial = 0x1002;
    result.result = RecordResult::Ng;
    window.since = Sample(2).startUtcMs;
    window.until = Sample(4).startUtcMs;
    for (const Case& c : {Case{job, 3}, Case{station, 3}, Case{serial, 1}, Case{result, 1}, Case{window, 2}})
        EXPECT_EQ(db->Query(c.f, &why).size(), c.count);
}

TEST_F(Records, AChipCutOffIsUnfinishedAtTheNextStartAndAFinishedOneStaysAsItIs) {
    std::string why;
    auto db = Connection::OpenLocal(path, &why);
    ASSERT_TRUE(db) << why;
    ChipRecord cut = Sample(1);
    cut.result = RecordResult::Running;
    ASSERT_TRUE(db->Insert(cut, "cut", "host-a/" + DeadTag(), &why));
    ChipRecord done = Sample(2);
    const auto id = db->Insert(done, "done", "host-a/" + DeadTag(), &why);
    ASSERT_TRUE(id && db->Complete(*id, done, false, &why));
    // Running in a process that is still alive, and running on another machine.
    ASSERT_TRUE(db->Insert(cut, "live", "host-a/" + ProcessTag(), &why));
    ASSERT_TRUE(db->Insert(cut, "other", "host-b/" + DeadTag(), &why));

    EXPECT_EQ(db->MarkAbandoned("host-a", false, &why), 1);
    EXPECT_EQ(db->MarkAbandoned("host-a", false, &why), 0); // never twice
    const auto all = All(*db);
    ASSERT_EQ(all.size(), 4u); // by start: cut, live, other, then done
    EXPECT_EQ(all[0].result, RecordResult::Unfinished);
    EXPECT_EQ(all[1].result, RecordResult::Running);
    EXPECT_EQ(all[2].result, RecordResult::Running);
    EXPECT_EQ(all[3].result, RecordResult::Ok);
}

TEST_F(Records, TheKeeperKeepsEveryChipLocallyWithoutASharedDatabase) {
    std::vector<std::string> notes;
    {
        RecordKeeper keeper(Edition::English, {path, std::nullopt, "h"}, [&](const std::string& n) { notes.push_back(n); });
        ASSERT_TRUE(keeper.Open());
        for (int n = 0; n < 3; ++n) {
            ChipRecord r = Sample(n);
            r.result = RecordResult::Running;
            const auto key = keeper.Begin(r);
            ASSERT_TRUE(key);
            r.result = RecordResult::Ok;
            keeper.Finish(*key, r);
        }
    }
    std::string why;
    auto db = Connection::OpenLocal(path, &why);
    const auto all = All(*db);
    ASSERT_EQ(all.size(), 3u);
    for (int n = 0; n < 3; ++n)
        ExpectSame(all[static_cast<size_t>(n)], Sample(n));
    EXPECT_EQ(db->OutboxSize(), 0);
    EXPECT_TRUE(notes.empty());
}

TEST_F(Records, ABadLocalDatabaseIsToldAndProgrammingGoesOn) {
    std::vector<std::string> notes;
    fs::create_directories(dir / "blocked" / "records.sqlite"); // a folder where the file should be
    RecordKeeper keeper(Edition::English, {(dir / "blocked" / "records.sqlite").string(), std::nullopt, "h"},
                        [&](const std::string& n) { notes.push_back(n); });
    EXPECT_FALSE(keeper.Open());
    EXPECT_FALSE(keeper.Begin(Sample(1)));
    keeper.Finish(1, Sample(1));
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_NE(notes[0].find("could not be opened"), std::string::npos) << notes[0];
}

// ---- the serial-number ledger on the station's own database ------------------------

using Numbers = std::vector<std::pair<uint32_t, std::string>>;

TEST_F(Records, TheLedgerGivesTheLowestReturnedNumberFirstElseTheJobsNext) {
    std::string why;
    auto db = Connection::OpenLocal(path, &why);
    ASSERT_TRUE(db) << why;
    std::vector<std::string> notes;
    Ledger ledger(Edition::English, *db, std::nullopt, "h/1:1", [&](const std::string& n) { notes.push_back(n); });
    const auto take = [&](uint32_t first, uint32_t step) {
        const std::optional<LedgerNumber> n = ledger.Take("job", first, step);
        EXPECT_TRUE(n);
        return n.value_or(LedgerNumber{});
    };
    LedgerNumber a = take(0x1000, 2);
    EXPECT_EQ(a.number, 0x1000u);
    EXPECT_EQ(a.following, 0x1002u);
    EXPECT_FALSE(a.countedElsewhere);
    EXPECT_EQ(take(0x1000, 2).number, 0x1002u);
    EXPECT_EQ(take(0x1000, 2).number, 0x1004u);
    ledger.Release("job", 0x1002);
    ledger.Release("job", 0x1000);
    EXPECT_EQ(ledger.Following("job"), 0x1000u);
    const LedgerNumber again = take(0x1000, 2);
    EXPECT_EQ(again.number, 0x1000u); // the lowest given back
    EXPECT_EQ(again.following, 0x1002u);
    ledger.Burned("job", 0x1000, 1);
    ledger.Burned("job", 0x1004, 2);
    EXPECT_EQ(take(0x1000, 2).number, 0x1002u);
    // All given back are handed out again: the job goes on by its own step, whatever
    // the later take asks for, and says so.
    const LedgerNumber later = take(0x5000, 7);
    EXPECT_EQ(later.number, 0x1006u);
    EXPECT_TRUE(later.countedElsewhere);
    EXPECT_EQ(later.following, 0x1008u);
    // A burned number is never given back, nor released by a late word.
    ledger.Release("job", 0x1000);
    EXPECT_EQ(take(0x1000, 2).number, 0x1008u);
    EXPECT_EQ(db->SerialNumbers("job", &why), (Numbers{{0x1000, "burned"},
                                                      {0x1002, "out"},
                                                      {0x1004, "burned"},
                                                      {0x1006, "out"},
                                                      {0x1008, "out"}}));
    EXPECT_EQ(ledger.Following("unknown"), std::nullopt);
    EXPECT_TRUE(notes.empty());
}

TEST_F(Records, TheLedgerKeepsItsCountAndItsReturnedNumbersAcrossARestart) {
    std::string why;
    const std::string live = "h/" + ProcessTag(), dead = "h/" + DeadTag();
    {
        auto db = Connection::OpenLocal(path, &why);
        ASSERT_TRUE(db) << why;
        Ledger ledger(Edition::English, *db, std::nullopt, live, {});
        for (uint32_t i = 0; i < 4; ++i)
            ASSERT_EQ(ledger.Take("job", 10, 1)->number, 10 + i);
        ledger.Burned("job", 10, 1);
        ledger.Release("job", 12);
        // A program that was killed mid-chip: its numbers were never burned.
        Ledger killed(Edition::English, *db, std::nullopt, dead, {});
        ASSERT_EQ(killed.Take("job", 10, 1)->number, 12u);
        ASSERT_EQ(killed.Take("job", 10, 1)->number, 14u);
    }
    auto db = Connection::OpenLocal(path, &why);
    ASSERT_TRUE(db) << why;
    // The next start gives the dead program's numbers back; those of a program still at
    // work (11 and 13) stay its own.
    Ledger ledger(Edition::English, *db, std::nullopt, "h/" + ProcessTag(), {});
    EXPECT_EQ(ledger.Following("job"), 12u);
    EXPECT_EQ(ledger.Take("job", 10, 1)->number, 12u);
    EXPECT_EQ(ledger.Take("job", 10, 1)->number, 14u);
    EXPECT_EQ(ledger.Take("job", 10, 1)->number, 15u);
    // The count wraps as the chip's four bytes do.
    EXPECT_EQ(ledger.Take("wrap", 0xFFFFFFFF, 1)->number, 0xFFFFFFFFu);
    EXPECT_EQ(ledger.Take("wrap", 0xFFFFFFFF, 1)->number, 0u);
}

TEST_F(Records, HostileJobNamesAreCountsOfTheirOwn) {
    std::string why;
    auto db = Connection::OpenLocal(path, &why);
    ASSERT_TRUE(db) << why;
    Ledger ledger(Edition::English, *db, std::nullopt, "h/1:1", {});
    const std::vector<std::string> jobs{"lot 7",
                                        "x' OR '1'='1",
                                        "W25Q64; DROP TABLE serial_jobs; --",
                                        "100% %s \\ \"q\"",
                                        "名字 — ünïcödé",
                                        "",
                                        std::string("nul\x01" "ctl")};
    for (size_t round = 0; round < 2; ++round)
        for (size_t i = 0; i < jobs.size(); ++i) {
            const std::optional<LedgerNumber> n = ledger.Take(jobs[i], static_cast<uint32_t>(i * 100), 1);
            ASSERT_TRUE(n) << jobs[i];
            EXPECT_EQ(n->number, i * 100 + round) << jobs[i];
        }
    for (size_t i = 0; i < jobs.size(); ++i)
        EXPECT_EQ(db->SerialNumbers(jobs[i], &why).size(), 2u) << jobs[i];
}

// A database of the first schema, records and all, gains the ledger at the next start.
TEST_F(Records, AnOlderDatabaseGainsTheLedgerAndKeepsItsRecords) {
    std::string why;
    {
        auto db = Connection::OpenLocal(path, &why);
        ASSERT_TRUE(db) << why;
        ASSERT_TRUE(db->Insert(Sample(1), "u1", "h/1:1", &why));
        QSqlQuery q(db->Db());
        for (const char* sql :
             {"DROP TABLE live_states", "DROP TABLE job_hours", "DROP TRIGGER job_hours_insert",
              "DROP TRIGGER job_hours_update_old", "DROP TRIGGER job_hours_update_new", "DROP TRIGGER job_hours_delete",
              "DROP INDEX chip_records_failures", "DROP TABLE serial_numbers", "DROP TABLE serial_jobs",
              "DROP INDEX chip_records_serial", "DELETE FROM schema_version WHERE version >= 2"})
            ASSERT_TRUE(q.exec(sql)) << sql;
        EXPECT_EQ(db->Version(), 1);
    }
    auto db = Connection::OpenLocal(path, &why);
    ASSERT_TRUE(db) << why;
    EXPECT_EQ(db->Version(), SchemaVersion);
    EXPECT_EQ(All(*db).size(), 1u);
    Ledger ledger(Edition::English, *db, std::nullopt, "h/1:1", {});
    EXPECT_EQ(ledger.Take("job", 5, 1)->number, 5u);
}

// ---- reading: yield, pages, hours ---------------------------------------------------

constexpr int64_t Day0 = 19849; // 2024-05-06, in days since 1970-01-01
constexpr int64_t DayMs = 86400000;

// A small history: two days, two jobs, two stations, both channels, every result. The
// counts it must give are spelt out in ExpectYield.
std::vector<ChipRecord> History() {
    std::vector<ChipRecord> out;
    auto add = [&](int64_t day, int64_t msInDay, const char* job, const char* station, int channel, RecordResult r) {
        ChipRecord c = Sample(static_cast<int>(out.size()));
        c.startUtcMs = (Day0 + day) * DayMs + msInDay;
        c.endUtcMs = c.startUtcMs + 500;
        c.job = job;
        c.station = station;
        c.channel = channel;
        c.result = r;
        out.push_back(c);
    };
    using R = RecordResult;
    for (int i = 0; i < 5; ++i)
        add(0, 3600000 * 8 + i, "A", "s1", 1, R::Ok);
    add(0, 3600000 * 9, "A", "s1", 1, R::Ng);
    add(0, 3600000 * 9 + 1, "A", "s1", 1, R::Unfinished);
    add(0, 3600000 * 9 + 2, "A", "s1", 1, R::Running); // not counted
    for (int i = 0; i < 3; ++i)
        add(0, 3600000 * 9 + 10 + i, "A", "s1", 2, R::Ok);
    add(0, DayMs - 1, "A", "s1", 2, R::Ng); // the last millisecond of the day
    add(1, 0, "A", "s1", 2, R::Ok);         // the first of the next
    add(1, 5, "B; DROP TABLE chip_records", "s'2", 1, R::Ng);
    add(1, 6, "B; DROP TABLE chip_records", "s'2", 1, R::Ok);
    return out;
}

void ExpectYield(const std::vector<Connection::Yield>& got) {
    struct Want {
        const char* job;
        const char* station;
        int channel;
        int64_t day, ok, ng, unfinished;
    };
    const std::vector<Want> want{
        {"A", "s1", 1, Day0, 5, 1, 1},
        {"A", "s1", 2, Day0, 3, 1, 0},
        {"A", "s1", 2, Day0 + 1, 1, 0, 0},
        {"B; DROP TABLE chip_records", "s'2", 1, Day0 + 1, 1, 1, 0},
    };
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].job, want[i].job);
        EXPECT_EQ(got[i].chip, "W25Q64");
        EXPECT_EQ(got[i].station, want[i].station);
        EXPECT_EQ(got[i].channel, want[i].channel);
        EXPECT_EQ(got[i].day, want[i].day);
        EXPECT_EQ(got[i].ok, want[i].ok);
        EXPECT_EQ(got[i].ng, want[i].ng);
        EXPECT_EQ(got[i].unfinished, want[i].unfinished);
    }
}

void StoreLocally(Connection& db, const std::vector<ChipRecord>& records) {
    std::string why;
    int n = 0;
    for (const ChipRecord& r : records) {
        const auto id = db.Insert(r, "h" + std::to_string(n++), "h/1:1", &why);
        ASSERT_TRUE(id) << why;
        if (r.result != RecordResult::Running) {
            ASSERT_TRUE(db.Complete(*id, r, false, &why)) << why;
        }
    }
}

TEST_F(Records, SummaryCountsTheYieldOfEachJobChipStationChannelAndDay) {
    std::string why;
    auto db = Connection::OpenLocal(path, &why);
    ASSERT_TRUE(db) << why;
    StoreLocally(*db, History());
    ExpectYield(db->Summary({}, &why));
    EXPECT_EQ(why, "");

    // The filters of the list hold for the summary too.
    RecordFilter jobB;
    jobB.job = "B; DROP TABLE chip_records";
    auto b = db->Summary(jobB, &why);
    ASSERT_EQ(b.size(), 1u);
    EXPECT_EQ(b[0].ok + b[0].ng, 2);
    RecordFilter secondDay;
    secondDay.since = (Day0 + 1) * DayMs;
    EXPECT_EQ(db->Summary(secondDay, &why).size(), 2u);
    RecordFilter ngOnly;
    ngOnly.result = RecordResult::Ng;
    int64_t ng = 0, other = 0;
    for (const auto& y : db->Summary(ngOnly, &why)) {
        ng += y.ng;
        other += y.ok + y.unfinished;
    }
    EXPECT_EQ(ng, 3);
    EXPECT_EQ(other, 0);
    RecordFilter running;
    running.result = RecordResult::Running;
    EXPECT_TRUE(db->Summary(running, &why).empty());
}

TEST_F(Records, PagesWalkTheNewestFirstWithoutAGapOrARepeat) {
    std::string why;
    auto db = Connection::OpenLocal(path, &why);
    ASSERT_TRUE(db) << why;
    std::vector<ChipRecord> many;
    for (int n = 0; n < 300; ++n) {
        ChipRecord r = Sample(n);
        r.startUtcMs = 1714996800000 + n / 3; // three chips share each start
        r.job = n % 4 ? "A" : "B";
        many.push_back(r);
    }
    StoreLocally(*db, many);
    for (const std::optional<std::string>& job : {std::optional<std::string>{}, std::optional<std::string>{"A"}}) {
        RecordFilter f;
        f.job = job;
        std::vector<ChipRecord> expected = db->Query(f, &why);
        std::reverse(expected.begin(), expected.end());
        std::vector<Connection::Keyed> walked;
        std::optional<Connection::PageKey> key;
        for (;;) {
            const auto page = db->Newest(f, key, 64, &why);
            ASSERT_EQ(why, "");
            if (page.empty()) break;
            ASSERT_LE(page.size(), 64u);
            walked.insert(walked.end(), page.begin(), page.end());
            key = Connection::PageKey{page.back().record.startUtcMs, page.back().id};
        }
        ASSERT_EQ(walked.size(), expected.size());
        for (size_t i = 0; i < walked.size(); ++i)
            ExpectSame(walked[i].record, expected[i]);
        // What came after a row: the rows above it, newest first.
        const Connection::Keyed& mid = walked[40];
        const auto newer = db->Newer(f, {mid.record.startUtcMs, mid.id}, 1000, &why);
        ASSERT_EQ(newer.size(), 40u);
        EXPECT_EQ(newer.front().id, walked.front().id);
        EXPECT_EQ(newer.back().id, walked[39].id);
        EXPECT_EQ(db->Newer(f, {mid.record.startUtcMs, mid.id}, 7, &why).size(), 7u);
    }
    EXPECT_EQ(db->NewestId(&why), 300);
    const auto some = db->ByIds({3, 150, 7}, &why);
    ASSERT_EQ(some.size(), 3u);
    for (const auto& k : some)
        ExpectSame(k.record, many[static_cast<size_t>(k.id - 1)]);
}

TEST_F(Records, HoursCountOkAndNgOfAJob) {
    std::string why;
    auto db = Connection::OpenLocal(path, &why);
    ASSERT_TRUE(db) << why;
    StoreLocally(*db, History());
    RecordFilter a;
    a.job = "A";
    const auto hours = db->Hourly(a, &why);
    ASSERT_EQ(hours.size(), 4u) << why;
    const int64_t h0 = Day0 * 24;
    EXPECT_EQ(hours[0].hour, h0 + 8);
    EXPECT_EQ(hours[0].ok, 5);
    EXPECT_EQ(hours[0].ng, 0);
    EXPECT_EQ(hours[1].hour, h0 + 9);
    EXPECT_EQ(hours[1].ok, 3);
    EXPECT_EQ(hours[1].ng, 1); // unfinished and running are neither
    EXPECT_EQ(hours[2].hour, h0 + 23);
    EXPECT_EQ(hours[2].ng, 1);
    EXPECT_EQ(hours[3].hour, h0 + 24);
    EXPECT_EQ(hours[3].ok, 1);
    EXPECT_EQ(db->NewestId(&why), static_cast<int64_t>(History().size()));
}

TEST_F(Records, AnEmptyDatabaseHasNothingToSum) {
    std::string why;
    auto db = Connection::OpenLocal(path, &why);
    ASSERT_TRUE(db) << why;
    EXPECT_TRUE(db->Summary({}, &why).empty());
    EXPECT_TRUE(db->Hourly({}, &why).empty());
    EXPECT_TRUE(db->Newest({}, std::nullopt, 10, &why).empty());
    EXPECT_EQ(db->NewestId(&why), 0);
    EXPECT_EQ(why, "");
}

TEST(SharedUrlText, ParsesAndNeverShowsThePassword) {
    std::string why;
    const auto u = ParseSharedUrl("postgresql://line:s%3Bcr%40t@db.example:6543/records?sslmode=require", &why);
    ASSERT_TRUE(u) << why;
    EXPECT_EQ(u->host, "db.example");
    EXPECT_EQ(u->port, 6543);
    EXPECT_EQ(u->user, "line");
    EXPECT_EQ(u->password, "s;cr@t");
    EXPECT_EQ(u->database, "records");
    EXPECT_EQ(u->options, "connect_timeout=3;sslmode=require");
    EXPECT_EQ(u->Redacted().find("s;cr@t"), std::string::npos);
    EXPECT_NE(u->Redacted().find("***"), std::string::npos);
    for (const char* bad : {"mysql://x@h/db", "postgresql://x@h/", "postgresql://x@h/db?options=-c%20x",
                            "postgresql://x@h/db?sslmode=a;b=c"})
        EXPECT_FALSE(ParseSharedUrl(bad, &why)) << bad;
}

// A time-out of the URL's own replaces the default one and nothing else: an sslmode
// given before it must still reach the connection, or it would go out without TLS.
TEST(SharedUrlText, KeepsEveryOptionOnceWithTheLastValue) {
    const std::pair<const char*, const char*> cases[] = {
        {"?sslmode=require&connect_timeout=5", "connect_timeout=5;sslmode=require"},
        {"?connect_timeout=5&sslmode=require", "connect_timeout=5;sslmode=require"},
        {"?sslmode=verify-full&sslrootcert=/ca.pem&connect_timeout=9&application_name=s3",
         "connect_timeout=9;sslmode=verify-full;sslrootcert=/ca.pem;application_name=s3"},
        {"?sslmode=disable&sslmode=require", "connect_timeout=3;sslmode=require"},
        {"?connect_timeout=5&connect_timeout=7", "connect_timeout=7"},
        {"", "connect_timeout=3"},
    };
    for (const auto& [query, options] : cases) {
        std::string why;
        const auto u = ParseSharedUrl(std::string("postgresql://u:p@h/db") + query, &why);
        ASSERT_TRUE(u) << query << ": " << why;
        EXPECT_EQ(u->options, options) << query;
    }
}

// ---- the line's shared PostgreSQL database ------------------------------------------

class SharedRecords : public Records {
protected:
    void SetUp() override {
        Records::SetUp();
        const char* url = std::getenv("TQV_TEST_PG_URL");
        if (!url || !*url) GTEST_SKIP() << "no PostgreSQL server: the test command starts one (TQV_TEST_PG_URL)";
        shared = url;
        std::string why;
        auto u = ParseSharedUrl(shared, &why);
        ASSERT_TRUE(u) << why;
        auto db = Connection::OpenShared(*u, &why);
        ASSERT_TRUE(db) << why;
        QSqlQuery q(db->Db());
        ASSERT_TRUE(q.exec("DELETE FROM chip_records"));
        ASSERT_TRUE(q.exec("DELETE FROM serial_numbers"));
        ASSERT_TRUE(q.exec("DELETE FROM serial_jobs"));
    }
    std::vector<ChipRecord> SharedAll() {
        std::string why;
        auto db = Connection::OpenShared(*ParseSharedUrl(shared, nullptr), &why);
        EXPECT_TRUE(db) << why;
        return db ? All(*db) : std::vector<ChipRecord>{};
    }
    void Server(const char* what) {
        const char* d = std::getenv("TQV_TEST_PG_DIR");
        ASSERT_TRUE(d && *d);
        const std::string cmd = std::string(TQV_SOURCE_DIR) + "/scripts/pg_test_server.sh " + what + " '" + d + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    }
    void Chip(RecordKeeper& k, int n) {
        ChipRecord r = Sample(n);
        r.result = RecordResult::Running;
        const auto key = k.Begin(r);
        ASSERT_TRUE(key);
        k.Finish(*key, Sample(n));
    }
    std::string shared;
};

TEST_F(SharedRecords, TheServerCountsTheSameYieldAndPagesAlike) {
    std::string why;
    auto db = Connection::OpenShared(*ParseSharedUrl(shared, nullptr), &why);
    ASSERT_TRUE(db) << why;
    const std::vector<ChipRecord> history = History();
    for (size_t n = 0; n < history.size(); ++n)
        ASSERT_TRUE(db->Upload({0, "y" + std::to_string(n), history[n]}, &why)) << why;
    ExpectYield(db->Summary({}, &why));
    EXPECT_EQ(why, "");
    RecordFilter jobB;
    jobB.job = "B; DROP TABLE chip_records";
    EXPECT_EQ(db->Summary(jobB, &why).size(), 1u);

    RecordFilter a;
    a.job = "A";
    const auto hours = db->Hourly(a, &why);
    ASSERT_EQ(hours.size(), 4u) << why;
    EXPECT_EQ(hours[0].ok, 5);
    EXPECT_EQ(hours[1].ng, 1);

    std::vector<int64_t> walked;
    std::optional<Connection::PageKey> key;
    for (;;) {
        const auto page = db->Newest({}, key, 4, &why);
        ASSERT_EQ(why, "");
        if (page.empty()) break;
        for (const auto& k : page)
            walked.push_back(k.record.startUtcMs);
        key = Connection::PageKey{page.back().record.startUtcMs, page.back().id};
    }
    ASSERT_EQ(walked.size(), history.size());
    EXPECT_TRUE(std::is_sorted(walked.rbegin(), walked.rend()));
    EXPECT_GT(db->NewestId(&why), 0);
}

#ifdef TQV_CLI
// What an office reads from the line's server: the summary of the command line.
TEST_F(SharedRecords, TheCommandLineSumsTheServersRecords) {
    std::string why;
    auto db = Connection::OpenShared(*ParseSharedUrl(shared, nullptr), &why);
    ASSERT_TRUE(db) << why;
    const std::vector<ChipRecord> history = History();
    for (size_t n = 0; n < history.size(); ++n)
        ASSERT_TRUE(db->Upload({0, "c" + std::to_string(n), history[n]}, &why)) << why;
    const std::string cmd = std::string(TQV_CLI) + " records summary --csv --records '" + shared + "'";
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_TRUE(p);
    std::string out;
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;)
        out.append(buf, n);
    EXPECT_EQ(pclose(p), 0);
    EXPECT_EQ(out, "day,job,chip,station,channel,ok,ng,unfinished,total,rate\r\n"
                   "2024-05-06,A,W25Q64,s1,1,5,1,1,7,0.7143\r\n"
                   "2024-05-06,A,W25Q64,s1,2,3,1,0,4,0.7500\r\n"
                   "2024-05-07,A,W25Q64,s1,2,1,0,0,1,1.0000\r\n"
                   "2024-05-07,B; DROP TABLE chip_records,W25Q64,s'2,1,1,1,0,2,0.5000\r\n");
}
#endif

TEST_F(SharedRecords, HostileTextGoesUpExactly) {
    {
        RecordKeeper keeper(Edition::English, {path, shared, "h"}, {});
        ASSERT_TRUE(keeper.Open());
        ChipRecord r = Sample(7);
        r.operatorName = "O'Brien \"x\"; DROP TABLE chip_records; --";
        r.chip = "chip;semi";
        r.text = "名字\n\\%s";
        const auto key = keeper.Begin(r);
        ASSERT_TRUE(key);
        keeper.Finish(*key, r);
        ASSERT_TRUE(keeper.Drain(20000));
        const auto all = SharedAll();
        ASSERT_EQ(all.size(), 1u);
        ExpectSame(all[0], r);
    }
}

TEST_F(SharedRecords, AServerStoppedMidRunLosesNothingAndGetsNothingTwice) {
    std::vector<std::string> notes;
    {
        RecordKeeper keeper(Edition::English, {path, shared, "h"}, [&](const std::string& n) { notes.push_back(n); });
        ASSERT_TRUE(keeper.Open());
        for (int n = 0; n < 5; ++n)
            Chip(keeper, n);
        ASSERT_TRUE(keeper.Drain(20000));
        Server("pause");
        for (int n = 5; n < 12; ++n)
            Chip(keeper, n);
        EXPECT_FALSE(keeper.Drain(500));
        keeper.DeliverNotes();
        Server("resume");
        for (int n = 12; n < 15; ++n)
            Chip(keeper, n);
        ASSERT_TRUE(keeper.Drain(30000));
        keeper.DeliverNotes();
    }
    const auto all = SharedAll();
    ASSERT_EQ(all.size(), 15u);
    for (int n = 0; n < 15; ++n)
        ExpectSame(all[static_cast<size_t>(n)], Sample(n)); // in order, each once
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_NE(notes[0].find("not reachable"), std::string::npos) << notes[0];
    EXPECT_NE(notes[1].find("have gone up"), std::string::npos) << notes[1];
    for (const std::string& n : notes)
        EXPECT_EQ(n.find("password"), std::string::npos);
}

TEST_F(SharedRecords, RecordsLeftWaitingByAnEarlierRunGoUpWithTheNextOne) {
    {
        Server("pause");
        RecordKeeper keeper(Edition::English, {path, shared, "h"}, {});
        ASSERT_TRUE(keeper.Open());
        for (int n = 0; n < 3; ++n)
            Chip(keeper, n);
    }
    Server("resume");
    {
        RecordKeeper keeper(Edition::English, {path, shared, "h"}, {});
        ASSERT_TRUE(keeper.Open());
        Chip(keeper, 3);
        ASSERT_TRUE(keeper.Drain(30000));
    }
    const auto all = SharedAll();
    ASSERT_EQ(all.size(), 4u);
    for (int n = 0; n < 4; ++n)
        ExpectSame(all[static_cast<size_t>(n)], Sample(n));
}

// Counts the timer events of the thread it watches, whoever they are for.
class TimerEvents : public QObject {
public:
    TimerEvents() { QCoreApplication::instance()->installEventFilter(this); }
    ~TimerEvents() override { QCoreApplication::instance()->removeEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Timer) ++count;
        return false;
    }
};

void RunEventsFor(int ms, const std::function<bool()>& done = {}) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms && !(done && done()))
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
}

// With a line's database set the keeper's thread ticks for nothing while no note waits,
// and the notes of the uploads still reach the operator through the event loop alone.
TEST_F(SharedRecords, AKeeperAtRestTicksNotAndItsNotesStillArrive) {
    std::vector<std::string> notes;
    RecordKeeper keeper(Edition::English, {path, shared, "h"},
                        [&](const std::string& n) { notes.push_back(n); });
    ASSERT_TRUE(keeper.Open());
    Chip(keeper, 0);
    ASSERT_TRUE(keeper.Drain(20000));
    RunEventsFor(100);
    {
        TimerEvents timers;
        RunEventsFor(700);
        EXPECT_EQ(timers.count, 0);
    }
    EXPECT_TRUE(notes.empty());

    Server("pause");
    Chip(keeper, 1);
    RunEventsFor(20000, [&] { return !notes.empty(); });
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_NE(notes[0].find("not reachable"), std::string::npos) << notes[0];
    Server("resume");
    ASSERT_TRUE(keeper.Drain(30000));
    RunEventsFor(5000, [&] { return notes.size() > 1; });
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_NE(notes[1].find("have gone up"), std::string::npos) << notes[1];
}

// ---- the serial-number ledger of a line --------------------------------------------

// Stations on one job at once, each with its connection to the server, some chips
// failing: no number is handed out twice, and the burned ones follow one another.
TEST_F(SharedRecords, StationsTakingNumbersOfOneJobAtOnceNeverShareOneNorSkipOne) {
    constexpr int Stations = 8, Chips = 25;
    const auto url = ParseSharedUrl(shared, nullptr);
    std::mutex mutex;
    std::vector<uint32_t> burned;
    std::multiset<uint32_t> handedOut, givenBack;
    std::vector<std::string> errors;
    std::vector<std::thread> threads;
    for (int s = 0; s < Stations; ++s)
        threads.emplace_back([&, s] {
            std::string why;
            auto db = Connection::OpenShared(*url, &why);
            if (!db) {
                std::lock_guard lock(mutex);
                errors.push_back(why);
                return;
            }
            const std::string owner = "s" + std::to_string(s) + "/1:1";
            for (int good = 0, attempt = 0; good < Chips; ++attempt) {
                const auto t = db->TakeSerial("lot; 'A'", 0x1000, 1, owner, attempt, &why);
                if (!t) {
                    std::lock_guard lock(mutex);
                    errors.push_back(why);
                    return;
                }
                {
                    std::lock_guard lock(mutex);
                    handedOut.insert(t->number);
                }
                // Every fourth chip of a station fails and gives its number back.
                if (attempt % 4 == 3) {
                    {
                        std::lock_guard lock(mutex);
                        givenBack.insert(t->number);
                    }
                    db->ReleaseSerial("lot; 'A'", t->number, &why);
                    continue;
                }
                db->BurnSerial("lot; 'A'", t->number, 1 + s % 2, attempt, &why);
                std::lock_guard lock(mutex);
                burned.push_back(t->number);
                ++good;
            }
        });
    for (std::thread& t : threads)
        t.join();
    ASSERT_EQ(errors, std::vector<std::string>{});
    std::string why;
    auto db = Connection::OpenShared(*url, &why);
    ASSERT_TRUE(db) << why;
    // The numbers the last failures gave back go to the next chips.
    const auto released = [&] {
        size_t n = 0;
        for (const auto& [number, state] : db->SerialNumbers("lot; 'A'", &why))
            n += state == "released" ? 1 : 0;
        return n;
    };
    for (size_t left = released(); left > 0; left = released()) {
        const auto t = db->TakeSerial("lot; 'A'", 0x1000, 1, "last/1:1", 0, &why);
        ASSERT_TRUE(t) << why;
        db->BurnSerial("lot; 'A'", t->number, 1, 0, &why);
        burned.push_back(t->number);
        handedOut.insert(t->number);
    }
    std::sort(burned.begin(), burned.end());
    ASSERT_GE(burned.size(), size_t{Stations * Chips});
    for (size_t i = 0; i < burned.size(); ++i)
        ASSERT_EQ(burned[i], 0x1000u + i) << "the " << i << "th number burned";
    for (const auto& [number, state] : db->SerialNumbers("lot; 'A'", &why))
        EXPECT_EQ(state, "burned") << number;
    // A number went out again only after a failed chip gave it back: no two stations
    // held it at once.
    for (const uint32_t n : burned)
        EXPECT_EQ(handedOut.count(n), givenBack.count(n) + 1) << n;
}

// The server away: the station's own ledger goes on from where the line's count was,
// the operator hears it once each way, and the server's count moves past the numbers
// the station burned meanwhile.
TEST_F(SharedRecords, WhileTheServerIsAwayTheStationsOwnLedgerNumbersItsChips) {
    std::string why;
    auto local = Connection::OpenLocal(path, &why);
    ASSERT_TRUE(local) << why;
    std::vector<std::string> notes;
    Ledger ledger(Edition::English, *local, ParseSharedUrl(shared, nullptr), "h/" + ProcessTag(),
                  [&](const std::string& n) { notes.push_back(n); }, std::chrono::milliseconds(0));
    EXPECT_EQ(ledger.Take("job", 100, 1)->number, 100u);
    ledger.Burned("job", 100, 1);
    EXPECT_EQ(ledger.Take("job", 100, 1)->number, 101u);
    ledger.Burned("job", 101, 2);
    Server("pause");
    const std::optional<LedgerNumber> away = ledger.Take("job", 100, 1);
    ASSERT_TRUE(away);
    EXPECT_EQ(away->number, 102u); // the line's count, followed by the station's own
    ledger.Burned("job", 102, 1);
    const std::optional<LedgerNumber> failed = ledger.Take("job", 100, 1);
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->number, 103u);
    ledger.Release("job", 103);
    EXPECT_EQ(ledger.Take("job", 100, 1)->number, 103u); // the station's own ledger gives it again
    ledger.Burned("job", 103, 2);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_NE(notes[0].find("not reachable"), std::string::npos) << notes[0];
    Server("resume");
    const std::optional<LedgerNumber> next = ledger.Take("job", 100, 1);
    ASSERT_TRUE(next);
    EXPECT_EQ(next->number, 104u); // the server's count, moved past what the station burned
    ledger.Burned("job", 104, 1);
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_NE(notes[1].find("again"), std::string::npos) << notes[1];
    for (const std::string& n : notes)
        EXPECT_EQ(n.find("password"), std::string::npos);
    // The server holds the numbers it handed out itself.
    auto db = Connection::OpenShared(*ParseSharedUrl(shared, nullptr), &why);
    ASSERT_TRUE(db) << why;
    EXPECT_EQ(db->SerialNumbers("job", &why), (Numbers{{100, "burned"}, {101, "burned"}, {104, "burned"}}));
    EXPECT_EQ(db->FollowingSerial("job", &why), 105u);
}

} // namespace
} // namespace tqv::records

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
