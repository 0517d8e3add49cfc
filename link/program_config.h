#pragma once
// The settings collected from the panel before every operation, and their two wire
// forms: the 48-byte SettingsBlock that opens most requests and the 260-byte
// ConfigPayload of the configuration download.

#include "chips/chip_profile.h"
#include "chips/chip_settings.h"
#include "core/seams.h"
#include "data/data_buffer.h"
#include "link/protocol.h"

#include <cstddef>
#include <cstdint>

namespace tqv {

struct ProgramConfig {
    uint8_t FlashClass = 0;     // 1 for SPI flash (family below 0xA0)
    uint8_t AutoDetectCode = 0; // 15: automatic chip detection
    uint8_t OperationFlags = 0; // steps of a burn (OpFlag*)
    uint8_t OptionFlags = 0;    // OptFlag*
    uint8_t ClockCode = 0;      // serial clock of EEPROMs
    uint8_t PowerOnTime = 0;    // units of 10 ms
    uint16_t ChipInTime = 0;    // units of 5 ms
    uint16_t ChipOffTime = 0;   // units of 5 ms
    uint8_t SnEnableCode = 0;   // 15: serial numbers on
    uint8_t SnLength = 4;
    uint16_t SnGain = 0;
    uint32_t SnInitial = 0;
    uint32_t SnAddress = 0xFFFFFFFF;
    uint8_t LimitEnableCode = 0; // 15: limited number of chips
    uint32_t LimitCount = 0;
    uint8_t SettingsReserved = 0;
};

// Which of the two filler forms offset 10 of the block takes: two random bytes in
// operation requests, one random 16-bit value inside the configuration payload.
enum class SettingsForm { Request, Config };

// Writes the 48-byte block at b. Random bytes are drawn anew for every call.
void BuildSettingsBlock(uint8_t* b, const ChipProfile& chip, const ProgramConfig& cfg,
                        const ChecksumState& sums, RandomSource& random,
                        SettingsForm form = SettingsForm::Request);

// What the configuration payload takes besides the block.
struct ConfigPayloadInputs {
    const ChipProfile& chip;
    const ProgramConfig& config;
    const ChecksumState& sums;
    const LoadState& load;
    uint8_t devicesFound;
    int channel; // 1 or 2
};

// Writes the 260-byte payload at p, both inner check values included.
void BuildConfigPayload(uint8_t* p, const ConfigPayloadInputs& in, RandomSource& random);

struct LinkContext;

// Reads the panel's settings into ProgramConfig, composing the chip settings first. A
// number text that is not an integer throws ConversionError: the command stops there,
// and what was collected before keeps its new value.
void CollectConfig(LinkContext& ctx);

// A random byte 0..254 and a random 16-bit value 0..65534, as the filler takes them.
inline uint8_t RandomByte(RandomSource& r) {
    return static_cast<uint8_t>(r.Next() % 255u);
}
inline uint16_t RandomWord(RandomSource& r) {
    return static_cast<uint16_t>(r.Next() % 65535u);
}

} // namespace tqv
