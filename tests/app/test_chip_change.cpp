/*
 * Checks what happens to the station when an operator picks a chip. A click on DevButton asks the
 * scripted chooser for a catalogue row; the row's values go into the chip fields, and a changed
 * text in MCUNameEdit sets off the reaction that rebuilds the panel, the address range, the
 * interface voltage and the log. Because the reaction hangs on the name changing, the same chip
 * chosen twice rewrites the fields but leaves the panel alone. The tests plant leftover values
 * first, choose, and then compare the shared Station state and the memo lines with exact
 * expectations.
 */
#include "app/chip_change.h"
#include "chips/chip_catalogue.h"
#include "chips/chip_settings.h"
#include "support/catalogue_chooser.h"
#include "support/fakes.h"

#include <gtest/gtest.h>

#include <deque>

namespace tqv {
namespace {

// The selection dialog as an operator would answer it.
class ScriptedChooser : public ChipChooser {
public:
    ChipButtonGeometry geometry{};
    std::deque<std::optional<int>> answers; // empty: closed without a choice
    // Each position the dialog was opened at, noted before the answer is looked up, so a dialog
    // closed without a choice is counted too.
    std::vector<std::pair<int, int>> asked;
    ChipButtonGeometry ButtonGeometry() override { return geometry; }
    std::optional<int> ChooseChip(int x, int y) override {
        asked.emplace_back(x, y);
        if (answers.empty()) return std::nullopt;
        auto a = answers.front();
        answers.pop_front();
        return a;
    }
};

// The station keeps a plain pointer to the chooser member, so a rig must stay where it was built:
// a copy would leave its station pointing at the first rig's chooser.
struct ChipRig : test::Rig {
    ScriptedChooser chooser;
    explicit ChipRig(Edition e = Edition::English) : Rig(e) { st().chipChooser = &chooser; }
    // The answer has to be queued before the click, because the click itself opens the dialog and
    // takes the answer from the front of the queue. With the queue empty the same click counts as
    // a dialog closed without a choice.
    void Choose(std::string_view caption) {
        chooser.answers.push_back(test::CatalogueRow(caption));
        st().panel.DevButton.Click();
    }
    // Copies the memo and then empties it, so the next call returns just the lines written in
    // between.
    std::vector<std::string> TakeLines() {
        std::vector<std::string> out = st().panel.InfoMemo.lines;
        st().panel.InfoMemo.Clear();
        return out;
    }
};

// The names of the controls the chip panel shows or hides that are visible now, and
// "FixSN" when the fixed serial-number button is enabled.
std::string Shown(const Panel& p) {
    // The order here is the order of the names in the result, and the tests compare whole strings.
    // A control added or moved here means changing the expected strings to match.
    const Control* controls[] = {&p.ReadChipIDandStatus1, &p.AddressWrite1, &p.LabelRD,     &p.EditRD,
                                 &p.ChkBoxCPES,           &p.LabelDevAdr,   &p.EditDevAdrX, &p.GroupBoxCtrl,
                                 &p.RadioGroupSpd,        &p.LabelWP,       &p.ComBoxWP8,   &p.ComBoxWPF,
                                 &p.ChkBoxSRWD,           &p.CheckBoxQE,    &p.CheckBoxWRP, &p.TabChipSet,
                                 &p.TabSheetFlash,        &p.EnBlankChk,    &p.EnEraseChk,  &p.ChkBoxNotBLK,
                                 &p.SpdBtnErase,          &p.SpdBtnBlkChk};
    std::string out;
    for (const Control* c : controls)
        if (c->visible) out += std::string(out.empty() ? "" : " ") + c->name;
    // This tells of enabled, not visible, unlike the names before it.
    if (p.BitBtnFixSN.enabled) out += " FixSN";
    return out;
}

// One chip and the state expected after choosing it. The rows fill the fields by position, so a
// field added in the middle shifts the values after it.
struct PanelCase {
    const char* chip;
    const char* shown;
    bool largeFlash;
    // True in the table from 1024 KiB up: the 512 KiB W25x40xx is not large, the 1024 KiB ESP8285
    // is.
    uint32_t sizeKiB;
    // Equals the size in KiB but is never 0 in the table: the 256-byte 24xx02 has sizeKiB 0 and
    // still a total of 1.
    uint32_t progressTotal;
    const char* label;
    int activePage;        // PageControl1
    int clockIndex;        // RadioGroupSpd after the operator had chosen CLK=200KHz
    // A result of 7 means that the choice did not write the erase time, as with 25xx080.
    uint16_t eraseTime;    // the operator's panel had left 7
    uint8_t deviceAddress; // the previous chip had left 0x50
    const char* deviceAddressText;
    std::array<uint8_t, 8> status; // the previous chip had left 9s
};

// A filler that shows which status bytes a choice writes. A row expecting Nines leaves all eight
// alone, while FlashStatus says that a flash chip clears the first byte and keeps the other seven.
constexpr std::array<uint8_t, 8> Nines{9, 9, 9, 9, 9, 9, 9, 9};
constexpr std::array<uint8_t, 8> FlashStatus{0, 9, 9, 9, 9, 9, 9, 9};

const char* const FlashBelow1M =
    "ReadChipIDandStatus1 LabelRD EditRD ChkBoxCPES GroupBoxCtrl LabelWP ComBoxWP8 "
    "ChkBoxSRWD CheckBoxQE TabChipSet EnBlankChk EnEraseChk SpdBtnErase SpdBtnBlkChk FixSN";
// Differs from the smaller flash parts in one name: the protection list is ComBoxWPF in place of
// ComBoxWP8.
const char* const Flash1M =
    "ReadChipIDandStatus1 LabelRD EditRD ChkBoxCPES GroupBoxCtrl LabelWP ComBoxWPF "
    "ChkBoxSRWD CheckBoxQE TabChipSet EnBlankChk EnEraseChk SpdBtnErase SpdBtnBlkChk FixSN";

// clang-format off
const PanelCase kPanelCases[] = {
    {"W25x40xx", FlashBelow1M, false, 512, 512, "512 KByte", 1, 1, 400, 0x50, "0x50", FlashStatus},
    {"W25x32xx", Flash1M, true, 4096, 4096, "4096 KByte", 1, 1, 1000, 0x50, "0x50", FlashStatus},
    {"MX25L3233",
     "ReadChipIDandStatus1 LabelRD EditRD ChkBoxCPES GroupBoxCtrl LabelWP ComBoxWPF CheckBoxQE TabChipSet "
     "EnBlankChk EnEraseChk SpdBtnErase SpdBtnBlkChk FixSN",
     true, 4096, 4096, "4096 KByte", 1, 1, 2200, 0x50, "0x50", FlashStatus},
    {"ESP8285",
     "ReadChipIDandStatus1 LabelRD EditRD ChkBoxCPES GroupBoxCtrl CheckBoxQE TabChipSet EnBlankChk EnEraseChk "
     "SpdBtnErase SpdBtnBlkChk FixSN",
     true, 1024, 1024, "1024 KByte", 1, 1, 400, 0x50, "0x50", FlashStatus},
    {"AT45DB16E", Flash1M, true, 2112, 2112, "2112 KByte", 1, 1, 500, 0x50, "0x50", FlashStatus},
    {"24xx02",
     "AddressWrite1 LabelDevAdr EditDevAdrX RadioGroupSpd TabChipSet TabSheetFlash EnBlankChk EnEraseChk "
     "ChkBoxNotBLK FixSN",
     false, 0, 1, "256 Byte", 0, 1, 100, 0xA0, "0xA0", Nines},
    {"GT34C04-xxx", "RadioGroupSpd CheckBoxWRP TabChipSet TabSheetFlash EnBlankChk EnEraseChk ChkBoxNotBLK", false,
     0, 1, "512 Byte", 0, 1, 100, 0xA0, "0xA0", Nines},
    {"25xx080",
     "RadioGroupSpd TabSheetFlash EnBlankChk EnEraseChk ChkBoxNotBLK SpdBtnErase SpdBtnBlkChk FixSN", false, 1,
     1, "1 KByte", 0, 3, 7, 0xA0, "0xA0", SpiEepromOpcodes},
    {"93xx46", "RadioGroupSpd TabSheetFlash EnBlankChk EnEraseChk SpdBtnErase SpdBtnBlkChk FixSN", false, 0, 1,
     "128 Byte", 0, 0, 100, 0x50, "0x50", Nines},
};
// clang-format on

// Each family's panel, reached from the start and from every other family's panel, so
// that a control one panel shows and another forgets to hide is caught.
TEST(ChipChange, PanelConfigurationPerFamily) {
    for (const PanelCase& c : kPanelCases) {
        // One station per family, going there again and again from each other panel.
        ChipRig rig;
        Station& st = rig.st();
        Panel& p = st.panel;
        // The null entry stands for a fresh station with no chip chosen yet. It comes first
        // because the rig is shared by the rounds that follow, so just the first round can start
        // clean.
        std::vector<const char*> priors{nullptr};
        // The chip itself is left out, since choosing the same chip twice in a row brings no
        // reaction to check. With nine rows this gives nine rounds for each chip.
        for (const PanelCase& other : kPanelCases)
            if (std::string_view(other.chip) != c.chip) priors.push_back(other.chip);
        for (const char* prior : priors) {
            SCOPED_TRACE(std::string(prior ? prior : "start") + " -> " + c.chip);
            if (prior) rig.Choose(prior);
            // What the operator and the previous chip leave behind.
            p.RadioGroupSpd.index = 1;
            // These leftovers must be planted after the prior chip is chosen, or its own reaction
            // would overwrite them before the choice under test.
            p.PageControl1.active = 0;
            p.EditDevAdrX.text = "0x50";
            st.chip.DeviceAddress = 0x50;
            st.chip.EraseTime = 7;
            st.chip.StatusBytes = Nines;
            p.ChkBoxSRWD.checked = true;
            p.CheckBoxQE.checked = true;
            p.ComBoxWP8.Select(2);
            p.ComBoxWPF.Select(6);
            // Matches the controls set above: list index 6 gives 0x18 and a ticked SRWD box adds
            // 0x80.
            st.chip.ProtectionByte = 0x98;
            st.load.DataLoaded = true;
            st.link.RawReadActive = true;

            rig.Choose(c.chip);

            EXPECT_EQ(Shown(p), c.shown);
            EXPECT_EQ(st.chip.LargeFlash, c.largeFlash);
            EXPECT_EQ(st.chip.SizeKiB, c.sizeKiB);
            EXPECT_EQ(st.channel1.ProgressTotal, c.progressTotal);
            EXPECT_EQ(st.channel2.ProgressTotal, c.progressTotal);
            EXPECT_EQ(p.lbFlashSize.caption, c.label);
            EXPECT_EQ(p.PageControl1.active, c.activePage);
            EXPECT_EQ(p.RadioGroupSpd.index, c.clockIndex);
            EXPECT_EQ(st.chip.EraseTime, c.eraseTime);
            EXPECT_EQ(st.chip.DeviceAddress, c.deviceAddress);
            EXPECT_EQ(p.EditDevAdrX.text, c.deviceAddressText);
            EXPECT_EQ(st.chip.StatusBytes, c.status);
            // Every panel resets the protection lists and the quad-enable box.
            EXPECT_EQ(p.ComBoxWP8.index, 0);
            EXPECT_EQ(p.ComBoxWPF.index, 0);
            // The lists are back at index 0, which adds nothing, and the SRWD box is still ticked,
            // so of 0x98 just 0x80 remains.
            EXPECT_EQ(st.chip.ProtectionByte, 0x80);
            EXPECT_EQ(p.LabelWP.caption, "Protected Setting: 0x80.");
            EXPECT_TRUE(p.ChkBoxSRWD.checked) << "the operator's SRWD choice stays";
            EXPECT_FALSE(p.CheckBoxQE.checked);
            // The operation state starts again for the new chip.
            EXPECT_TRUE(st.load.ChipSelected);
            EXPECT_FALSE(st.load.DataLoaded);
            EXPECT_FALSE(st.link.RawReadActive);
            EXPECT_EQ(st.load.RangeStart, 0u);
            // The end of the range is inclusive: the 256-byte 24xx02 gives 0 to 255.
            EXPECT_EQ(st.load.RangeEnd, st.chip.ChipSize - 1);
            EXPECT_EQ(st.chip.ChipCapacity, st.chip.ChipSize);
            EXPECT_EQ(st.chip.ChipName, c.chip);
        }
    }
}

// A chip whose panel hides the settings tab never leaves that page on top: after a
// flash chip (which brings it forward) the page control turns to the first page, while
// a page that stays visible is left where the operator put it.
TEST(ChipChange, AHiddenSettingsPageIsNeverLeftOnTop) {
    struct Case {
        const char* chip;
        int before, after;
    };
    // Page 1 is the settings tab. The first two chips hide it and so must leave page 1 for page 0,
    // the next two start on page 2 and stay there, and 24xx02 keeps the tab visible and so may
    // stay on page 1.
    const Case cases[] = {
        {"25xx080", 1, 0}, {"93xx46", 1, 0}, {"25xx080", 2, 2}, {"93xx46", 2, 2}, {"24xx02", 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.chip) + " from page " + std::to_string(c.before));
        ChipRig rig;
        Panel& p = rig.st().panel;
        rig.Choose("W25x40xx");
        // Makes sure the flash chip really brought the settings page forward; without that the
        // cases starting on page 1 would prove little.
        ASSERT_EQ(p.PageControl1.active, 1);
        p.PageControl1.active = c.before;
        rig.Choose(c.chip);
        EXPECT_EQ(p.PageControl1.active, c.after);
        if (!p.TabChipSet.visible) {
            EXPECT_NE(p.PageControl1.active, 1);
        }
    }
}

TEST(ChipChange, ControlsThePanelLeavesAloneKeepTheirState) {
    ChipRig rig;
    Panel& p = rig.st().panel;
    // The EEPROM panel neither shows nor hides these two boxes, so they must stay hidden after
    // 24xx02 and come back with the flash chip below. Their ticks are the operator's and outlive
    // both choices.
    p.EnBlankChk.visible = p.EnEraseChk.visible = false;
    p.EnBlankChk.checked = true;
    p.ChkBoxNotBLK.checked = true;
    p.ChkBoxCPES.checked = true;
    p.EnProgChk.checked = false;
    rig.Choose("24xx02");
    EXPECT_FALSE(p.EnBlankChk.visible);
    EXPECT_FALSE(p.EnEraseChk.visible);
    EXPECT_TRUE(p.EnBlankChk.checked);
    EXPECT_TRUE(p.ChkBoxNotBLK.checked);
    EXPECT_TRUE(p.ChkBoxCPES.checked);
    EXPECT_FALSE(p.EnProgChk.checked);
    rig.Choose("W25x40xx");
    EXPECT_TRUE(p.EnBlankChk.visible);
    EXPECT_TRUE(p.EnEraseChk.visible);
    EXPECT_TRUE(p.EnBlankChk.checked);
}

TEST(ChipChange, LogLinesOfAChoiceInBothEditions) {
    struct Case {
        const char* name;
        std::vector<const char*> before; // chosen first, lines discarded
        int voltage;                     // RadioGpVolt then set by the operator, -1: left as is
        const char* chip;
        std::vector<std::string> lines;
        // Expected bits under the mask 0x05: 0x01 is 5.0 V, 0x04 is 1.8 V and neither is 3.3 V.
        // The radio index runs differently: 0 is 3.3 V, 1 is 5.0 V and 2 is 1.8 V.
        uint8_t voltageBits;
    } cases[] = {
        {"3.3 V part while 5.0V is selected",
         {},
         1,
         "W25x32xx",
         {"> 14:03:27 Chip \"W25x32xx\" is selectd.", "> 14:03:27 Chip Main Flash is 4096KB/4MB.",
          "> 14:03:27 3.3V Interface is selected!", ".............................................."},
         0x00},
        {"1.8 V part while 5.0V is selected",
         {},
         1,
         "MX25U803xxx",
         {"> 14:03:27 Chip \"MX25U803xxx\" is selectd.", "> 14:03:27 Chip Main Flash is 1048576B/1024KB.",
          "> 14:03:27 3.3V Interface is selected!", "..............................................",
          "> 14:03:27 1.8V Interface is selected!"},
         0x04},
        {"1.8 V part at 3.3V",
         {},
         -1,
         "GD25LQ256D",
         {"> 14:03:27 Chip \"GD25LQ256D\" is selectd.", "> 14:03:27 Chip Main Flash is 32768KB/32MB.",
          "..............................................", "> 14:03:27 1.8V Interface is selected!"},
         0x04},
        {"3.3 V part after a 1.8 V part",
         {"MX25U803xxx"},
         -1,
         "W25x40xx",
         {"> 14:03:27 Chip \"W25x40xx\" is selectd.", "> 14:03:27 Chip Main Flash is 524288B/512KB.",
          "> 14:03:27 3.3V Interface is selected!", ".............................................."},
         0x00},
        {"EEPROM at 3.3V",
         {},
         -1,
         "24xx02",
         {"> 14:03:27 Chip \"24xx02\" is selectd.", "> 14:03:27 Chip Main Flash is 256B/0KB.",
          ".............................................."},
         0x00},
    };
    // The expected lines are the same for both editions, so these messages do not depend on the
    // panel's language.
    for (Edition edition : {Edition::English, Edition::Chinese}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (edition == Edition::English ? " (English)" : " (Chinese)"));
            ChipRig rig(edition);
            for (const char* b : c.before)
                rig.Choose(b);
            if (c.voltage >= 0) rig.st().panel.RadioGpVolt.SetIndex(c.voltage);
            // Drops the lines of the earlier chips and of the voltage switch, which logs a line
            // itself.
            rig.TakeLines();
            rig.Choose(c.chip);
            // The order matters. A choice first goes back to 3.3 V, logged before the dotted line
            // and only if another voltage was selected, and a 1.8 V part then switches after it.
            // That is why a 1.8 V part chosen at 5.0 V logs two voltage lines.
            EXPECT_EQ(rig.TakeLines(), c.lines);
            EXPECT_EQ(rig.st().config.OptionFlags & 0x05, c.voltageBits);
            EXPECT_EQ(rig.st().panel.RadioGpVolt.index, c.voltageBits ? 2 : 0);
        }
    }
}

