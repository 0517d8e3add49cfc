// The address-write and read-size dialogs, driven as an operator would: a script types
// into the shown form and presses its buttons.

#include "app/dialogs.h"
#include "chips/chip_catalogue.h"
#include "data/data_fixture.h"
#include "link/requests.h"
#include "support/catalogue_chooser.h"
#include "support/fakes.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace tqv::test {
namespace {

using Result = Window::Result;

// A stored answer that no dialog would give, to see that a refused one leaves it alone.
AddressWriteData Sentinel() {
    return {0xBEEF, 2, {0x11, 0x22}};
}

void ExpectSame(const AddressWriteData& got, const AddressWriteData& want) {
    EXPECT_EQ(got.AddrWriteStart, want.AddrWriteStart);
    EXPECT_EQ(got.AddrWriteLength, want.AddrWriteLength);
    EXPECT_EQ(got.AddrWriteData, want.AddrWriteData);
}

class AddressWriteDialog : public ::testing::Test {
protected:
    explicit AddressWriteDialog(Edition e = Edition::English) : rig(e) {}
    Rig rig;
    Station& st = rig.st();
    SetAdrForm& form = st.setAdr;

    // Shows the dialog; the operator types the two texts and presses OK.
    Result TypeAndOk(const std::string& address, const std::string& data) {
        rig.dialogs.script = [&, address, data](ControlSet& shown) {
            ASSERT_EQ(&shown, &form);
            form.EditAdr.text = address;
            form.EditData.text = data;
            form.BitBtn1.Click();
        };
        return ShowSetAdrForm(st);
    }
};

TEST_F(AddressWriteDialog, StartsWithTheLayoutTexts) {
    EXPECT_EQ(form.TSetAdrForm.caption, "SetAdrForm");
    EXPECT_EQ(form.Label1.caption, "Start Address :  ");
    EXPECT_EQ(form.EditAdr.text, "0x0000");
    EXPECT_EQ(form.Label2.caption, "Data to Write: ");
    EXPECT_EQ(form.EditData.text, "");
    EXPECT_EQ(form.BitBtn1.caption, "OK");
}

TEST_F(AddressWriteDialog, OkStoresTheAddressAndTheBytes) {
    struct Case {
        const char* address;
        const char* data;
        uint16_t start;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"0x0010", "ABC", 0x0010, {0x41, 0x42, 0x43}},
        {"", "A", 0, {0x41}},                           // no address: 0
        {"0x12345", "Z", 0x2345, {0x5A}},               // only the low 16 bits
        {"70000", "Z", 70000 & 0xFFFF, {0x5A}},         // decimal above 0xFFFF too
        {"$FFFF", " ", 0xFFFF, {0x20}},                 // the last address; a blank is a byte
        {"-1", "Z", 0xFFFF, {0x5A}},                    // 32-bit value, low half
        {"x7f", "\xC3\xA9!", 0x7F, {0xC3, 0xA9, 0x21}}, // typed UTF-8: its bytes
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        st.addressWrite = Sentinel();
        EXPECT_EQ(TypeAndOk(c.address, c.data), Result::Ok);
        EXPECT_EQ(st.addressWrite.AddrWriteStart, c.start);
        EXPECT_EQ(st.addressWrite.AddrWriteLength, c.bytes.size());
        EXPECT_EQ(st.addressWrite.AddrWriteData, c.bytes);
        // The texts stay for the next use.
        EXPECT_EQ(form.EditAdr.text, c.address);
        EXPECT_EQ(form.EditData.text, c.data);
    }
    EXPECT_TRUE(rig.ui.boxes.empty());
}

TEST_F(AddressWriteDialog, EmptyDataMeansNothingToWriteWhateverTheAddress) {
    // The data are looked at first: with none, the address text is not read at all.
    for (const char* address : {"0x0010", "not a number"}) {
        SCOPED_TRACE(address);
        st.addressWrite = Sentinel();
        EXPECT_EQ(TypeAndOk(address, ""), Result::Ok);
        EXPECT_EQ(st.addressWrite.AddrWriteLength, 0);
        EXPECT_TRUE(st.addressWrite.AddrWriteData.empty());
    }
    EXPECT_TRUE(rig.ui.boxes.empty());
}

TEST_F(AddressWriteDialog, InvalidAddressClosesWithoutAnAnswer) {
    for (const char* address : {"0xZZ", "12 34", "  "}) {
        SCOPED_TRACE(address);
        rig.ui.boxes.clear();
        st.addressWrite = Sentinel();
        EXPECT_NE(TypeAndOk(address, "AB"), Result::Ok);
        EXPECT_TRUE(form.TSetAdrForm.closeRequested);
        ExpectSame(st.addressWrite, Sentinel());
        ASSERT_EQ(rig.ui.boxes.size(), 1u);
        EXPECT_EQ(rig.ui.boxes[0].icon, BoxIcon::Error);
        EXPECT_EQ(rig.ui.boxes[0].text, "'" + std::string(address) + "' is not a valid integer value");
    }
}

