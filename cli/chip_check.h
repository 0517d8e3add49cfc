#pragma once
// The chip check of the command line: the chip's ID read on any channel before a burn,
// and the judgement that refuses an empty socket or another chip.

#include "chips/chip_catalogue.h"
#include "core/edition.h"

#include <optional>
#include <string>

namespace tqv {
class Station;
struct ProgrammerChannel;
} // namespace tqv

namespace tqv::cli {

// The Read ID of the windows' menu entry, on this channel (the menu reads channel 1
// only). The channel must be connected and idle.
void StartChipIdRead(Station& st, ProgrammerChannel& channel);

// Why the chip on this channel must not be burned as the chosen row, or nothing when it
// may: no ID read, no chip, or the ID of another chip.
std::optional<std::string> ChipIdRefusal(const ChipRow& chosen, const ProgrammerChannel& channel,
                                         Edition edition);

} // namespace tqv::cli
