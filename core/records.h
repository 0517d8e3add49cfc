#pragma once
// Production records: one per chip operation, kept so that a line can answer weeks later
// which image, which serial number, which station, when, and whether it passed. The
// record is built by the application from the operation's outcome and handed to a store
// through this seam; the store lives in records/, on a database.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tqv {

// How the chip's operation came out. Running: stored at the start, not ended yet. A
// record still running when its program is gone becomes Unfinished.
enum class RecordResult : uint8_t { Running, Ok, Ng, Unfinished };

const char* RecordResultName(RecordResult r);
std::optional<RecordResult> RecordResultFromName(const std::string& name);

struct ChipRecord {
    int64_t startUtcMs = 0;
    int64_t endUtcMs = 0; // 0 while running
    std::string station;
    std::string operatorName;
    std::string job;
    int channel = 1;
    std::string port;
    std::string identification; // what the programmer called itself
    std::string firmware;       // the version part of it
    std::string chip;
    std::string family;
    std::string operation; // OperationName
    std::string imageFile;
    std::string imageSha256; // hex, of the chip range of the buffer; empty when no image was sent
    std::string acc;         // the checksum as the status bar shows it
    std::string crc;
    std::optional<uint64_t> serial; // the serial number burned, if any
    RecordResult result = RecordResult::Running;
    std::optional<int> code; // the programmer's status, when one ended it
    std::string text;        // the line that told the result
    std::string cause;       // "status", "time-out", "disconnect", "refusal" or empty
    int64_t elapsedMs = 0;
};

// Where the records go. Begin stores the record of a chip whose operation starts and
// returns its key; Finish completes it. Both return before the line goes on and never
// throw: a store that cannot keep a record says so in its own way, and programming
// goes on.
class RecordStore {
public:
    virtual ~RecordStore() = default;
    virtual std::optional<int64_t> Begin(const ChipRecord& record) = 0;
    virtual void Finish(int64_t key, const ChipRecord& record) = 0;
};

// What a station's channel is doing now, for a page that shows the whole line. The
// station reports it while it works; the store keeps only the latest report of each
// station and channel.
struct LiveState {
    std::string station;
    int channel = 1;
    bool working = false;      // an operation runs on it now
    std::string operation;     // OperationName of the running or the last operation
    int percent = 0;           // of the running operation, 0..100
    std::string lastResult;    // RecordResultName of the last chip, empty before any
    std::string chip;          // the chip chosen
    std::string job;           // the job loaded
    int64_t lastChipUtcMs = 0; // end of its last chip, 0 before any
    int64_t updatedUtcMs = 0;  // when the station last reported this channel
    bool operator==(const LiveState&) const = default;
};

// A channel that works reports at least this often, its percent moving or not: a tile
// still working but not updated for a few of these belongs to a station that stopped
// reporting (killed, or cut off from the database).
inline constexpr int64_t LiveStateHeartbeatMs = 5000;

// Where the live states go. Report returns at once and never throws: a store that is
// slow or away keeps the newest state of each channel and drops the older ones.
class LiveStateStore {
public:
    virtual ~LiveStateStore() = default;
    virtual void Report(const LiveState& state) = 0;
};

// What a reader asks for: every field left empty matches everything. Times are UTC ms,
// since inclusive and until exclusive.
struct RecordFilter {
    std::optional<int64_t> since, until;
    std::optional<std::string> job, station;
    std::optional<uint64_t> serial;
    std::optional<RecordResult> result;
};

} // namespace tqv