TEST_F(AddressWriteDialog, DataBeyondOneRequestAreRefusedAndTheDialogStaysOpen) {
    // The bound is in bytes: a two-byte character counts twice.
    const std::string twoByte = "\xC3\xA9";
    std::string halfOfMost;
    for (size_t i = 0; i < WriteAddressMaxData / 2; ++i)
        halfOfMost += twoByte;
    ASSERT_EQ(halfOfMost.size(), WriteAddressMaxData);
    const struct {
        std::string data;
        bool accepted;
    } cases[] = {
        {std::string(WriteAddressMaxData, 'a'), true},
        {std::string(WriteAddressMaxData + 1, 'a'), false},
        {halfOfMost, true},
        {halfOfMost + twoByte, false},
        {std::string(70000, 'a'), false}, // more than the 16-bit length could even say
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.data.size());
        rig.ui.boxes.clear();
        st.addressWrite = Sentinel();
        const Result r = TypeAndOk("0x0100", c.data);
        if (c.accepted) {
            EXPECT_EQ(r, Result::Ok);
            EXPECT_EQ(st.addressWrite.AddrWriteLength, c.data.size());
            EXPECT_EQ(st.addressWrite.AddrWriteData, std::vector<uint8_t>(c.data.begin(), c.data.end()));
            EXPECT_TRUE(rig.ui.boxes.empty());
        } else {
            EXPECT_EQ(r, Result::None);
            EXPECT_FALSE(form.TSetAdrForm.closeRequested);
            EXPECT_TRUE(form.EditData.focusRequested);
            EXPECT_EQ(form.EditData.text, c.data);
            ExpectSame(st.addressWrite, Sentinel());
            ASSERT_EQ(rig.ui.boxes.size(), 1u);
            EXPECT_EQ(rig.ui.boxes[0].icon, BoxIcon::Information);
            EXPECT_EQ(rig.ui.boxes[0].text, "Too much data to write: at most 4220 bytes!");
        }
        form.EditData.focusRequested = false;
    }
}

TEST(AddressWriteDialogChinese, RefusalSpeaksTheEdition) {
    Rig rig(Edition::Chinese);
    Station& st = rig.st();
    rig.dialogs.script = [&](ControlSet&) {
        st.setAdr.EditData.text = std::string(WriteAddressMaxData + 1, 'a');
        st.setAdr.BitBtn1.Click();
    };
    EXPECT_EQ(ShowSetAdrForm(st), Result::None);
    ASSERT_EQ(rig.ui.boxes.size(), 1u);
    EXPECT_EQ(rig.ui.boxes[0].text, "写入数据过多：最多 4220 字节！");
}

TEST_F(AddressWriteDialog, ClosedByTheCloseBoxAfterAnEarlierOk) {
    EXPECT_EQ(TypeAndOk("0x0010", "ABC"), Result::Ok);
    const AddressWriteData before = st.addressWrite;
    // The operator types, then closes the window without OK: no answer, nothing stored,
    // and the last show's OK does not count for this one.
    rig.dialogs.script = [&](ControlSet&) { form.EditData.text = "XYZ"; };
    EXPECT_EQ(ShowSetAdrForm(st), Result::None);
    EXPECT_FALSE(form.TSetAdrForm.closeRequested);
    ExpectSame(st.addressWrite, before);
    EXPECT_EQ(rig.dialogs.shown.size(), 2u);
}

// ---- read-size dialog -------------------------------------------------------------------

// The operator clicks a choice as on the screen: it becomes checked, then its click.
void OperatorClicks(Check& choice) {
    choice.checked = true;
    if (choice.onClick) choice.onClick();
}

// What the read-size dialog shows.
struct Seen {
    bool rcpChecked = false, rfilChecked = false, rfilEnabled = false;
    std::string rcp, rfil;
};
Seen Look(const RdSetForm& f) {
    return {f.RadioBtnRCP.checked, f.RadioBtnRFIL.checked, f.RadioBtnRFIL.enabled, f.RadioBtnRCP.caption,
            f.RadioBtnRFIL.caption};
}

// Chooses catalogue rows by caption, as the chip button's dialog would.
class ScriptedChooser : public ChipChooser {
public:
    std::optional<int> answer;
    ChipButtonGeometry ButtonGeometry() override { return {}; }
    std::optional<int> ChooseChip(int, int) override { return answer; }
};

class ReadSizeDialog : public DataStation {
protected:
    explicit ReadSizeDialog(Edition e = Edition::English) : DataStation(e) {
        st.chipChooser = &chooser;
        st.InitRunState();
    }
    ScriptedChooser chooser;
    RdSetForm& form = st.rdSet;

