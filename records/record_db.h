#pragma once
// The records' database on Qt SQL: one schema for the station's own SQLite file and a
// line's shared PostgreSQL server, migrated at open, every statement prepared with bound
// values.

#include "core/records.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tqv::records {

// Where a shared database is: a "postgresql://user:password@host:port/dbname?..." URL.
// The password never appears in a text the program shows: Redacted() stands for it.
struct SharedUrl {
    std::string host, user, password, database;
    int port = 5432;
    std::string options; // libpq connection options, "key=value;key=value"
    std::string Redacted() const;
};
// Empty with a reason in *why when the text is not such a URL.
std::optional<SharedUrl> ParseSharedUrl(const std::string& url, std::string* why);

// The station's own database: TOLVANQV_RECORDS_DB when set, else
// tolvanqv-zeza/records.sqlite in the user's data directory (XDG_DATA_HOME).
std::string DefaultLocalPath();

// The schema version that this program writes.
inline constexpr int SchemaVersion = 3;

// A connection of this thread, named so that several can live side by side.
class Connection {
public:
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection();

    // Open and migrate; nullptr with *why on failure.
    static std::unique_ptr<Connection> OpenLocal(const std::string& path, std::string* why);
    static std::unique_ptr<Connection> OpenShared(const SharedUrl& url, std::string* why);

    QSqlDatabase& Db() { return db_; }
    bool Shared() const { return shared_; }

    // Keys of the local table.
    std::optional<int64_t> Insert(const ChipRecord& r, const std::string& uid, const std::string& owner,
                                  std::string* why);
    // Completes the record and, when a shared database is set, queues it for upload, in
    // one transaction.
    bool Complete(int64_t id, const ChipRecord& r, bool queue, std::string* why);
    // Records still running whose process is gone become unfinished (and are queued);
    // returns how many.
    int MarkAbandoned(const std::string& host, bool queue, std::string* why);

    // Outbox: the oldest waiting records, in order.
    struct Waiting {
        int64_t outboxId;
        std::string uid;
        ChipRecord record;
    };
    std::vector<Waiting> Outbox(int limit, std::string* why);
    bool Dequeue(int64_t outboxId, std::string* why);
    int OutboxSize();
    // Shared side: stores a record once, whatever the number of tries.
    bool Upload(const Waiting& w, std::string* why);

    // The live state of a station's channel, kept unless the table has a newer one of
    // the same channel already (a late writer never takes a tile back in time).
    bool WriteLive(const LiveState& s, std::string* why);
    // Every station's channels, by station and then channel.
    std::vector<LiveState> LiveStates(std::string* why);

    std::vector<ChipRecord> Query(const RecordFilter& f, std::string* why);
    int Version();

    // Yield of the chips that match, by job, chip, station, channel and UTC day, counted
    // by the database. Chips still running are not counted.
    struct Yield {
        std::string job, chip, station;
        int channel = 0;
        int64_t day = 0; // days since 1970-01-01, UTC
        int64_t ok = 0, ng = 0, unfinished = 0;
    };
    std::vector<Yield> Summary(const RecordFilter& f, std::string* why);

    // Pages of the records newest first, by start time and then key: a reader walks them
    // with the key of the last row it has, so no page costs more than its own rows.
    struct Keyed {
        int64_t id;
        ChipRecord record;
    };
    struct PageKey {
        int64_t startUtcMs;
        int64_t id;
    };
    std::vector<Keyed> Newest(const RecordFilter& f, std::optional<PageKey> before, int limit, std::string* why);
    // The records that match and come after `after`, newest first, at most limit.
    std::vector<Keyed> Newer(const RecordFilter& f, PageKey after, int limit, std::string* why);
    std::vector<Keyed> ByIds(const std::vector<int64_t>& ids, std::string* why);
    // The highest key in the table (0 when empty): it moves whenever a chip starts.
    int64_t NewestId(std::string* why);

    // OK and NG of the chips that match, by hour (hours since 1970-01-01, UTC).
    struct HourCount {
        int64_t hour;
        int64_t ok, ng;
    };
    std::vector<HourCount> Hourly(const RecordFilter& f, std::string* why);

    // The serial-number ledger, one count per job. TakeSerial hands out one number in
    // one transaction that holds the job's row: the lowest number given back, else the
    // job's next, which moves on by its step. A job the ledger does not know starts at
    // first with step.
    struct Taken {
        uint32_t number = 0;
        uint32_t following = 0; // what the next take would give
        uint32_t next = 0;      // the job's next number never handed out
        bool known = false;     // the job was counted before this take
    };
    std::optional<Taken> TakeSerial(const std::string& job, uint32_t first, uint32_t step, const std::string& owner,
                                    int64_t nowUtcMs, std::string* why);
    bool ReleaseSerial(const std::string& job, uint32_t number, std::string* why);
    bool BurnSerial(const std::string& job, uint32_t number, int channel, int64_t nowUtcMs, std::string* why);
    std::optional<uint32_t> FollowingSerial(const std::string& job, std::string* why);
    // Brings the job's count to at least next (numbers another ledger handed out while
    // this one was away), making the job with first and step if it is new.
    bool AdvanceSerial(const std::string& job, uint32_t first, uint32_t step, uint32_t next, std::string* why);
    // Numbers handed out to processes of host that are gone, their chips never ended:
    // given back like a failed chip's. Returns how many.
    int ReleaseAbandonedSerials(const std::string& host, std::string* why);
    // The ledger's numbers of a job, lowest first: number and state ("out", "released",
    // "burned").
    std::vector<std::pair<uint32_t, std::string>> SerialNumbers(const std::string& job, std::string* why);

private:
    Connection(QSqlDatabase db, bool shared) : db_(std::move(db)), shared_(shared) {}
    bool Migrate(std::string* why);
    QSqlDatabase db_;
    bool shared_;
    // A channel's state is written twice a second while it works: its statement is
    // parsed once. Dropped before the connection closes.
    std::optional<QSqlQuery> liveWrite_;
};

// "pid:start-time" of this process: with the start time a reused process id is not
// taken for the process that wrote a record.
std::string ProcessTag();
bool ProcessAlive(const std::string& tag);

} // namespace tqv::records
