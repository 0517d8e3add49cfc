#pragma once
// Tells the records store what each channel is doing, for a page that shows the whole
// line: at once when an operation starts and when it ends, and while it runs its percent
// at most every IntervalMs. The percent is sampled on the timers' ticks, which run only
// while a channel works (a stream on Timer2's alone), so a station at rest reports
// nothing.

#include "app/record_builder.h"
#include "core/outcome.h"
#include "core/records.h"

#include <array>
#include <cstdint>

namespace tqv {

class Station;

class LiveReporter : public OutcomeListener {
public:
    // No two reports of a channel's progress closer than this: the line's page reads
    // the states once a second, and each report is a write to the records database in
    // the window's own thread.
    static constexpr int64_t IntervalMs = 1000;
    static constexpr int64_t HeartbeatMs = LiveStateHeartbeatMs;

    LiveReporter(Station& st, LiveStateStore& store, RecordSettings settings);
    void OperationStarted(int channel, Operation operation) override;
    void OperationEnded(const OperationOutcome& outcome) override;
    // Called on each tick of Timer1 and of Timer2.
    void Tick();

private:
    struct Channel {
        LiveState state;
        int64_t reportedMs = 0; // steady clock, of the last report
    };
    void Send(Channel& c);
    int Percent(int channel) const;

    Station& st_;
    LiveStateStore& store_;
    RecordSettings settings_;
    std::array<Channel, 2> channels_;
};

} // namespace tqv