// The log line and the label change units at different sizes. In the log 2112 KiB is still given
// in bytes and KB, while 4096 KiB is given in KB and MB; the label goes from Byte to KByte at 1024
// bytes and never to MByte here. The smaller unit is divided with the rest dropped, so 16 bytes
// read as 0KB.
TEST(ChipChange, SizeLinesAndLabels) {
    struct Case {
        const char* chip;
        const char* sizeLine; // nullptr: none
        const char* label;
    } cases[] = {
        {"AT24C01", "Chip Main Flash is 16B/0KB.", "16 Byte"},
        {"24xx08", "Chip Main Flash is 1024B/1KB.", "1 KByte"},
        {"W25x16xx", "Chip Main Flash is 2097152B/2048KB.", "2048 KByte"},
        {"AT45DB16E", "Chip Main Flash is 2162688B/2112KB.", "2112 KByte"},
        {"W25x32xx", "Chip Main Flash is 4096KB/4MB.", "4096 KByte"},
        {"1024M Bits(1024Mbit)", "Chip Main Flash is 131072KB/128MB.", "131072 KByte"},
        {"GT34C04-xxx", nullptr, "512 Byte"},
        {"TSE2004GB2C0NCG8", nullptr, "512 Byte"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chip);
        ChipRig rig;
        rig.Choose(c.chip);
        const auto lines = rig.TakeLines();
        // Stops the case here if lines are missing, since the next checks index the first two.
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines[0], std::string("> 14:03:27 Chip \"") + c.chip + "\" is selectd.");
        // For a part without a size line the dotted line follows the name directly.
        EXPECT_EQ(lines[1], c.sizeLine ? std::string("> 14:03:27 ") + c.sizeLine
                                       : std::string(".............................................."));
        EXPECT_EQ(rig.st().panel.lbFlashSize.caption, c.label);
        EXPECT_EQ(rig.st().chip.ChipName, c.chip) << "held whole, also beyond 16 characters";
    }
}

