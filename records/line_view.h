#pragma once
// What a line supervisor's page shows, read from the records alone: the stations'
// current states (a small table each programming station keeps up to date), the yield of
// the job the line runs now, and the latest failures. The page server reads it through
// LineSource and never writes.

#include "core/records.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tqv::records {

// One station's channel as it stood at its last report.
using LiveTile = tqv::LiveState;

struct HourYield {
    int64_t hourUtcMs = 0; // start of the hour
    int64_t ok = 0, ng = 0;
};

// The job the line runs now: the job of the newest record.
struct JobYield {
    std::string job;
    int64_t ok = 0, ng = 0;
    std::vector<HourYield> hours; // oldest first, hours without a chip left out
};

struct FailureLine {
    int64_t endUtcMs = 0;
    std::string station;
    int channel = 1;
    std::string chip;
    std::optional<uint64_t> serial;
    std::optional<int> code;
    std::string text;
};

struct LineView {
    std::vector<LiveTile> tiles; // by station, then channel
    JobYield yield;
    std::vector<FailureLine> failures; // newest first, at most 50
    // Changes whenever anything the page shows has changed, so a page that already
    // shows this revision needs nothing new: a digest of all of the above.
    std::string revision;
};

class LineSource {
public:
    virtual ~LineSource() = default;
    // The whole view, read in one snapshot; empty with a reason in *why when the database
    // cannot be read (the next call connects again). Call it from one thread at a time; a
    // call from another thread than the last one makes a connection of that thread.
    virtual std::optional<LineView> Read(std::string* why) = 0;
};

// A reader of the station's own database (url empty) or of a line's shared one (a
// postgresql:// URL); nullptr with *why when it cannot be opened.
std::unique_ptr<LineSource> OpenLineSource(const std::string& url, std::string* why);

} // namespace tqv::records
