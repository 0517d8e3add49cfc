#pragma once
// Everything the link routines work on, gathered once by the Station, and the seams
// through which the link makes the subsystems above it act.

#include "chips/chip_profile.h"
#include "core/env.h"
#include "data/data_buffer.h"
#include "data/data_reports.h"
#include "data/firmware_image.h"
#include "data/hex_grid.h"
#include "link/channel.h"
#include "link/program_config.h"

#include <vector>

namespace tqv {

struct LinkContext {
    Env& env;
    ChipProfile& chip;
    DataBuffer& buffer;
    LoadState& load;
    ChecksumState& sums;
    HexGridState& grid;
    LinkState& link;
    ProgramConfig& config;
    ProgrammerChannel& channel1;
    ProgrammerChannel& channel2;
    // Frames of connected channels; the link's own response handling unless a test
    // puts a recorder here. Without one, such frames are not handled.
    ResponseDispatcher* responses = nullptr;
    // Without one no firmware image exists, so no programmer is ever found older.
    FirmwareUpgrader* firmware = nullptr;
    // The image an upgrade sends; without one no upgrade starts.
    const FirmwareState* firmwareImage = nullptr;
    // Told of every operation's start and end, in the order they were added.
    std::vector<OutcomeListener*> outcomes = {};

    ProgrammerChannel& Channel(int n) { return n == 1 ? channel1 : channel2; }
    DataRecords Data() { return {env, chip, buffer, load, sums, grid}; }
    Gauge& GaugeOf(const ProgrammerChannel& ch) {
        return ch.Gauge ? *ch.Gauge : env.panel.GaugeOf(ch.Number);
    }
};

} // namespace tqv