TEST(ChipChange, ChoosingTheSameRowAgainRewritesTheRowButDoesNotReact) {
    ChipRig rig;
    Station& st = rig.st();
    Panel& p = st.panel;
    rig.Choose("W25x40xx");
    p.ComBoxWP8.Select(3);
    // The handler is called by hand so that ProtectionByte follows the new index: 3 gives 0x0C,
    // which must still be there after the second choice.
    p.ComBoxWP8.onChange();
    p.RadioGpVolt.SetIndex(1);
    st.load.DataLoaded = true;
    st.chip.EraseTime = 1;
    st.chip.ChipSize = 100; // as a load trims it
    st.chip.ChipCapacity = 0;
    rig.TakeLines();

    rig.Choose("W25x40xx");
    EXPECT_TRUE(rig.TakeLines().empty());
    EXPECT_EQ(st.chip.EraseTime, 400) << "the row's values are written again";
    EXPECT_EQ(st.chip.ChipSize, 512 * KiB);
    EXPECT_EQ(st.chip.ChipCapacity, 512 * KiB);
    EXPECT_EQ(p.ComBoxWP8.index, 3) << "no panel reconfiguration";
    EXPECT_EQ(st.chip.ProtectionByte, 0x0C);
    EXPECT_EQ(p.RadioGpVolt.index, 1);
    EXPECT_TRUE(st.load.DataLoaded);
}

