#pragma once
// The serial-number ledger: who hands out the online numbers of a job when the station
// keeps records. With a line's shared database the numbers of a job are the line's, so
// two stations on one job never burn the same number; without one, the station's own
// database keeps the count of its two channels across runs. The ledger lives in
// records/; the application reaches it through this seam.

#include <cstdint>
#include <optional>
#include <string>

namespace tqv {

struct LedgerNumber {
    uint32_t number = 0;
    // What the job's next chip would get now, for the operator to see.
    uint32_t following = 0;
    // The job was already counted with a first number other than the one asked for: the
    // ledger's count holds, and the operator is told.
    bool countedElsewhere = false;
};

class SerialLedger {
public:
    virtual ~SerialLedger() = default;
    // The next number of job: the lowest one a failed chip gave back, else the job's
    // next, which moves on by step. first and step start the count of a job the ledger
    // does not know yet. Empty when no ledger can hand one out: the station then counts
    // on its own, and programming goes on.
    virtual std::optional<LedgerNumber> Take(const std::string& job, uint32_t first, uint32_t step) = 0;
    // The chip that was to carry number failed: the number goes to a later chip.
    virtual void Release(const std::string& job, uint32_t number) = 0;
    // The chip of channel now carries number for good.
    virtual void Burned(const std::string& job, uint32_t number, int channel) = 0;
    // What the job's next chip would get now, if the ledger knows the job.
    virtual std::optional<uint32_t> Following(const std::string& job) = 0;
};

} // namespace tqv
