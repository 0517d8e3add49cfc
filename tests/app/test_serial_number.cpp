// Serial numbers: the enabling rule, the online number stored and advanced, and the
// fixed text of the "Config S/N Constant" dialog.

#include "support/fakes.h"

#include "app/serial_number.h"
#include "core/errors.h"

#include <gtest/gtest.h>

namespace tqv::test {
namespace {

class SerialNumbers : public ::testing::Test {
protected:
    void SetUp() override { st().InitRunState(); }
    Station& st() { return rig.st(); }
    Panel& panel() { return st().panel; }
    void Online(bool bigEndian) {
        panel().CheckBoxSN.SetChecked(true);
        panel().ChkBoxPCSN.checked = true;
        panel().SNOrderChk.checked = bigEndian;
    }
    void Collect() { CollectConfig(st().linkCtx); }
    Rig rig;
};

TEST_F(SerialNumbers, ControlsFollowEnableSN) {
    std::vector<Control*> ruled = {&panel().SNEdit,     &panel().GainEdit,   &panel().AddrEdit,
                                   &panel().ChkBoxPCSN, &panel().SNOrderChk, &panel().ChkBoxStrSN,
                                   &panel().BitBtnFixSN};
    for (Control* c : ruled)
        EXPECT_EQ(c->enabled, c == &panel().BitBtnFixSN) << c->name; // start states
    EXPECT_FALSE(panel().ChkBoxStrSN.visible);
    panel().SNOrderChk.checked = true;
    panel().SNEdit.text = "0x42";
    panel().CheckBoxSN.SetChecked(true);
    for (Control* c : ruled)
        EXPECT_TRUE(c->enabled) << c->name;
    panel().CheckBoxSN.SetChecked(false);
    for (Control* c : ruled)
        EXPECT_FALSE(c->enabled) << c->name;
    EXPECT_TRUE(panel().SNOrderChk.checked); // states and texts stay
    EXPECT_EQ(panel().SNEdit.text, "0x42");
}

TEST_F(SerialNumbers, StoreWritesTheNumberInEitherOrder) {
    panel().SNEdit.text = "0xB3B2B1B0";
    for (bool big : {true, false}) {
        SCOPED_TRACE(big);
        Online(big);
        Collect();
        StoreSerialNumber(st());
        const std::vector<uint8_t> want =
            big ? std::vector<uint8_t>{0xB3, 0xB2, 0xB1, 0xB0} : std::vector<uint8_t>{0xB0, 0xB1, 0xB2, 0xB3};
        EXPECT_EQ(std::vector<uint8_t>(st().buffer.data() + 0xFFF0, st().buffer.data() + 0xFFF4), want);
        EXPECT_EQ(st().buffer[0xFFEF], 0xFF);
        EXPECT_EQ(st().buffer[0xFFF4], 0xFF);
    }
}

TEST_F(SerialNumbers, StoreReportsTheChecksumsOfTheWorkingRange) {
    st().load.RangeEnd = 0xFFFF;
    panel().SNEdit.text = "0x01020304";
    Online(false);
    Collect();
    StoreSerialNumber(st());
    // 0xFFFC bytes of 0xFF and the four number bytes.
    const uint32_t sum = 0xFFFCu * 0xFF + 1 + 2 + 3 + 4;
    EXPECT_EQ(st().sums.ChipAcc32, sum);
    EXPECT_NE(std::find(
                  rig.lines().begin(), rig.lines().end(),
                  "> 14:03:27 " + std::string("Chip ACC32 CheckSum  = 0x") +
                      [&] {
                          char b[16];
                          std::snprintf(b, sizeof b, "%08X", sum);
                          return std::string(b);
                      }() +
                      "."),
              rig.lines().end());
}

TEST_F(SerialNumbers, NothingHappensUnlessBothBoxesAreChecked) {
    panel().ChkBoxPCSN.checked = true; // online on, serial numbers off
    panel().SNEdit.text = "0x11111111";
    Collect();
    StoreSerialNumber(st());
    AdvanceSerialNumber(st());
    EXPECT_EQ(st().buffer[0xFFF0], 0xFF);
    EXPECT_EQ(panel().SNEdit.text, "0x11111111");
    panel().CheckBoxSN.SetChecked(true);
    panel().ChkBoxPCSN.checked = false;
    Collect();
    StoreSerialNumber(st());
    AdvanceSerialNumber(st());
    EXPECT_EQ(st().buffer[0xFFF0], 0xFF);
    EXPECT_EQ(panel().SNEdit.text, "0x11111111");
}

TEST_F(SerialNumbers, AdvanceAddsTheGainAndShowsEightDigits) {
    Online(false);
    Collect();
    AdvanceSerialNumber(st());
    EXPECT_EQ(panel().SNEdit.text, "0x00000001");
    Collect(); // the next command collects the advanced number
    AdvanceSerialNumber(st());
    EXPECT_EQ(panel().SNEdit.text, "0x00000002");
    panel().SNEdit.text = "0xFFFFFFFE";
    panel().GainEdit.text = "0x5";
    Collect();
    AdvanceSerialNumber(st());
    EXPECT_EQ(panel().SNEdit.text, "0x00000003"); // 32 bits, wrapping
}

TEST_F(SerialNumbers, AddressBeyondTheImageIsRefused) {
    Online(false);
    panel().SNEdit.text = "0x12345678";
    for (const char* addr : {"0x081FFFFE", "0xFFFFFFFF"}) {
        SCOPED_TRACE(addr);
        panel().AddrEdit.text = addr;
        Collect();
        try {
            StoreSerialNumber(st());
            FAIL() << "stored";
        } catch (const CommandError& e) {
            EXPECT_NE(std::string(e.what()).find("beyond the data buffer"), std::string::npos) << e.what();
        }
        EXPECT_EQ(st().buffer[DataBufferSize - 1], 0xFF);
        EXPECT_EQ(st().buffer[DataBufferSize - 2], 0xFF);
    }
    panel().AddrEdit.text = "0x081FFFFD"; // the last four bytes still fit
    Collect();
    StoreSerialNumber(st());
    EXPECT_EQ(st().buffer[DataBufferSize - 1], 0x12);
}

class FixedSN : public SerialNumbers {
protected:
    ConfigSNForm& form() { return st().configSN; }
    // Opens the dialog and lets the operator type and press OK.
    void Enter(const std::string& address, const std::string& text) {
        rig.dialogs.script = [&, address, text](ControlSet&) {
            form().AddrEditSN.text = address;
            form().EditDataSN.text = text;
            form().BitBtnOK.Click();
        };
        panel().BitBtnFixSN.Click();
    }
};

TEST_F(FixedSN, StartStateOfTheDialog) {
    EXPECT_EQ(form().TConfigSNForm.caption, "Config S/N Constant");
    EXPECT_EQ(form().AddrEditSN.text, "0x00000000");
    EXPECT_EQ(form().AddrEditSN.maxLength, 10);
    EXPECT_EQ(form().EditDataSN.maxLength, 255);
    EXPECT_EQ(form().Label1.caption, "数据存储首地址：   ");
}

TEST_F(FixedSN, OkWritesTheTextAndReportsTheRange) {
    Enter("0x100", "AB");
    ASSERT_EQ(rig.dialogs.shown.size(), 1u);
    EXPECT_EQ(rig.dialogs.shown[0], &form());
    EXPECT_EQ(st().buffer[0x100], 0x41);
    EXPECT_EQ(st().buffer[0x101], 0x42);
    EXPECT_EQ(st().buffer[0xFF], 0xFF);
    EXPECT_EQ(st().buffer[0x102], 0xFF);
    EXPECT_TRUE(form().TConfigSNForm.closeRequested);
    EXPECT_EQ(form().TConfigSNForm.result, Window::Result::Ok);
    // The chip-range report ran.
    EXPECT_NE(
        std::find_if(rig.lines().begin(), rig.lines().end(),
                     [](const std::string& l) { return l.find("Chip Start Address") != std::string::npos; }),
        rig.lines().end());
}

TEST_F(FixedSN, EmptyTextAsksAgain) {
    Enter("0x100", "");
    ASSERT_EQ(rig.ui.boxes.size(), 1u);
    EXPECT_EQ(rig.ui.boxes[0].text, "请输入有效的序列号数据!");
    EXPECT_TRUE(form().EditDataSN.focusRequested);
    EXPECT_FALSE(form().TConfigSNForm.closeRequested);
}

TEST_F(FixedSN, BadAddressOrTextPastTheImageWritesNothing) {
    Enter("0x10Z", "AB");
    ASSERT_EQ(rig.ui.boxes.size(), 1u);
    EXPECT_EQ(rig.ui.boxes[0].icon, BoxIcon::Error);
    EXPECT_EQ(rig.ui.boxes[0].text, "'0x10Z' is not a valid integer value");
    EXPECT_FALSE(form().TConfigSNForm.closeRequested);
    Enter("0x08200000", "AB");
    ASSERT_EQ(rig.ui.boxes.size(), 2u);
    EXPECT_NE(rig.ui.boxes[1].text.find("beyond the data buffer"), std::string::npos);
    EXPECT_EQ(st().buffer[DataBufferSize - 1], 0xFF);
    EXPECT_FALSE(form().TConfigSNForm.closeRequested);
    Enter("0x08200000", "A"); // the very last byte
    EXPECT_EQ(st().buffer[DataBufferSize - 1], 0x41);
}

TEST_F(FixedSN, CancelChangesNothing) {
    rig.dialogs.script = [&](ControlSet&) {
        form().EditDataSN.text = "XY";
        form().BitBtnCancel.Click();
    };
    panel().BitBtnFixSN.Click();
    EXPECT_EQ(form().TConfigSNForm.result, Window::Result::Cancel);
    EXPECT_EQ(st().buffer[0], 0xFF);
}

} // namespace
} // namespace tqv::test
