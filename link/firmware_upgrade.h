#pragma once
// Upgrading a programmer's firmware block by block over its channel, from the image
// loaded at start-up. Each channel's upgrade is driven by its own answers, one block
// outstanding at a time, so the two channels upgrade independently.

#include "link/link_context.h"

#include <cstdint>

namespace tqv {

// Starts the upgrade on the channel (marking it connected, so its answers reach the
// response handling); does nothing without a valid image.
void StartFirmwareUpgrade(LinkContext& ctx, ProgrammerChannel& channel);
// Builds one CmdFirmwareBlock request for programmer address address and sends it.
void SendFirmwareBlock(LinkContext& ctx, ProgrammerChannel& channel, uint32_t address);
// A block was acknowledged: the next one, or the end request and the completion.
void NextFirmwareBlock(LinkContext& ctx, ProgrammerChannel& channel);
// The answer to a block, whatever its status: success goes on, anything else ends the
// upgrade on this channel as a failure with the status's report.
void OnFirmwareBlockAnswer(LinkContext& ctx, ProgrammerChannel& channel, uint8_t status);
// An upgrade is under way on the channel: its job has begun and not ended.
inline bool UpgradingFirmware(const ProgrammerChannel& channel) {
    return channel.JobOpen && channel.Job == Operation::FirmwareUpgrade;
}

} // namespace tqv
