#pragma once
// Everything the link routines work on, gathered once by the Station, and the places
// where the link hands work on to the subsystems above it.

#include "chips/chip_profile.h"
#include "core/env.h"
#include "data/data_buffer.h"
#include "link/channel.h"
#include "link/program_config.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace tqv {

// Receives every frame that arrives on a connected channel (the frame as cut from the
// stream, delimiters included).
class ResponseDispatcher {
public:
    virtual ~ResponseDispatcher() = default;
    virtual void DispatchResponse(ProgrammerChannel& channel, const uint8_t* frame, size_t length) = 0;
};

// The programmer firmware carried by the host.
class FirmwareUpgrader {
public:
    virtual ~FirmwareUpgrader() = default;
    // The loaded image's version text; empty when no image with a good magic was read.
    virtual std::string VersionText() const = 0;
    // Starts upgrading the programmer on this channel; does nothing without a valid image.
    virtual void StartFirmwareUpgrade(ProgrammerChannel& channel) = 0;
};

// The subsystems that the link hands work on to plug in here. An empty hook means that
// subsystem is not part of this program yet: a frame on a connected channel is then not
// handled, no firmware image exists (so no programmer is ever found older than the
// image), and the reports after a change of the image are not written.
struct LinkHooks {
    ResponseDispatcher* responses = nullptr;
    FirmwareUpgrader* firmware = nullptr;
    std::function<void()> reportReadData;                               // after a streamed read
    std::function<void()> reportChipRange;                              // after fixed S/N data
    std::function<void(uint32_t first, uint32_t last)> reportChecksums; // after a stored S/N
};

struct LinkContext {
    Env& env;
    ChipProfile& chip;
    DataBuffer& buffer;
    LoadState& load;
    ChecksumState& sums;
    LinkState& link;
    ProgramConfig& config;
    ProgrammerChannel& channel1;
    ProgrammerChannel& channel2;
    LinkHooks hooks;

    ProgrammerChannel& Channel(int n) { return n == 1 ? channel1 : channel2; }
};

} // namespace tqv
