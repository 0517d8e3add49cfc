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
// The channel is idle again; its gauge full, red when failed.
void FinishOperation(LinkContext& ctx, ProgrammerChannel& channel, bool failed);
// The text of a result code in the program's edition.
std::string ResultText(Edition edition, uint8_t code);
// An error box with the code's text, then the same text as a channel log line.
void ReportResult(LinkContext& ctx, ProgrammerChannel& channel, uint8_t code);
// A progress packet (Command 0xFD) now in the channel's PacketBuffer.
void HandleInfoPacket(LinkContext& ctx, ProgrammerChannel& channel);

// Status-bar panels of the two totals.
inline constexpr size_t OkTotalPanel = 2;
inline constexpr size_t NgTotalPanel = 3;
void SetStatusPanel(Panel& panel, size_t index, const std::string& text);

} // namespace tqv
