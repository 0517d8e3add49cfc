// The record store on real databases: SQLite files in temporary folders, and the
// PostgreSQL server that the test command starts (TQV_TEST_PG_URL, TQV_TEST_PG_DIR).
#include "records/record_db.h"
#include "records/record_keeper.h"

#include <QCoreApplication>
#include <QSqlQuery>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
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

} // namespace
} // namespace tqv::records

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
