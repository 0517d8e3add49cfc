/*
 * Turns the state of the settings panel into the bytes of the chip profile and the programmer's
 * flags. The protection handlers keep ProtectionByte and its label in step, and RadioGpVoltClick
 * edits the option flags and logs the choice. ComposeChipSettings later works on the same profile:
 * it starts from the ProtectionByte the handlers left and reads the check boxes, voltage and clock
 * straight from the panel. The chip's class decides which fields it writes.
 */
#include "chips/chip_settings.h"

#include "core/format.h"
#include "core/int_conv.h"
#include "core/texts.h"

#include <iterator>

namespace tqv {

namespace {

constexpr uint8_t SrwdBit = 0x80;

// The labels and log lines of the settings panel read alike in both editions.
const char* Both(const Message& m) {
    return m.en;
}

uint8_t SrwdPart(const Panel& panel) {
    return panel.ChkBoxSRWD.checked ? SrwdBit : 0;
}

void ShowProtection(const ChipProfile& chip, Panel& panel) {
    panel.LabelWP.caption = Fmt(Both(msg::ProtectionLabel), chip.ProtectionByte);
}

// The entry index goes into the bits from 0x04 up and SRWD into 0x80: entry 3 with the box checked
// gives 0x80 + 12 = 0x8C. Indexes up to 31 stay clear of the 0x80 bit.
void ComposeFromList(ChipProfile& chip, Panel& panel, const Combo& list) {
    // 8-bit arithmetic as the record stores it; the list is select-only, so the index
    // is one of its entries.
    chip.ProtectionByte = static_cast<uint8_t>(SrwdPart(panel) + 4 * list.index);
    ShowProtection(chip, panel);
}

} // namespace

void ComBoxWP8Change(ChipProfile& chip, Panel& panel) {
    ComposeFromList(chip, panel, panel.ComBoxWP8);
}
void ComBoxWPFChange(ChipProfile& chip, Panel& panel) {
    ComposeFromList(chip, panel, panel.ComBoxWPF);
}

// Swaps only bit 0x80 and keeps the rest, whichever list it came from: 0x0C becomes 0x8C when the
// box is checked.
void ChkBoxSRWDClick(ChipProfile& chip, Panel& panel) {
    chip.ProtectionByte = static_cast<uint8_t>((chip.ProtectionByte & ~SrwdBit) | SrwdPart(panel));
    ShowProtection(chip, panel);
}

void ResetProtection(ChipProfile& chip, Panel& panel) {
    panel.ComBoxWP8.Select(0);
    panel.ComBoxWPF.Select(0);
    // Both lists stand at entry 0, so either gives the same byte: 0x80 if the SRWD box is still
    // checked, else 0x00.
    ComposeFromList(chip, panel, panel.ComBoxWP8);
}

void RadioGpVoltClick(Panel& panel, InfoLog& log, uint8_t& optionFlags) {
    switch (panel.RadioGpVolt.index) {
    case 0:
        optionFlags &= static_cast<uint8_t>(~(OptFlag5V | 0x02 | OptFlag1V8));
        log.WriteInfo(Both(msg::Voltage33Selected));
        break;
    case 1:
        optionFlags |= OptFlag5V;
        log.WriteInfo(Both(msg::Voltage50Selected));
        break;
    case 2:
        optionFlags |= OptFlag1V8;
        log.WriteInfo(Both(msg::Voltage18Selected));
        break;
    default:
        break; // no item selected: nothing to switch
    }
}

// At most one voltage bit comes back; 3.3 V, like no selection, is the absence of both.
uint8_t VoltageOptionBits(const Panel& panel) {
    switch (panel.RadioGpVolt.index) {
    case 1:
        return OptFlag5V;
    case 2:
        return OptFlag1V8;
    default:
        return 0;
    }
}

uint8_t ClockCodeOfSelection(const Panel& panel, uint8_t previous) {
    // Programmer clock dividers for 100 kHz, 200 kHz, 400 kHz and 1 MHz.
    constexpr uint8_t codes[] = {250, 50, 15, 5};
    const int i = panel.RadioGroupSpd.index;
    // Entry 2 gives 15; an index of -1 or past the table keeps the previous code.
    return i >= 0 && i < static_cast<int>(std::size(codes)) ? codes[i] : previous;
}

void ComposeChipSettings(ChipProfile& chip, const Panel& panel, InfoLog& log, uint8_t& optionFlags,
                         uint8_t& operationFlags, uint8_t& clockCode) {
    const ChipClass cls = ClassOf(chip.FamilyCode);
    if (cls == ChipClass::SpiEeprom) chip.EepromProtect = chip.ProtectionByte;

    if (IsFlash(cls)) {
        // The box may be hidden; its checked state still counts.
        chip.ProtectionByte = static_cast<uint8_t>((chip.ProtectionByte & ~SrwdBit) | SrwdPart(panel));
        chip.StatusBytes[0] = chip.ProtectionByte;
        // Cleared first, so that a quad bit from an earlier composition does not outlive an
        // unchecked box.
        chip.StatusBytes[1] = 0;
        if (panel.CheckBoxQE.checked) {
            // This part keeps its quad-enable bit in the first status register.
            if (chip.quirks & QuirkQuadInStatus1)
                chip.StatusBytes[0] |= 0x40;
            else
                chip.StatusBytes[1] = 0x02;
        }
        log.WriteInfo(Fmt(Both(msg::ProtectionComposed), chip.StatusBytes[0]));
    }

    if (cls == ChipClass::SensorEeprom) {
        operationFlags =
            static_cast<uint8_t>(panel.CheckBoxWRP.checked ? operationFlags | OpFlagNoProgCheck
                                                           : operationFlags & ~OpFlagNoProgCheck);
    } else {
        operationFlags = static_cast<uint8_t>(panel.CheckBoxQE.checked ? operationFlags | OpFlagQuad
                                                                       : operationFlags & ~OpFlagQuad);
    }

    if (IsFlash(cls) && chip.LargeFlash) chip.OptionByte |= OptionByteLargeFlash;

    // The mask keeps the low byte, so 416 (0x1A0) becomes 0xA0 and is not refused. When StrToInt
    // throws, the quad bit of the operation flags has already been updated.
    if (cls == ChipClass::I2cEeprom)
        chip.DeviceAddress = static_cast<uint8_t>(StrToInt(panel.EditDevAdrX.text) & 0xFF);

    // With 0xF1 on entry and 1.8 V selected, 0x20 | 0x04 = 0x24 remains.
    optionFlags = static_cast<uint8_t>((optionFlags & OptFlagPagedFlash) | VoltageOptionBits(panel));

    clockCode = ClockCodeOfSelection(panel, clockCode);
    if (cls == ChipClass::SensorEeprom) clockCode = 200;
}

} // namespace tqv