TEST(ChipChange, StickyFieldsSurviveLaterChoices) {
    ChipRig rig;
    Station& st = rig.st();
    rig.Choose("SST25VF016x");
    rig.Choose("W25x32xx");
    // W25x32xx does not write these two bytes, so they still hold what SST25VF016x left.
    EXPECT_EQ(st.chip.IdByte1, 0xBF);
    EXPECT_EQ(st.chip.IdByte2, 0x25);
    rig.Choose("W25x64xx");
    rig.Choose("SST26VF016x");
    EXPECT_EQ(st.chip.VariantCode, 7);

    rig.Choose("MX25U803xxx"); // leaves 1.8V selected
    rig.Choose("AT45DB16E");   // 3.3V again
    // Compares the whole value: the 1.8 V bit 0x04 must be gone, with just 0x20 left.
    EXPECT_EQ(st.config.OptionFlags, 0x20);
    EXPECT_TRUE(st.chip.Series45Flag);
    for (const char* chip : {"24xx02", "25xx080", "93xx46", "GT34C04-xxx"}) {
        rig.Choose(chip);
        EXPECT_TRUE(st.chip.Series45Flag) << chip;
        EXPECT_EQ(st.config.OptionFlags & 0x20, 0x20) << chip;
    }
    // A plain flash chip clears Series45Flag, which the four EEPROM choices above left set. Bit
    // 0x20 of the option flags outlives even that and goes only with InitRunState.
    rig.Choose("W25x40xx");
    EXPECT_FALSE(st.chip.Series45Flag);
    EXPECT_EQ(st.config.OptionFlags & 0x20, 0x20);
    st.InitRunState();
    EXPECT_EQ(st.config.OptionFlags, 0);
}

