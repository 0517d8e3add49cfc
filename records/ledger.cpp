/*
 * Hands out serial numbers from the shared database while it answers and from the station's own
 * otherwise. Take, Release and Burned reach the server through Shared, which connects on demand; a
 * failed call goes to Away, which drops the connection and starts the wait before the next try.
 * Numbers taken locally meanwhile are remembered, so that they end in the local database and the
 * server's count can be moved past them on reconnection.
 */
#include "records/ledger.h"

#include "core/format.h"
#include "core/texts.h"

#include <QDateTime>

namespace tqv::records {

namespace {

int64_t Now() {
    return QDateTime::currentMSecsSinceEpoch();
}

} // namespace

Ledger::Ledger(Edition edition, Connection& local, std::optional<SharedUrl> shared, std::string owner,
               std::function<void(const std::string&)> note, std::chrono::milliseconds retryAfter)
    : edition_(edition), local_(local), url_(std::move(shared)), owner_(std::move(owner)), note_(std::move(note)),
      retryAfter_(retryAfter) {
    // "bench3/417" gives "bench3"; an owner without a slash is taken whole, as find then returns
    // npos.
    host_ = owner_.substr(0, owner_.find('/'));
    std::string why;
    local_.ReleaseAbandonedSerials(host_, &why);
}

Ledger::~Ledger() = default;

void Ledger::Say(const std::string& line) {
    if (note_) note_(line);
}

void Ledger::Away(const std::string& why) {
    shared_.reset();
    // A server that does not answer costs a connection time-out, which must not come
    // with every chip.
    retryAt_ = std::chrono::steady_clock::now() + retryAfter_;
    // One note per absence: later failed tries only push the retry time on, until Shared has said
    // the server is back.
    if (awaySaid_) return;
    awaySaid_ = true;
    Say(Fmt(msg::SnLedgerAway(edition_), url_->Redacted().c_str(), why.c_str()));
}

Connection* Ledger::Shared() {
    if (!url_) return nullptr;
    if (shared_) return shared_.get();
    if (std::chrono::steady_clock::now() < retryAt_) return nullptr;
    std::string why;
    shared_ = Connection::OpenShared(*url_, &why);
    if (!shared_) {
        Away(why);
        return nullptr;
    }
    shared_->ReleaseAbandonedSerials(host_, &why);
    // Back: the numbers this station burned meanwhile are the line's too, so the
    // server's count moves past them.
    for (const auto& [job, j] : localJobs_)
        if (!shared_->AdvanceSerial(job, j.first, j.step, j.next, &why)) {
            Away(why);
            return nullptr;
        }
    // Cleared only once every job has been advanced: a failure part way keeps them all, and the
    // next reconnection goes through the whole list again.
    localJobs_.clear();
    if (awaySaid_) {
        awaySaid_ = false;
        Say(Fmt(msg::SnLedgerBack(edition_), url_->Redacted().c_str()));
    }
    return shared_.get();
}

std::optional<LedgerNumber> Ledger::Take(const std::string& job, uint32_t first, uint32_t step) {
    std::string why;
    if (Connection* shared = Shared()) {
        if (const std::optional<Connection::Taken> t = shared->TakeSerial(job, first, step, owner_, Now(), &why)) {
            // The station's own count follows the line's, so that it goes on from there
            // should the server go away.
            local_.AdvanceSerial(job, first, step, t->next, &why);
            // The last value is true only for a known job whose number has left its start: with
            // first 100, a known job yields false at 100 and true at 105.
            return LedgerNumber{t->number, t->following, t->known && t->number != first};
        }
        Away(why);
    }
    const std::optional<Connection::Taken> t = local_.TakeSerial(job, first, step, owner_, Now(), &why);
    if (!t) {
        Say(Fmt(msg::SnLedgerFailed(edition_), why.c_str()));
        return std::nullopt;
    }
    // Without a shared database there is no second count to reconcile, so nothing is remembered.
    if (url_) {
        localNumbers_.insert({job, t->number});
        localJobs_[job] = {first, step, t->next};
    }
    return LedgerNumber{t->number, t->following, t->known && t->number != first};
}

void Ledger::Release(const std::string& job, uint32_t number) {
    std::string why;
    // The erase comes first on purpose: a number found there was handed out locally and skips the
    // server, which did not issue it.
    if (localNumbers_.erase({job, number}) == 0 && url_) {
        Connection* shared = Shared();
        if (shared && shared->ReleaseSerial(job, number, &why)) return;
        if (shared) Away(why);
        // Unheard, the server keeps the number handed out: it is skipped, never given twice.
    }
    local_.ReleaseSerial(job, number, &why);
}

void Ledger::Burned(const std::string& job, uint32_t number, int channel) {
    std::string why;
    if (localNumbers_.erase({job, number}) == 0 && url_) {
        Connection* shared = Shared();
        if (shared && shared->BurnSerial(job, number, channel, Now(), &why)) return;
        // A null Shared has not failed here, so the retry time it set or is waiting for stays as
        // it is.
        if (shared) Away(why);
    }
    local_.BurnSerial(job, number, channel, Now(), &why);
}

std::optional<uint32_t> Ledger::Following(const std::string& job) {
    std::string why;
    // Uses only a connection already open, not Shared, so that asking never costs a connection
    // time-out. A failed query falls back to the station's count and leaves the connection in
    // place.
    if (Connection* shared = shared_ ? shared_.get() : nullptr)
        if (const std::optional<uint32_t> n = shared->FollowingSerial(job, &why)) return n;
    return local_.FollowingSerial(job, &why);
}

} // namespace tqv::records
