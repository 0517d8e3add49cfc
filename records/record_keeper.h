#pragma once
// The station's record store: every record goes first into the station's own SQLite
// database, in one transaction; with a line's shared database set, a thread of its own
// takes the finished records up from there in order, so that a slow or absent server
// never holds a chip, and records wait in the local database while it is away.

#include "core/edition.h"
#include "core/records.h"
#include "core/serial_ledger.h"

#include <QObject>

#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace tqv::records {

class Connection;
class Ledger;

struct KeeperSettings {
    std::string localPath;                // empty: DefaultLocalPath()
    std::optional<std::string> sharedUrl; // a postgresql:// URL
    std::string host;                     // the machine, for telling its dead processes' records
};

// The stations' live states go the same way: into the local database at once, and the
// newest of each channel up to the shared one by the uploads' thread, older ones dropped
// while the server is slow or away.
class RecordKeeper : public RecordStore, public LiveStateStore {
public:
    // note: a line for the operator, always called on the thread that made the keeper.
    RecordKeeper(Edition edition, KeeperSettings settings, std::function<void(const std::string&)> note);
    ~RecordKeeper() override;

    // Opens the local database, records the chips an earlier run left unfinished, and
    // starts the uploads. False when the local database cannot be used: the chips are
    // then not recorded, and the operator has been told.
    bool Open();

    std::optional<int64_t> Begin(const ChipRecord& record) override;
    void Finish(int64_t key, const ChipRecord& record) override;
    void Report(const LiveState& state) override;

    // The serial-number ledger on the same databases; null when the local database
    // cannot be used. Used on the thread that made the keeper.
    SerialLedger* SerialNumbers();

    // Waits until no record waits for upload, at most timeoutMs; whether none waits.
    bool Drain(int timeoutMs);
    // Tells the operator the lines the uploads have for them; the uploads also have it
    // called on the keeper's thread whenever they add one.
    void DeliverNotes();

private:
    void Uploads();
    bool UploadOnce(Connection& local, std::unique_ptr<Connection>& shared);
    bool UploadLive(Connection& shared, std::string* why);
    void Say(const std::string& line);
    // Called with mutex_ held, from the upload thread.
    void AddNote(std::string line);

    Edition edition_;
    KeeperSettings settings_;
    std::function<void(const std::string&)> note_;
    std::unique_ptr<Connection> local_;
    std::unique_ptr<Ledger> ledger_; // after local_, which it uses
    // The live states' own connection: a state is soon out of date, so its write does
    // not wait for the disk as a record's does.
    std::unique_ptr<Connection> live_;
    std::string owner_;
    std::string redactedUrl_;

    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    bool pending_ = false; // records were queued since the uploads last looked
    bool waitingSaid_ = false;
    bool empty_ = true; // the outbox was empty when the uploads last looked
    bool reachable_ = true; // the shared database answered the uploads' last look
    int sentSinceWaiting_ = 0;
    std::vector<std::string> notes_;
    // The newest state of each station and channel not yet on the shared database.
    std::map<std::pair<std::string, int>, LiveState> liveWaiting_;
    std::thread thread_;
    QObject context_; // lives on the keeper's thread: the notes are delivered there
};

} // namespace tqv::records