TEST(ChipChange, FlashAfterSpiEepromKeepsTheOpcodeUntilTheNextCollection) {
    for (bool qe : {false, true}) {
        ChipRig rig;
        Station& st = rig.st();
        rig.Choose("25xx080");
        rig.Choose("W25x40xx");
        // Choosing a flash chip clears status byte 0 only, so byte 1 still holds the EEPROM opcode
        // 0x05 until ComposeChipSettings writes it from the quad-enable box.
        EXPECT_EQ(st.chip.StatusBytes[1], 0x05);
        // Set after the choice, because the choice unticks this box.
        st.panel.CheckBoxQE.checked = qe;
        uint8_t operationFlags = 0, clock = 0;
        ComposeChipSettings(st.chip, st.panel, st.log, st.config.OptionFlags, operationFlags, clock);
        EXPECT_EQ(st.chip.StatusBytes[1], qe ? 0x02 : 0x00);
    }
}

TEST(ChipChange, OperatorSettingsThroughTheWiredHandlers) {
    ChipRig rig;
    Station& st = rig.st();
    Panel& p = st.panel;
    rig.Choose("W25x32xx");
    p.ComBoxWPF.Select(6);
    p.ComBoxWPF.onChange();
    EXPECT_EQ(p.LabelWP.caption, "Protected Setting: 0x18.");
    p.ChkBoxSRWD.SetChecked(true);
    // The box adds 0x80 to the 0x18 from the list and keeps the list's bits.
    EXPECT_EQ(st.chip.ProtectionByte, 0x98);
    rig.TakeLines();
    p.RadioGpVolt.SetIndex(1);
    EXPECT_EQ(rig.TakeLines(), std::vector<std::string>{"> 14:03:27 5.0V Interface is selected!"});
    EXPECT_EQ(st.config.OptionFlags, 0x01);
}

