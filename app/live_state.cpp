#include "app/live_state.h"

#include "app/station.h"

#include <algorithm>

namespace tqv {

LiveReporter::LiveReporter(Station& st, LiveStateStore& store, RecordSettings settings)
    : st_(st), store_(store), settings_(std::move(settings)) {
    for (size_t i = 0; i < channels_.size(); ++i) {
        channels_[i].state.station = settings_.station;
        channels_[i].state.channel = static_cast<int>(i) + 1;
    }
}

int LiveReporter::Percent(int channel) const {
    const Gauge& g = st_.panel.GaugeOf(channel);
    if (g.maximum <= 0) return 0;
    const int64_t p = int64_t{g.progress} * 100 / g.maximum;
    return static_cast<int>(std::clamp<int64_t>(p, 0, 100));
}

void LiveReporter::Send(Channel& c) {
    c.state.chip = st_.chip.ChipName;
    c.state.job = RecordJob(st_, settings_.job);
    c.state.updatedUtcMs = st_.seams.clock.UtcMs();
    c.reportedMs = st_.seams.clock.SteadyMs();
    store_.Report(c.state);
}

void LiveReporter::OperationStarted(int channel, Operation operation) {
    const size_t i = static_cast<size_t>(channel - 1);
    if (i >= channels_.size()) return;
    Channel& c = channels_[i];
    c.state.working = true;
    c.state.operation = OperationName(operation);
    c.state.percent = 0;
    Send(c);
}

void LiveReporter::OperationEnded(const OperationOutcome& outcome) {
    const size_t i = static_cast<size_t>(outcome.channel - 1);
    if (i >= channels_.size()) return;
    Channel& c = channels_[i];
    const bool ok = outcome.ok && !outcome.notBlank;
    c.state.working = false;
    c.state.operation = OperationName(outcome.operation);
    c.state.percent = ok ? 100 : Percent(outcome.channel);
    // The tile's last chip is the last record's: operations on no chip (a download, a
    // firmware upgrade) leave it as it was.
    if (RecordsChip(outcome.operation)) {
        c.state.lastResult = RecordResultName(ok ? RecordResult::Ok : RecordResult::Ng);
        c.state.lastChipUtcMs = st_.seams.clock.UtcMs();
    }
    Send(c);
}

void LiveReporter::Tick() {
    const int64_t now = st_.seams.clock.SteadyMs();
    for (Channel& c : channels_) {
        if (!c.state.working) continue;
        const int64_t since = now - c.reportedMs;
        if (since < IntervalMs) continue;
        const int percent = Percent(c.state.channel);
        if (percent == c.state.percent && since < HeartbeatMs) continue;
        c.state.percent = percent;
        Send(c);
    }
}

} // namespace tqv
