/*
 * Drives the chip-settings handlers against a bare Panel and checks the bytes they leave in the
 * ChipProfile, in the caller's flag variables and on the panel's labels. Most tests build a fresh
 * SettingsRig, set the controls, call the handler by hand and read the results back. The log runs
 * on a fixed clock, so whole lines can be compared, time included. ComposeChipSettings takes its
 * flag and clock bytes by reference; the tests give these known starting values to tell a
 * rewritten byte from one left alone.
 */
#include "chips/chip_catalogue.h"
#include "chips/chip_settings.h"
#include "core/errors.h"
#include "support/fakes.h"

#include <gtest/gtest.h>

#include <string_view>

namespace tqv {
namespace {

// The settings handlers on a bare panel and log.
struct SettingsRig {
    // Members are built in the order of their declaration, and the initialiser of log uses both
    // clock and panel, so these two must stay above it.
    test::FixedClock clock;
    Panel panel;
    InfoLog log{panel.InfoMemo, clock};
    ChipProfile chip;
    // The log is already tied to InfoMemo when this runs. InitPanel must leave that memo empty,
    // because the tests below compare the complete list of lines.
    SettingsRig() { InitPanel(panel); }
    const std::vector<std::string>& lines() const { return panel.InfoMemo.lines; }
};

TEST(ChipSettings, ProtectionListsAreSelectOnly) {
    Panel panel;
    InitPanel(panel);
    EXPECT_FALSE(panel.ComBoxWP8.editable);
    EXPECT_FALSE(panel.ComBoxWPF.editable);
    // Four characters hold the form 0xA0. The limit is checked only here; the composing tests
    // assign the text field directly.
    EXPECT_EQ(panel.EditDevAdrX.maxLength, 4);
}

// The level of either list lands in the byte shifted left by two, and SRWD is bit 7. Level 3 gives
// 3 << 2 = 0x0C, with SRWD 0x8C; level 15 gives 0x3C, with SRWD 0xBC. The label repeats the byte
// after each step.
TEST(ChipSettings, ProtectionByteFollowsTheListAndTheSrwdBox) {
    enum class List { WP8, WPF };
    struct Step {
        List list;
        int index; // -1: toggle SRWD to `srwd` instead
        // Read only in a toggle step, where in turn the list does not matter. In a list step it
        // just restates how the box already stands.
        bool srwd;
        uint8_t expected;
        const char* label;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    } cases[] = {
        {"level 3 with SRWD",
         {{List::WP8, -1, true, 0x80, "Protected Setting: 0x80."},
          {List::WP8, 3, true, 0x8C, "Protected Setting: 0x8C."}}},
        {"all levels of the 4-bit list", {{List::WPF, 15, false, 0x3C, "Protected Setting: 0x3C."}}},
        {"SRWD cleared after level 6",
         {{List::WP8, -1, true, 0x80, "Protected Setting: 0x80."},
          {List::WPF, 6, true, 0x98, "Protected Setting: 0x98."},
          {List::WPF, -1, false, 0x18, "Protected Setting: 0x18."}}},
        {"3-bit list, all",
         {{List::WP8, 7, false, 0x1C, "Protected Setting: 0x1C."},
          {List::WP8, -1, true, 0x9C, "Protected Setting: 0x9C."},
          {List::WP8, 0, true, 0x80, "Protected Setting: 0x80."}}},
        {"highest value",
         {{List::WPF, -1, true, 0x80, "Protected Setting: 0x80."},
          {List::WPF, 15, true, 0xBC, "Protected Setting: 0xBC."}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SettingsRig r;
        // All steps of a case share one rig, so each builds on the byte left by the one before:
        // SRWD gives 0x80, level 6 makes it 0x98, and clearing SRWD leaves 0x18.
        for (const Step& s : c.steps) {
            if (s.index < 0) {
                // The handler is passed no new state, so the box has to be changed on the panel
                // before the call.
                r.panel.ChkBoxSRWD.checked = s.srwd;
                ChkBoxSRWDClick(r.chip, r.panel);
            } else if (s.list == List::WP8) {
                r.panel.ComBoxWP8.Select(s.index);
                ComBoxWP8Change(r.chip, r.panel);
            } else {
                r.panel.ComBoxWPF.Select(s.index);
                ComBoxWPFChange(r.chip, r.panel);
            }
            EXPECT_EQ(r.chip.ProtectionByte, s.expected);
            EXPECT_EQ(r.panel.LabelWP.caption, s.label);
        }
        // Protection changes show on the label alone; none of the three handlers may write to the
        // log.
        EXPECT_TRUE(r.lines().empty());
    }
}

// Starts from chosen levels in both lists and a byte of 0x30, which is level 12 of the 4-bit list
// (12 << 2). After the reset only the box decides the byte: 0x80 when checked, 0x00 when not.
TEST(ChipSettings, ResetProtectionKeepsOnlyTheSrwdBit) {
    for (bool srwd : {false, true}) {
        SettingsRig r;
        r.panel.ComBoxWP8.Select(5);
        r.panel.ComBoxWPF.Select(12);
        r.chip.ProtectionByte = 0x30;
        r.panel.ChkBoxSRWD.checked = srwd;
        int changes = 0;
        // Hooked up after the two Select calls above, so the shared counter sees only what
        // ResetProtection does. It must stay 0: the reset moves both lists without running their
        // change handlers.
        r.panel.ComBoxWP8.onChange = r.panel.ComBoxWPF.onChange = [&] { ++changes; };
        ResetProtection(r.chip, r.panel);
        EXPECT_EQ(r.panel.ComBoxWP8.index, 0);
        EXPECT_EQ(r.panel.ComBoxWP8.text, "000: No Protection");
        EXPECT_EQ(r.panel.ComBoxWPF.index, 0);
        EXPECT_EQ(r.panel.ComBoxWPF.text, "0000: No Protection");
        EXPECT_EQ(r.chip.ProtectionByte, srwd ? 0x80 : 0x00);
        EXPECT_EQ(r.panel.LabelWP.caption, srwd ? "Protected Setting: 0x80." : "Protected Setting: 0x00.");
        EXPECT_EQ(changes, 0);
    }
}

// Selecting a voltage only adds its bit: 0x22 becomes 0x26 with 0x04 for 1.8V, then 0x27 with 0x01
// for 5.0V. Only 3.3V removes bits, taking 0x27 to 0x20.
TEST(ChipSettings, VoltageSelectionSetsTheOptionBitsAndLogs) {
    SettingsRig r;
    // One bit outside the voltage group and one inside it, so that the return to 3.3V shows both
    // what is cleared and what survives.
    uint8_t flags = 0x20 | 0x02;
    r.panel.RadioGpVolt.onClick = [&] { RadioGpVoltClick(r.panel, r.log, flags); };
    r.panel.RadioGpVolt.SetIndex(2);
    EXPECT_EQ(flags, 0x26);
    r.panel.RadioGpVolt.SetIndex(1);
    EXPECT_EQ(flags, 0x27) << "the handler alone leaves both voltage bits";
    r.panel.RadioGpVolt.SetIndex(1); // no change, no handler
    r.panel.RadioGpVolt.SetIndex(0);
    EXPECT_EQ(flags, 0x20) << "3.3V clears 0x01, 0x02 and 0x04 and nothing else";
    // Four SetIndex calls but three lines, because selecting the index already set runs no
    // handler.
    EXPECT_EQ(r.lines(), (std::vector<std::string>{"> 14:03:27 1.8V Interface is selected!",
                                                   "> 14:03:27 5.0V Interface is selected!",
                                                   "> 14:03:27 3.3V Interface is selected!"}));
}

// One collection of the chip settings, from a panel and profile set up as stated.
struct Compose {
    const char* name;
    uint8_t family;
    const char* chipName = "W25x40xx";
    bool qe = false, srwd = false, wrp = false, largeFlash = false;
    uint8_t protection = 0;
    // Index of the voltage group: 0 is 3.3V, 1 is 5.0V and 2 is 1.8V.
    int volt = 0;
    // Index of the speed group. The cases expect clock codes 250, 50, 15 and 5 for indexes 0 to 3,
    // except in family 0xD0, whose code is 200 at any speed. The default 3 goes with the default
    // clock of 5 below.
    int spd = 3;
    const char* devAdr = "0xA0";
    uint8_t optionFlagsBefore = 0, operationFlagsBefore = 0;
    // expected
    uint8_t status0 = 0, status1 = 0, eepromProtect = 0, deviceAddress = 0xA0, optionByte = 0;
    uint8_t optionFlags = 0, operationFlags = 0, clock = 5;
    // Null means that nothing may be logged, as in the 0xA0 to 0xD0 families; the flash cases
    // expect one line.
    const char* line = nullptr;
};

// The quirk marks of the catalogue row with this family and caption (none without one).
uint8_t CatalogueQuirks(uint8_t family, std::string_view caption) {
    // Both family and caption have to match. Otherwise the MX25L3233 case in family 7 would pick
    // up the mark of the family 5 row.
    for (const ChipRow& row : ChipCatalogue())
        if (row.FamilyCode == family && caption == row.Caption) return row.Quirks;
    return 0;
}

// For flash, the first status byte is the protection byte with bit 7 taken from the SRWD box: 0x14
// becomes 0x94 when checked, and 0x94 becomes 0x14 when not. QE normally sets 0x02 in the second
// status byte, but for the family 5 MX25L3233 it sets 0x40 in the first: 0x0C | 0x40 = 0x4C.
TEST(ChipSettings, ComposeChipSettingsPerFamily) {
    // StatusBytes start as the SPI-EEPROM opcode table so that a flash collection shows
    // that it rewrites entries 0 and 1.
    // clang-format off
    const Compose cases[] = {
        {.name = "MX25L3233 keeps QE in the first status register", .family = 5, .chipName = "MX25L3233",
         .qe = true, .protection = 0x0C, .status0 = 0x4C, .status1 = 0, .operationFlags = 0x10,
         .line = "> 14:03:27 Protected Setting:  0x4C."},
        {.name = "another Macronix part asks for QE in the second", .family = 5, .chipName = "MX25L64xxx",
         .qe = true, .protection = 0x0C, .status0 = 0x0C, .status1 = 0x02, .operationFlags = 0x10,
         .line = "> 14:03:27 Protected Setting:  0x0C."},
        {.name = "the same name in another family is no exception", .family = 7, .chipName = "MX25L3233",
         .qe = true, .status0 = 0, .status1 = 0x02, .operationFlags = 0x10,
         .line = "> 14:03:27 Protected Setting:  0x00."},
        {.name = "hidden SRWD box still counts", .family = 7, .srwd = true, .protection = 0x14,
         .operationFlagsBefore = 0x10 | 0x0F, .status0 = 0x94, .operationFlags = 0x0F,
         .line = "> 14:03:27 Protected Setting:  0x94."},
        {.name = "SRWD unchecked clears bit 7", .family = 7, .protection = 0x94, .status0 = 0x14,
         .line = "> 14:03:27 Protected Setting:  0x14."},
        {.name = "large flash adds 0x40 to OptionByte", .family = 7, .largeFlash = true, .optionByte = 0x40,
         .line = "> 14:03:27 Protected Setting:  0x00."},
        {.name = "1.8V, sticky 0x20 kept, other bits dropped", .family = 32, .volt = 2,
         .optionFlagsBefore = 0x20 | 0x10 | 0x40 | 0x80 | 0x01, .optionFlags = 0x24,
         .line = "> 14:03:27 Protected Setting:  0x00."},
        {.name = "5.0V after 1.8V carries 0x01 only", .family = 3, .volt = 1, .optionFlagsBefore = 0x05,
         .optionFlags = 0x01, .line = "> 14:03:27 Protected Setting:  0x00."},
        {.name = "SPI EEPROM copies the protection byte", .family = 0xB0, .qe = true, .srwd = true,
         .protection = 0x8C, .spd = 0, .status0 = 0x01, .status1 = 0x05, .eepromProtect = 0x8C,
         .operationFlags = 0x10, .clock = 250},
        {.name = "I2C reads the device address", .family = 0xA0, .largeFlash = true, .spd = 1, .devAdr = "0xA2",
         .status0 = 0x01, .status1 = 0x05, .deviceAddress = 0xA2, .clock = 50},
        {.name = "decimal device address", .family = 0xA0, .spd = 2, .devAdr = "162", .status0 = 0x01,
         .status1 = 0x05, .deviceAddress = 0xA2, .clock = 15},
        {.name = "dollar device address", .family = 0xA0, .devAdr = "$A2", .status0 = 0x01, .status1 = 0x05,
         .deviceAddress = 0xA2},
        {.name = "low 8 bits of the address", .family = 0xA0, .devAdr = "-1", .status0 = 0x01, .status1 = 0x05,
         .deviceAddress = 0xFF},
        {.name = "Microwire ignores the address text", .family = 0xC0, .devAdr = "zz", .status0 = 0x01,
         .status1 = 0x05},
        {.name = "0xD0 is always clocked at 200", .family = 0xD0, .qe = true, .wrp = true, .spd = 0,
         .operationFlagsBefore = 0x10, .status0 = 0x01, .status1 = 0x05, .operationFlags = 0x90, .clock = 200},
        {.name = "0xD0 without write protection", .family = 0xD0, .spd = 3, .operationFlagsBefore = 0x80,
         .status0 = 0x01, .status1 = 0x05, .operationFlags = 0x00, .clock = 200},
    };
    // clang-format on
    for (const Compose& c : cases) {
        SCOPED_TRACE(c.name);
        SettingsRig r;
        r.chip.FamilyCode = c.family;
        r.chip.ChipName = c.chipName;
        r.chip.quirks = CatalogueQuirks(c.family, c.chipName);
        r.chip.LargeFlash = c.largeFlash;
        r.chip.ProtectionByte = c.protection;
        // The 0x01 and 0x05 expected in the 0xA0 to 0xD0 cases are this table's first two entries,
        // which those families must leave as they are.
        r.chip.StatusBytes = SpiEepromOpcodes;
        r.panel.CheckBoxQE.checked = c.qe;
        r.panel.ChkBoxSRWD.checked = c.srwd;
        r.panel.ChkBoxSRWD.visible = false; // hidden or not, its state counts
        r.panel.CheckBoxWRP.checked = c.wrp;
        // Assigned directly instead of through SetIndex, so no click handler runs and no voltage
        // line joins the log.
        r.panel.RadioGpVolt.index = c.volt;
        r.panel.RadioGroupSpd.index = c.spd;
        r.panel.EditDevAdrX.text = c.devAdr;
        // Clock starts at 0, a code no case expects, so a missing write is noticed. The flags
        // start from the case to show what is kept: operation flags 0x1F without QE end as 0x0F,
        // and option flags 0xF1 at 1.8V end as 0x24, that is 0x20 kept plus 0x04.
        uint8_t optionFlags = c.optionFlagsBefore, operationFlags = c.operationFlagsBefore, clock = 0;
        ComposeChipSettings(r.chip, r.panel, r.log, optionFlags, operationFlags, clock);
        EXPECT_EQ(r.chip.StatusBytes[0], c.status0);
        EXPECT_EQ(r.chip.StatusBytes[1], c.status1);
        EXPECT_EQ(r.chip.EepromProtect, c.eepromProtect);
        EXPECT_EQ(r.chip.DeviceAddress, c.deviceAddress);
        EXPECT_EQ(r.chip.OptionByte, c.optionByte);
        EXPECT_EQ(optionFlags, c.optionFlags);
        EXPECT_EQ(operationFlags, c.operationFlags);
        EXPECT_EQ(clock, c.clock);
        EXPECT_EQ(r.lines(), c.line ? std::vector<std::string>{c.line} : std::vector<std::string>{});
    }
}

// The address text is converted part way through, so an exception leaves the work half done: the
// QE bit is already in the operation flags, while address, option flags and clock keep their old
// values. A caller cannot take the outputs as unchanged after a throw.
TEST(ChipSettings, BadDeviceAddressStopsTheCollectionAfterTheFlagsOfTheChip) {
    // Nothing at all, a bad digit after the prefix, hex digits without a prefix, and a prefix
    // without digits. With a prefix, $A2 is accepted above.
    for (const char* text : {"", "0xG", "A2", "0x"}) {
        SettingsRig r;
        r.chip.FamilyCode = 0xA0;
        r.chip.DeviceAddress = 0x11;
        r.panel.EditDevAdrX.text = text;
        r.panel.CheckBoxQE.checked = true;
        // 5.0V against flags that hold the 1.8V bit: had the option flags been rebuilt, 0x24 would
        // have become 0x21.
        r.panel.RadioGpVolt.index = 1;
        uint8_t optionFlags = 0x24, operationFlags = 0, clock = 77;
        try {
            ComposeChipSettings(r.chip, r.panel, r.log, optionFlags, operationFlags, clock);
            ADD_FAILURE() << "accepted '" << text << "'";
        } catch (const ConversionError& e) {
            EXPECT_EQ(std::string(e.what()), std::string("'") + text + "' is not a valid integer value");
        }
        EXPECT_EQ(operationFlags, 0x10) << "composed before the address";
        EXPECT_EQ(r.chip.DeviceAddress, 0x11);
        EXPECT_EQ(optionFlags, 0x24) << "the option flags are not rebuilt";
        EXPECT_EQ(clock, 77) << "nor the clock code";
    }
}

} // namespace
} // namespace tqv
