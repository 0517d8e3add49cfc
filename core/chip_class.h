#pragma once
// The chip families of the catalogue by what they mean. The family code travels in
// every request; what the host and the programmer do with a chip follows its class, so
// code asks the class and never compares family numbers.

#include <cstdint>

namespace tqv {

// What the family code says about a chip: how it is addressed, programmed and read.
enum class ChipClass : uint8_t {
    SpiFlash,     // SPI NOR flash, families below 0xA0 except 32
    PagedFlash,   // the DataFlash part with 528-byte pages and a spare area, family 32
    I2cEeprom,    // 0xA0
    SpiEeprom,    // 0xB0
    Microwire,    // 0xC0
    SensorEeprom, // 0xD0: EEPROM with a temperature sensor
};

inline constexpr uint8_t PagedFlashFamily = 32;

constexpr ChipClass ClassOf(uint8_t family) {
    if (family < 0xA0) return family == PagedFlashFamily ? ChipClass::PagedFlash : ChipClass::SpiFlash;
    if (family < 0xB0) return ChipClass::I2cEeprom;
    if (family < 0xC0) return ChipClass::SpiEeprom;
    if (family < 0xD0) return ChipClass::Microwire;
    return ChipClass::SensorEeprom;
}
constexpr bool IsFlash(ChipClass c) {
    return c == ChipClass::SpiFlash || c == ChipClass::PagedFlash;
}
constexpr bool IsEeprom(ChipClass c) {
    return !IsFlash(c);
}

// The family's name where people and scripts read it: the chip list, the records.
constexpr const char* ClassText(ChipClass c) {
    switch (c) {
    case ChipClass::SpiFlash:
        return "SPI flash";
    case ChipClass::PagedFlash:
        return "paged flash";
    case ChipClass::I2cEeprom:
        return "I2C EEPROM";
    case ChipClass::SpiEeprom:
        return "SPI EEPROM";
    case ChipClass::Microwire:
        return "Microwire EEPROM";
    case ChipClass::SensorEeprom:
        return "sensor EEPROM";
    }
    return "";
}

// Bit of the settings' OptionByte that marks a flash of 1 MiB or more: the chip is
// streamed, whatever size a file load trimmed the working range to.
inline constexpr uint8_t OptionByteLargeFlash = 0x40;

} // namespace tqv
