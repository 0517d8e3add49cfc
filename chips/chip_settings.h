#pragma once
// The chip-settings panel: block protection, quad enable, write protection, device
// address, interface voltage and serial clock, and their composition into the profile
// and the two flag bytes of the configuration record.

#include "chips/chip_profile.h"
#include "core/info_log.h"
#include "core/panel.h"

#include <cstdint>

namespace tqv {

// The two flag bytes of the settings sent to the programmer, one name per bit.
// OptionFlags:
inline constexpr uint8_t OptFlag5V = 0x01;
inline constexpr uint8_t OptFlag1V8 = 0x04;
inline constexpr uint8_t OptFlagSnBigEndian = 0x10;
inline constexpr uint8_t OptFlagPagedFlash = 0x20; // the 528-byte-page part; kept by every collection
inline constexpr uint8_t OptFlagNotBlankError = 0x40;
inline constexpr uint8_t OptFlagSeries45 = 0x80;
// OperationFlags:
inline constexpr uint8_t OpFlagErase = 0x01;
inline constexpr uint8_t OpFlagBlank = 0x02;
inline constexpr uint8_t OpFlagNoProg = 0x04;
inline constexpr uint8_t OpFlagNoVerify = 0x08;
inline constexpr uint8_t OpFlagQuad = 0x10;
// Programming not checked; for family 0xD0 the write protection, its only bit.
inline constexpr uint8_t OpFlagNoProgCheck = 0x80;

// The SPI-EEPROM opcode table: WRSR RDSR WRDI WREN CE, then 0x83, WRITE, READ.
inline constexpr std::array<uint8_t, 8> SpiEepromOpcodes{0x01, 0x05, 0x04, 0x06, 0xC7, 0x83, 0x02, 0x03};

// The operator picked an entry of ComBoxWP8 or ComBoxWPF (each handler reads its own
// list). Both lists are select-only, so an entry is always selected.
void ComBoxWP8Change(ChipProfile& chip, Panel& panel);
void ComBoxWPFChange(ChipProfile& chip, Panel& panel);
// The operator toggled "SRWD Disabled".
void ChkBoxSRWDClick(ChipProfile& chip, Panel& panel);
// After every chip choice: both lists to their first entry, then the composition of a
// choice of that entry. No change handler runs.
void ResetProtection(ChipProfile& chip, Panel& panel);

// The voltage selection changed, by the operator or by the program.
void RadioGpVoltClick(Panel& panel, InfoLog& log, uint8_t& optionFlags);
// The voltage bits for the current selection of RadioGpVolt.
uint8_t VoltageOptionBits(const Panel& panel);
// ClockCode for the current selection of RadioGroupSpd, before the 0xD0 rule.
uint8_t ClockCodeOfSelection(const Panel& panel, uint8_t previous);

// Composes the chip settings into the profile and into the configuration record's
// option flags, operation flags and clock code, in this order:
//  1. SPI EEPROM: EepromProtect = ProtectionByte.
//  2. SPI flash: the SRWD bit, StatusBytes[0] and [1] with the quad-enable rule, and the
//     log line "Protected Setting:  0x%0.2x.".
//  3. Operation flags: bit 0x80 from CheckBoxWRP for family 0xD0, otherwise bit 0x10
//     from CheckBoxQE; no other bit is touched.
//  4. Large flash: OptionByte |= 0x40.
//  5. I2C: DeviceAddress from EditDevAdrX; a text that is no integer throws
//     ConversionError here, and the option flags and clock code stay as they were.
//  6. Option flags: only bit 0x20 is kept, then the voltage bits of the selection. The
//     caller adds its own bits (0x10, 0x40, 0x80) afterwards, without masking again.
//  7. ClockCode from RadioGroupSpd; 200 for family 0xD0 and above.
void ComposeChipSettings(ChipProfile& chip, const Panel& panel, InfoLog& log, uint8_t& optionFlags,
                         uint8_t& operationFlags, uint8_t& clockCode);

} // namespace tqv
