#include "records/record_keeper.h"

#include "core/format.h"
#include "core/texts.h"
#include "records/ledger.h"
#include "records/record_db.h"

#include <QMetaObject>
#include <QSqlQuery>
#include <QUuid>

#include <chrono>

namespace tqv::records {

namespace {

// While the shared database is away, how often the uploads look for it again.
constexpr auto RetryAfter = std::chrono::seconds(2);
constexpr int Batch = 200;

} // namespace

RecordKeeper::RecordKeeper(Edition edition, KeeperSettings settings,
                           std::function<void(const std::string&)> note)
    : edition_(edition), settings_(std::move(settings)), note_(std::move(note)) {
    if (settings_.localPath.empty()) settings_.localPath = DefaultLocalPath();
    owner_ = settings_.host + "/" + ProcessTag();
}

RecordKeeper::~RecordKeeper() {
    if (thread_.joinable()) {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }
    DeliverNotes();
}

void RecordKeeper::Say(const std::string& line) {
    if (note_) note_(line);
}

bool RecordKeeper::Open() {
    std::string why;
    std::optional<SharedUrl> url;
    if (settings_.sharedUrl) {
        url = ParseSharedUrl(*settings_.sharedUrl, &why);
        if (!url) {
            Say(Fmt(msg::RecordsOpenFailed(edition_), "--records", why.c_str()));
            return false;
        }
        redactedUrl_ = url->Redacted();
    }
    local_ = Connection::OpenLocal(settings_.localPath, &why);
    if (!local_) {
        Say(Fmt(msg::RecordsOpenFailed(edition_), settings_.localPath.c_str(), why.c_str()));
        return false;
    }
    ledger_ = std::make_unique<Ledger>(edition_, *local_, url, owner_,
                                       [this](const std::string& line) { Say(line); });
    const int marked = local_->MarkAbandoned(settings_.host, url.has_value(), &why);
    if (marked > 0) Say(Fmt(msg::RecordsUnfinished(edition_), marked));
    live_ = Connection::OpenLocal(settings_.localPath, &why);
    if (live_) QSqlQuery(live_->Db()).exec("PRAGMA synchronous=NORMAL");
    if (url) {
        empty_ = local_->OutboxSize() == 0;
        // Records an earlier run left waiting: the operator hears when they have gone up.
        waitingSaid_ = !empty_;
        pending_ = true;
        thread_ = std::thread([this] { Uploads(); });
    }
    return true;
}

std::optional<int64_t> RecordKeeper::Begin(const ChipRecord& record) {
    if (!local_) return std::nullopt;
    std::string why;
    const std::string uid = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
    const std::optional<int64_t> id = local_->Insert(record, uid, owner_, &why);
    if (!id) Say(Fmt(msg::RecordNotStored(edition_), record.channel, why.c_str()));
    return id;
}

void RecordKeeper::Finish(int64_t key, const ChipRecord& record) {
    if (!local_) return;
    std::string why;
    const bool queue = settings_.sharedUrl.has_value();
    if (!local_->Complete(key, record, queue, &why)) {
        Say(Fmt(msg::RecordNotStored(edition_), record.channel, why.c_str()));
        return;
    }
    if (!queue) return;
    {
        std::lock_guard lock(mutex_);
        pending_ = true;
        empty_ = false;
    }
    wake_.notify_all();
}

void RecordKeeper::Report(const LiveState& state) {
    // A state that cannot be written is only a tile out of date for a moment: the
    // records, which matter, tell their own failures.
    if (live_) live_->WriteLive(state, nullptr);
    if (!settings_.sharedUrl || !thread_.joinable()) return;
    {
        std::lock_guard lock(mutex_);
        liveWaiting_[{state.station, state.channel}] = state;
        // While the server is away the uploads look again on their own time: the
        // states only wait for that.
        if (!reachable_) return;
        pending_ = true;
    }
    wake_.notify_all();
}

// Writes the newest states that wait; one the server did not take waits again unless a
// newer one of its channel has come meanwhile.
bool RecordKeeper::UploadLive(Connection& shared, std::string* why) {
    std::map<std::pair<std::string, int>, LiveState> states;
    {
        std::lock_guard lock(mutex_);
        states.swap(liveWaiting_);
    }
    for (auto it = states.begin(); it != states.end(); ++it) {
        if (shared.WriteLive(it->second, why)) continue;
        std::lock_guard lock(mutex_);
        for (; it != states.end(); ++it)
            liveWaiting_.insert(*it);
        return false;
    }
    return true;
}

SerialLedger* RecordKeeper::SerialNumbers() {
    return ledger_.get();
}

bool RecordKeeper::Drain(int timeoutMs) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::unique_lock lock(mutex_);
    while (!(empty_ && !pending_)) {
        if (!thread_.joinable()) return false;
        lock.unlock();
        wake_.notify_all();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        lock.lock();
        if (std::chrono::steady_clock::now() > until) return false;
    }
    return true;
}

