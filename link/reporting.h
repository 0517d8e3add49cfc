#pragma once
// The start and end of an operation on a channel as the operator sees them (gauge,
// channel log line), the message of a result code, and the progress packets a
// programmer sends while it works on its own.

#include "link/link_context.h"

#include <cstdint>
#include <string>

namespace tqv {

// Arms the channel's supervision (Busy, TimeoutTicks) and its gauge. With endKiB 0 the
// gauge's maximum is the tick count, so a gauge moved once per tick fills as the
// allowance runs out.
void BeginOperation(LinkContext& ctx, ProgrammerChannel& channel, int32_t ticks, uint32_t endKiB);
// The host gives the channel a job: from here until its end the channel's outcome
// listeners hear of it, and the programmer's completion reports count its chip.
// The job takes its own copy of the chip, the collected settings, the sums and the read
// size (see JobSetup).
void StartJob(LinkContext& ctx, ProgrammerChannel& channel, Operation operation);
// The copy alone, as StartJob takes it.
void TakeJobSetup(const LinkContext& ctx, ProgrammerChannel& channel);

// How an operation ended, beyond success or failure.
struct Ending {
    Cause cause = Cause::None;
    std::optional<uint8_t> code;
    std::string text; // the line that told it; the success or failure line when empty
    bool notBlank = false;
};

// The channel is idle again; its gauge full, red when failed. The running job, if any,
// ends here: its chip is counted once, and its listeners hear the outcome.
void FinishOperation(LinkContext& ctx, ProgrammerChannel& channel, bool failed, const Ending& why = {});
// Ends the running job without touching the channel's supervision: for the transfers
// that run with the channel already idle (the streamed read).
void EndJob(LinkContext& ctx, ProgrammerChannel& channel, bool failed, const Ending& why = {});
// The text of a result code in the program's edition.
std::string ResultText(Edition edition, uint8_t code);
// An error box with the code's text, then the same text as a channel log line.
void ReportResult(LinkContext& ctx, const ProgrammerChannel& channel, uint8_t code);
// A progress packet (Command 0xFD) now in the channel's PacketBuffer.
void HandleInfoPacket(LinkContext& ctx, ProgrammerChannel& channel);

// Adds one chip to the channel's and the station's OK or NG count and shows the totals.
void CountChip(LinkContext& ctx, ProgrammerChannel& channel, bool ok);

// Status-bar panels of the two totals.
inline constexpr size_t OkTotalPanel = 2;
inline constexpr size_t NgTotalPanel = 3;
void SetStatusPanel(Panel& panel, size_t index, const std::string& text);

} // namespace tqv
