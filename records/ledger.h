#pragma once
// The serial-number ledger on the records' databases. With a line's shared database a
// job's numbers come from the server, one transaction per number; while it is away, and
// without one, from the station's own database, which also follows the server's count
// so that it goes on from where the line was.

#include "core/edition.h"
#include "core/serial_ledger.h"
#include "records/record_db.h"

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>

namespace tqv::records {

class Ledger : public SerialLedger {
public:
    // local: the station's database, owned by the caller and used on this thread only.
    // note: a line for the operator.
    // retryAfter: while the shared database is away, how long a take goes without
    // looking for it again.
    // owner: "host/process tag" of this process; the numbers that processes of the
    // same host left handed out when they ended mid-chip are given back.
    Ledger(Edition edition, Connection& local, std::optional<SharedUrl> shared, std::string owner,
           std::function<void(const std::string&)> note,
           std::chrono::milliseconds retryAfter = std::chrono::seconds(10));
    ~Ledger() override;

    std::optional<LedgerNumber> Take(const std::string& job, uint32_t first, uint32_t step) override;
    void Release(const std::string& job, uint32_t number) override;
    void Burned(const std::string& job, uint32_t number, int channel) override;
    std::optional<uint32_t> Following(const std::string& job) override;

private:
    // The shared database when it can be used now; empty while it is away.
    Connection* Shared();
    void Away(const std::string& why);
    void Say(const std::string& line);

    Edition edition_;
    Connection& local_;
    std::optional<SharedUrl> url_;
    std::string owner_;
    std::string host_;
    std::function<void(const std::string&)> note_;
    std::unique_ptr<Connection> shared_;
    std::chrono::milliseconds retryAfter_;
    std::chrono::steady_clock::time_point retryAt_{};
    bool awaySaid_ = false;
    // The numbers the station's own ledger handed out while the shared one was away:
    // they end where they began.
    std::set<std::pair<std::string, uint32_t>> localNumbers_;
    // The jobs numbered locally while the server was away, with their first and step:
    // when it is back its count is moved past the station's.
    struct LocalJob {
        uint32_t first, step, next;
    };
    std::map<std::string, LocalJob> localJobs_;
};

} // namespace tqv::records