TEST(ChipChange, DevButtonPlacesTheDialogAndClosingItChangesNothing) {
    ChipRig rig;
    Station& st = rig.st();
    rig.chooser.geometry = {
        .DevButtonLeft = 200, .DevButtonWidth = 23, .GroupBox2Top = 40, .WindowLeft = 100, .WindowTop = 50};
    st.panel.DevButton.Click();
    ASSERT_EQ(rig.chooser.asked.size(), 1u);
    // The horizontal values given add up to 100 + 200 + 23 = 323 and the vertical ones to 50 + 40
    // = 90, so the dialog is expected 15 to the right of the one and 120 below the other.
    EXPECT_EQ(rig.chooser.asked[0], std::make_pair(338, 210));

    // A row number outside the catalogue must act like a closed dialog: no log line and no field
    // touched. The values checked below are those the station starts with.
    rig.chooser.answers.push_back(9999); // no such row
    st.panel.DevButton.Click();
    EXPECT_TRUE(rig.lines().empty());
    EXPECT_FALSE(st.load.ChipSelected);
    EXPECT_EQ(st.chip.ChipSize, 2048u);
    EXPECT_EQ(st.chip.ChipCapacity, 0u);
    EXPECT_TRUE(st.panel.MCUNameEdit.text.empty());
    EXPECT_EQ(st.panel.lbFlashSize.caption, "xxxxKB");

    rig.Choose("W25x40xx");
    rig.TakeLines();
    st.panel.DevButton.Click(); // closed again: the chosen chip stays
    EXPECT_TRUE(rig.lines().empty());
    EXPECT_EQ(st.panel.MCUNameEdit.text, "W25x40xx");
    EXPECT_EQ(st.chip.ChipCapacity, 512 * KiB);
}

