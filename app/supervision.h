#pragma once
// The two timers that watch running operations: Timer1 (10 ms) counts the time
// allowances down, moves the gauges of operations without progress reports and ends a
// streamed read; Timer2 (170 ms) feeds streamed programming one 32 KiB chunk per tick.
// Both return whether they changed anything the windows show.

namespace tqv {

class Station;

bool Timer1Timer(Station& st);
bool Timer2Timer(Station& st);
// A programmer that has just acknowledged its stream waits for the first chunk: this
// sends it now instead of at the pump's next tick (up to 170 ms of idle line), and the
// ticks pace the rest. For a front end to call after each serial event; true when it
// sent a chunk.
bool FeedStartedStreams(Station& st);
// Whether either timer has anything to do: an operation under supervision, a stream
// being fed or drained, a streamed read. While it is false a tick changes nothing, so a
// front end may let its timers rest until the next command or serial event.
bool TicksNeeded(const Station& st);
// Whether Timer1 has anything to do: an operation under supervision, a stream draining,
// a streamed read. A stream that is only being fed is Timer2's alone, and Timer1's tick
// would change nothing.
bool Timer1Needed(const Station& st);

// "Limited Number" follows its count; "Auto Chip Detection" enables its two timings.
void SpinEditNumbChange(Station& st);
void CheckBoxAutClick(Station& st);

void WireSupervision(Station& st);

} // namespace tqv