    void Choose(std::string_view caption) {
        chooser.answer = FindCatalogueRow(caption);
        ASSERT_TRUE(chooser.answer) << caption;
        st.panel.DevButton.Click();
        ASSERT_TRUE(st.load.ChipSelected);
    }
    // Shows the dialog; what the operator saw is kept, then the script runs.
    Result Show(const std::function<void()>& operatorActs, Seen* seen = nullptr) {
        rig.dialogs.script = [&, operatorActs, seen](ControlSet& shown) {
            ASSERT_EQ(&shown, &form);
            if (seen) *seen = Look(form);
            operatorActs();
        };
        return ShowRdSetForm(st);
    }
};

TEST(ReadSizeDialogShow, PreselectsTheDataSizeOnlyWhenDataAreLoaded) {
    for (Edition e : {Edition::English, Edition::Chinese}) {
        SCOPED_TRACE(e == Edition::English ? "English" : "Chinese");
        Rig edition(e);
        Station& s = edition.st();
        for (bool loaded : {false, true, false}) {
            SCOPED_TRACE(loaded);
            s.load.DataLoaded = loaded;
            Seen seen;
            edition.dialogs.script = [&](ControlSet&) {
                seen = Look(s.rdSet);
                // Whatever the operator chose last time, the next show preselects anew.
                OperatorClicks(loaded ? s.rdSet.RadioBtnRCP : s.rdSet.RadioBtnRFIL);
            };
            EXPECT_EQ(ShowRdSetForm(s), Result::None);
            EXPECT_EQ(seen.rcpChecked, !loaded);
            EXPECT_EQ(seen.rfilChecked, loaded);
            EXPECT_EQ(seen.rfilEnabled, loaded);
            EXPECT_EQ(seen.rcp,
                      e == Edition::English ? "Read data using chip flash Size" : "按芯片实际大小读取数据");
            EXPECT_EQ(seen.rfil, e == Edition::English ? "Read data using loaded file size"
                                                       : "按加载的数据文件大小读取数据");
        }
        EXPECT_EQ(s.rdSet.TRdSetForm.caption, "Read Chip Setting Dialog");
        EXPECT_EQ(s.rdSet.BitBtn1.caption, "OK");
    }
}

TEST_F(ReadSizeDialog, TheTwoChoicesAreExclusive) {
    st.load.DataLoaded = true;
    RdSetFormShow(st);
    OperatorClicks(form.RadioBtnRCP);
    EXPECT_TRUE(form.RadioBtnRCP.checked);
    EXPECT_FALSE(form.RadioBtnRFIL.checked);
    OperatorClicks(form.RadioBtnRFIL);
    EXPECT_FALSE(form.RadioBtnRCP.checked);
    EXPECT_TRUE(form.RadioBtnRFIL.checked);
    // Clicking the checked one again changes nothing.
    OperatorClicks(form.RadioBtnRFIL);
    EXPECT_FALSE(form.RadioBtnRCP.checked);
    EXPECT_TRUE(form.RadioBtnRFIL.checked);
    // Setting one from code runs its click, and with it the same rule.
    form.RadioBtnRCP.SetChecked(true);
    EXPECT_FALSE(form.RadioBtnRFIL.checked);
}

TEST_F(ReadSizeDialog, ReadsTheTrimmedDataSizeOrTheWholeChip) {
    Choose("W25x32xx");
    ASSERT_EQ(st.chip.ChipCapacity, 4u * 1024 * 1024);

    // Without data only the chip size is offered.
    st.load.ReadSize = 1;
    EXPECT_EQ(Show([&] { form.BitBtn1.Click(); }), Result::Ok);
    EXPECT_EQ(st.load.ReadSize, 4u * 1024 * 1024);

    Load(WriteBytes("data.bin", RandomBytes(300 * 1024, 7)));
    ASSERT_TRUE(st.load.DataLoaded);
    ASSERT_EQ(st.chip.ChipSize, 300u * 1024);
    Seen seen;
    EXPECT_EQ(Show([&] { form.BitBtn1.Click(); }, &seen), Result::Ok);
    EXPECT_TRUE(seen.rfilChecked);
    EXPECT_EQ(st.load.ReadSize, 300u * 1024);
    EXPECT_EQ(Show([&] {
                  OperatorClicks(form.RadioBtnRCP);
                  form.BitBtn1.Click();
              }),
              Result::Ok);
    EXPECT_EQ(st.load.ReadSize, 4u * 1024 * 1024);
    EXPECT_TRUE(rig.ui.boxes.empty());
}

TEST_F(ReadSizeDialog, ClosedByTheCloseBoxLeavesTheSizeAlone) {
    Choose("W25x32xx");
    EXPECT_EQ(Show([&] { form.BitBtn1.Click(); }), Result::Ok);
    st.load.ReadSize = 12345;
    EXPECT_EQ(Show([] {}), Result::None);
    EXPECT_EQ(st.load.ReadSize, 12345u);
}

} // namespace
} // namespace tqv::test