TEST(ChipChange, EnglishRelabellingIsNoChipChoice) {
    ChipRig rig;
    // Relabelling writes the placeholder and not the text of the name field, so the reaction to a
    // changed name must not run.
    ApplyEnglishCaptions(rig.st().panel);
    EXPECT_EQ(rig.st().panel.MCUNameEdit.placeholder, "Pleaseinput Chip......");
    EXPECT_TRUE(rig.lines().empty());
    EXPECT_FALSE(rig.st().load.ChipSelected);
}

TEST(ChipChange, ANameWrittenByAProjectLoadReactsWithTheFieldsInPlace) {
    ChipRig rig;
    Station& st = rig.st();
    // The fields go in before the name because the reaction reads them when the text changes: 32
    // KiB gives SizeKiB 32, a range end of 32767 and the size line in the log. With the name set
    // first it would work from the old size.
    st.chip.FamilyCode = 0xA0;
    st.chip.ChipSize = 32 * KiB;
    st.panel.MCUNameEdit.SetText("24xx256");
    EXPECT_EQ(st.chip.ChipName, "24xx256");
    EXPECT_EQ(st.chip.SizeKiB, 32u);
    EXPECT_TRUE(st.panel.AddressWrite1.visible);
    EXPECT_EQ(st.load.RangeEnd, 32 * KiB - 1);
    ASSERT_GE(rig.lines().size(), 2u);
    EXPECT_EQ(rig.lines()[1], "> 14:03:27 Chip Main Flash is 32768B/32KB.");
}

} // namespace
} // namespace tqv
