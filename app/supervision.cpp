#include "app/supervision.h"

#include "app/station.h"
#include "core/format.h"
#include "data/data_reports.h"
#include "link/reporting.h"
#include "link/requests.h"
#include "link/responses.h"

#include <climits>
#include <cstdint>

namespace tqv {

namespace {

// The countdown rule: subtract one, fire when the result is exactly 0. A count already
// at 0 or below never fires (and never wraps round to fire again).
bool CountDown(ProgrammerChannel& ch) {
    if (ch.TimeoutTicks == INT32_MIN) return false;
    return --ch.TimeoutTicks == 0;
}

bool SuperviseChannel(Station& st, ProgrammerChannel& ch) {
    if (!ch.Busy) return false;
    if (ch.TickGauge && ch.Gauge) ++ch.Gauge->progress;
    if (CountDown(ch)) {
        const Message& m = IsChipState(ch.StateCode) ? msg::ChipTimeOut : msg::ProgrammerTimeOut;
        const std::string text = Fmt(st.env.T(m), ch.Number);
        st.log.WriteInfo(text);
        // A programmer that hung up is what silenced the channel.
        const Cause cause = ch.Connected ? Cause::TimeOut : Cause::Disconnect;
        FinishOperation(st.linkCtx, ch, true, {cause, std::nullopt, text, false});
    }
    return ch.TickGauge || !ch.Busy;
}

bool EndOfStreamedRead(Station& st) {
    if (!st.link.RawReadActive) return false;
    ProgrammerChannel& ch = st.channel1;
    if (!CountDown(ch)) return false;
    st.link.RawReadActive = false;
    if (st.link.RawReadCount < ch.Setup.ReadSize) {
        st.log.WriteInfoC1(st.env.T(msg::RawReadTimeOut));
        const Cause cause = ch.Connected ? Cause::TimeOut : Cause::Disconnect;
        EndJob(st.linkCtx, ch, true, {cause, std::nullopt, st.env.T(msg::RawReadTimeOut), false});
    } else {
        if (ch.Gauge) ch.Gauge->progress = ch.Gauge->maximum;
        st.log.WriteInfoC1(st.env.T(msg::RawReadSuccess));
        DataRecords d = st.Data();
        ReportReadData(d, ch.Setup.ReadSize);
        EndJob(st.linkCtx, ch, false, {Cause::None, std::nullopt, st.env.T(msg::RawReadSuccess), false});
    }
    return true;
}

// A line that takes nothing for this long has stopped: the silence allowance of any
// other operation.
constexpr int32_t DrainStallTicks = 500;

// The same allowance in Timer2's ticks of 170 ms.
constexpr int32_t PumpStallTicks = (DrainStallTicks * 10 + 169) / 170;

// The line carries a chunk in about 180 ms and the pump offers one every 170 ms: fed on
// every tick, the host's queue would grow by some 10 KB a second for as long as the
// chip is large. Two chunks in hand keep the line busy through a late tick.
constexpr uint64_t PumpAheadBytes = 2 * StreamChunkSize;

void StreamStalled(Station& st, ProgrammerChannel& ch) {
    ch.StreamDraining = false;
    ch.Streaming = false;
    ch.PumpWaitTicks = 0;
    ch.PumpWaitLeft = UINT64_MAX;
    const std::string text = Fmt(st.env.T(msg::ChipTimeOut), ch.Number);
    st.log.WriteInfo(text);
    FinishOperation(st.linkCtx, ch, true, {Cause::TimeOut, std::nullopt, text, false});
}

// The stream is over for the host only when its last byte has left for the programmer;
// until then the chip does not have the image, and no success may be told.
void EndStreamWhenDrained(Station& st, ProgrammerChannel& ch) {
    const uint64_t left = ch.Port ? ch.Port->BytesToWrite() : 0;
    if (left == 0) {
        ch.StreamDraining = false;
        FinishStreamProgram(st.linkCtx, ch);
        return;
    }
    if (!ch.StreamDraining || left < ch.DrainLeft) {
        ch.StreamDraining = true;
        ch.DrainLeft = left;
        ch.DrainTicks = 0;
        return;
    }
    if (++ch.DrainTicks < DrainStallTicks) return;
    StreamStalled(st, ch);
}

// True when this tick's chunk waits for the line to take what the host holds. A line
// that takes nothing for the silence allowance has stopped, and the stream times out.
bool PumpHoldsBack(Station& st, ProgrammerChannel& ch) {
    const uint64_t held = ch.Port ? ch.Port->BytesHeldInHost() : 0;
    if (held < PumpAheadBytes) {
        ch.PumpWaitTicks = 0;
        ch.PumpWaitLeft = UINT64_MAX;
        return false;
    }
    if (held < ch.PumpWaitLeft) {
        ch.PumpWaitLeft = held;
        ch.PumpWaitTicks = 0;
    } else if (++ch.PumpWaitTicks >= PumpStallTicks) {
        StreamStalled(st, ch);
    }
    return true;
}

bool StreamLineDropped(Station& st, ProgrammerChannel& ch) {
    if (ch.Connected) return false;
    // The line dropped under the stream: nothing reaches the programmer any more, and no
    // answer will come to say so.
    ch.Streaming = ch.StreamDraining = false;
    FinishOperation(st.linkCtx, ch, true, {Cause::Disconnect, std::nullopt, {}, false});
    return true;
}

// Checked on every 10 ms tick, so the end comes within a tick of the last byte leaving.
bool DrainStream(Station& st, ProgrammerChannel& ch) {
    if (!ch.Streaming || !ch.StreamDraining) return false;
    if (!StreamLineDropped(st, ch)) EndStreamWhenDrained(st, ch);
    return !ch.Streaming;
}

// One tick of the pump on one channel; true when the channel streams.
bool PumpStream(Station& st, ProgrammerChannel& ch) {
    // A draining stream is Timer1's to end.
    if (!ch.Streaming || ch.StreamDraining) return false;
    if (StreamLineDropped(st, ch)) return true;
    ch.TimeoutTicks = 0;
    const bool more = ch.ProgressCount < ch.ProgressTotal;
    // A tick that holds its chunk back leaves the gauge where the last chunk put it.
    if (more && PumpHoldsBack(st, ch)) return true;
    if (ch.Gauge) ch.Gauge->progress = static_cast<int>(ch.ProgressCount + StreamChunkKiB);
    if (more)
        SendStreamChunk(st.linkCtx, ch);
    else
        EndStreamWhenDrained(st, ch);
    return true;
}

} // namespace

bool Timer1Timer(Station& st) {
    bool changed = EndOfStreamedRead(st);
    changed |= SuperviseChannel(st, st.channel1);
    changed |= SuperviseChannel(st, st.channel2);
    changed |= DrainStream(st, st.channel1);
    changed |= DrainStream(st, st.channel2);
    return changed;
}

bool Timer2Timer(Station& st) {
    bool changed = false;
    for (ProgrammerChannel* ch : {&st.channel1, &st.channel2})
        changed |= PumpStream(st, *ch);
    return changed;
}

bool FeedStartedStreams(Station& st) {
    bool fed = false;
    for (ProgrammerChannel* ch : {&st.channel1, &st.channel2}) {
        // Only a stream that has had no chunk yet, on a line with room: whatever waits
        // longer is the regular ticks' to pace and to count as a stall.
        if (!ch->Streaming || ch->StreamDraining || ch->ProgressCount != 0 || ch->ProgressTotal == 0 ||
            !ch->Connected)
            continue;
        if (ch->Port && ch->Port->BytesHeldInHost() >= PumpAheadBytes) continue;
        fed |= PumpStream(st, *ch);
    }
    return fed;
}

bool TicksNeeded(const Station& st) {
    for (const ProgrammerChannel* ch : {&st.channel1, &st.channel2})
        if (ch->Busy || ch->Streaming) return true;
    return st.link.RawReadActive;
}

bool Timer1Needed(const Station& st) {
    for (const ProgrammerChannel* ch : {&st.channel1, &st.channel2})
        if (ch->Busy || (ch->Streaming && ch->StreamDraining)) return true;
    return st.link.RawReadActive;
}

void SpinEditNumbChange(Station& st) {
    st.panel.ChkBoxNumb.SetChecked(st.panel.SpinEditNumb.value > 0);
}

void CheckBoxAutClick(Station& st) {
    const bool on = st.panel.CheckBoxAut.checked;
    st.panel.SpinEditIn.enabled = on;
    st.panel.SpinEditOut.enabled = on;
}

void WireSupervision(Station& st) {
    st.panel.SpinEditNumb.onChange = st.Handler([&st] { SpinEditNumbChange(st); });
    st.panel.CheckBoxAut.onClick = st.Handler([&st] { CheckBoxAutClick(st); });
}

} // namespace tqv
