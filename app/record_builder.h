#pragma once
// Builds the production record of each chip operation from its outcome and the
// station's state, and hands it to the record store: stored when the operation starts,
// completed when it ends, so that a chip cut off by a killed program is still on record.

#include "core/outcome.h"
#include "core/records.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace tqv {

class Station;

// The operator's side of a record: set by the front end from its settings or options.
// An empty job stands for the project file's name, else the image file's.
struct RecordSettings {
    std::string station;
    std::string operatorName;
    std::string job;
};

// The job a record names: the one the front end names, else the project file's name,
// else the image file's.
std::string RecordJob(const Station& st, const std::string& named);

// The operations that work on a chip in the socket: each one is a record.
bool RecordsChip(Operation op);

// The serial number the channel's running job burns into its chip. Online serial
// numbers are drawn per chip into the channel's own copy of its job; until that copy
// exists the station cannot tell which number went into which chip, so no number is
// claimed.
std::optional<uint64_t> BurnedSerialNumber(const Station& st, int channel);

class RecordBuilder : public OutcomeListener {
public:
    RecordBuilder(Station& st, RecordStore& store, RecordSettings settings);
    void OperationStarted(int channel, Operation operation) override;
    void OperationEnded(const OperationOutcome& outcome) override;

    // The record as it stands at the start of an operation on the channel.
    ChipRecord StartRecord(int channel, Operation operation);

private:
    // The digest of the chip range of the buffer, computed once per image: a job's
    // chips all carry the same bytes, and hashing a large image for every chip would
    // slow the line.
    const std::string& ImageDigest();

    struct Open {
        std::optional<int64_t> key;
        ChipRecord record;
    };
    Station& st_;
    RecordStore& store_;
    RecordSettings settings_;
    std::array<std::optional<Open>, 2> open_;
    struct DigestKey {
        std::string file;
        uint32_t start = 0, end = 0, acc32 = 0;
        uint16_t acc16 = 0, crc16 = 0;
        bool operator==(const DigestKey&) const = default;
    };
    std::optional<DigestKey> digestKey_;
    std::string digest_;
};

} // namespace tqv