// A note wakes the keeper's thread itself: nothing there polls for notes, so a keeper
// at rest costs nothing. A delivery still queued when the keeper goes is dropped with
// context_; the destructor delivers what is left.
void RecordKeeper::AddNote(std::string line) {
    notes_.push_back(std::move(line));
    QMetaObject::invokeMethod(
        &context_, [this] { DeliverNotes(); }, Qt::QueuedConnection);
}

void RecordKeeper::DeliverNotes() {
    std::vector<std::string> notes;
    {
        std::lock_guard lock(mutex_);
        notes.swap(notes_);
    }
    for (const std::string& n : notes)
        Say(n);
}

// Takes up what waits in the outbox, oldest first, until it is empty or the shared
// database fails; a record leaves the outbox only after the server has it.
bool RecordKeeper::UploadOnce(Connection& local, std::unique_ptr<Connection>& shared) {
    std::string why;
    if (!shared) shared = Connection::OpenShared(*ParseSharedUrl(*settings_.sharedUrl, nullptr), &why);
    for (;;) {
        // The states first: they are small, and while a long backlog of records goes up
        // the page still shows what the line does now.
        if (shared && !UploadLive(*shared, &why)) shared.reset();
        std::vector<Connection::Waiting> batch;
        if (shared) batch = local.Outbox(Batch, &why);
        for (const Connection::Waiting& w : batch) {
            if (!shared->Upload(w, &why)) {
                shared.reset();
                break;
            }
            local.Dequeue(w.outboxId, &why);
            std::lock_guard lock(mutex_);
            ++sentSinceWaiting_;
        }
        std::lock_guard lock(mutex_);
        if (!shared) {
            empty_ = local.OutboxSize() == 0;
            if (!empty_ && !waitingSaid_) {
                waitingSaid_ = true;
                sentSinceWaiting_ = 0;
                AddNote(Fmt(msg::RecordsWaiting(edition_), redactedUrl_.c_str(), why.c_str()));
            }
            return false;
        }
        if (batch.size() < static_cast<size_t>(Batch)) {
            empty_ = local.OutboxSize() == 0;
            if (empty_ && waitingSaid_) {
                waitingSaid_ = false;
                AddNote(Fmt(msg::RecordsSent(edition_), redactedUrl_.c_str(), sentSinceWaiting_));
            }
            if (empty_) return true;
        }
    }
}

void RecordKeeper::Uploads() {
    std::string why;
    std::unique_ptr<Connection> local = Connection::OpenLocal(settings_.localPath, &why);
    std::unique_ptr<Connection> shared;
    bool reachable = true;
    std::unique_lock lock(mutex_);
    for (;;) {
        if (!pending_ && !stop_) {
            if (reachable)
                wake_.wait(lock, [this] { return pending_ || stop_; });
            else
                wake_.wait_for(lock, RetryAfter, [this] { return stop_; });
        }
        const bool last = stop_;
        pending_ = false;
        lock.unlock();
        // On the way out one more try, so that a run's last records go up with it.
        if (local) reachable = UploadOnce(*local, shared);
        lock.lock();
        reachable_ = reachable;
        if (last) break;
    }
    lock.unlock();
    shared.reset();
    local.reset();
}

} // namespace tqv::records
