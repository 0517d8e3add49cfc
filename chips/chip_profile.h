#pragma once
// The chosen target chip. One record per Station; the catalogue rows fill it, the
// chip-settings panel adds to it, and every request carries its family and variant.

#include "core/chip_class.h"

#include <array>
#include <cstdint>
#include <string>

namespace tqv {

// Quirks of single parts, marked on their catalogue rows.
enum ChipQuirk : uint8_t {
    QuirkQuadInStatus1 = 0x10, // quad-enable bit 0x40 of the first status register
    QuirkNoSrwd = 0x20,        // no status-register write disable to set
};

struct ChipProfile {
    uint8_t FamilyCode = 0; // ClassOf tells what it means
    uint8_t VariantCode = 0;
    uint8_t I2cAddrMode = 0;
    uint8_t OptionByte = 0;
    uint32_t ChipSize = 2048;  // bytes
    uint32_t ChipCapacity = 0; // bytes, copy of ChipSize taken after a choice
    uint32_t SizeKiB = 0;      // ChipSize / 1024, 0 below 1 KiB; sent as 16 bits
    uint32_t PageSize = 8;     // bytes; sent as 16 bits
    uint16_t EraseTime = 0;    // units of 50 ms
    uint8_t IdByte1 = 0;
    uint8_t IdByte2 = 0;
    bool LowVoltage = false;
    bool Series45Flag = false;
    bool EspTarget = false;
    bool LargeFlash = false;
    std::array<uint8_t, 8> StatusBytes{};
    uint8_t ProtectionByte = 0;
    uint8_t EepromProtect = 0;
    uint8_t DeviceAddress = 0xA0;
    std::string ChipName; // up to 20 characters
    uint8_t ProfileReserved1 = 32;
    uint32_t ProfileReserved2 = 8192;
    uint8_t quirks = 0; // ChipQuirk bits of the chosen row
};

// The start-up defaults.
inline void InitChipProfile(ChipProfile& p) {
    p = ChipProfile{};
}

} // namespace tqv
