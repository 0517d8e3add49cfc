// Serial numbers: the enabling rule, the online number stored and advanced, and the
// fixed text of the "Config S/N Constant" dialog.

#include "support/fakes.h"

#include "app/serial_number.h"
#include "core/errors.h"
#include "data/data_reports.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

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
    ChipNumber Take() {
        BeginNumberedRun(st());
        return TakeSerialNumber(st());
    }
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

TEST_F(SerialNumbers, TakeWritesTheNumberInEitherOrder) {
    panel().SNEdit.text = "0xB3B2B1B0";
    for (bool big : {true, false}) {
        SCOPED_TRACE(big);
        Online(big);
        Collect();
        const ChipNumber c = Take();
        const std::vector<uint8_t> want =
            big ? std::vector<uint8_t>{0xB3, 0xB2, 0xB1, 0xB0} : std::vector<uint8_t>{0xB0, 0xB1, 0xB2, 0xB3};
        EXPECT_EQ(std::vector<uint8_t>(st().buffer.data() + 0xFFF0, st().buffer.data() + 0xFFF4), want);
        EXPECT_EQ(std::vector<uint8_t>(c.bytes.begin(), c.bytes.end()), want);
        EXPECT_EQ(c.address, 0xFFF0u);
        EXPECT_EQ(st().buffer[0xFFEF], 0xFF);
        EXPECT_EQ(st().buffer[0xFFF4], 0xFF);
        panel().SNEdit.text = "0xB3B2B1B0"; // the same number again for the other order
    }
}

// Each chip's sums are made from the image's by the four bytes that change; they must
// be what a walk over the image with that chip's number in place gives, wherever the
// number lies in the range, and whatever stood there before.
TEST_F(SerialNumbers, EachChipsSumsAreThoseOfItsImage) {
    for (uint32_t i = 0; i < 0x20000; ++i)
        st().buffer[i] = static_cast<uint8_t>(i * 13 + (i >> 8));
    struct Case {
        uint32_t rangeStart, rangeEnd;
        const char* address;
    };
    const Case cases[] = {
        {0, 0x1FFFF, "0x0"},      {0, 0x1FFFF, "0x1234"},
        {0, 0x1FFFF, "0x1FFFC"},  {0, 0x1FFFF, "0x1FFFE"}, // half inside the range
        {0x100, 0x1FFFF, "0xFE"}, {0, 0xFFF, "0x8000"},    // partly before, wholly after the range
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.address);
        st().load.RangeStart = k.rangeStart;
        st().load.RangeEnd = k.rangeEnd;
        panel().AddrEdit.text = k.address;
        panel().SNEdit.text = "0x89ABCDEF";
        panel().GainEdit.text = "0x101";
        Online(false);
        Collect();
        BeginNumberedRun(st());
        for (int chip = 0; chip < 3; ++chip) {
            const ChipNumber c = TakeSerialNumber(st());
            EXPECT_EQ(c.number, 0x89ABCDEFu + 0x101u * static_cast<uint32_t>(chip));
            DataRecords d = st().Data();
            ComputeSums(d, k.rangeStart, k.rangeEnd); // the walk, over the image now holding c
            EXPECT_EQ(c.sums.ChipAcc32, st().sums.ChipAcc32);
            EXPECT_EQ(c.sums.ChipAcc16, st().sums.ChipAcc16);
            EXPECT_EQ(c.sums.ChipCrc16, st().sums.ChipCrc16);
        }
    }
}

TEST_F(SerialNumbers, OnlineOnlyWithBothBoxes) {
    for (bool sn : {false, true})
        for (bool pc : {false, true}) {
            panel().CheckBoxSN.checked = sn;
            panel().ChkBoxPCSN.checked = pc;
            EXPECT_EQ(OnlineSerialNumbers(panel()), sn && pc) << sn << pc;
        }
}

TEST_F(SerialNumbers, EditShowsTheNextChipsNumberInEightDigits) {
    Online(false);
    Collect();
    EXPECT_EQ(Take().number, 0u);
    EXPECT_EQ(panel().SNEdit.text, "0x00000001");
    Collect(); // the next command collects what the edit shows
    EXPECT_EQ(Take().number, 1u);
    EXPECT_EQ(panel().SNEdit.text, "0x00000002");
    panel().SNEdit.text = "0xFFFFFFFE";
    panel().GainEdit.text = "0x5";
    Collect();
    EXPECT_EQ(Take().number, 0xFFFFFFFEu);
    EXPECT_EQ(panel().SNEdit.text, "0x00000003"); // 32 bits, wrapping
}

// A failed chip gives its number back; the next chip to start gets the lowest one given
// back, and the count goes on from where it stood after that.
TEST_F(SerialNumbers, AFailedChipsNumberGoesToTheNextChip) {
    Online(false);
    panel().SNEdit.text = "0x1000";
    Collect();
    BeginNumberedRun(st());
    ProgrammerChannel& ch1 = st().channel1;
    ProgrammerChannel& ch2 = st().channel2;
    GiveJobSerialNumber(st(), ch1, TakeSerialNumber(st())); // 0x1000
    GiveJobSerialNumber(st(), ch2, TakeSerialNumber(st())); // 0x1001
    EXPECT_EQ(ch2.Setup.SerialNumber, 0x1001u);
    EXPECT_EQ(panel().SNEdit.text, "0x00001002");
    SerialNumberJobEnded(st(), ch1, true);
    SerialNumberJobEnded(st(), ch2, false);
    EXPECT_EQ(panel().SNEdit.text, "0x00001001");
    SerialNumberJobEnded(st(), ch2, false); // ended once only: nothing more to give back
    Collect();
    EXPECT_EQ(Take().number, 0x1001u);
    EXPECT_EQ(panel().SNEdit.text, "0x00001002");
    Collect();
    EXPECT_EQ(Take().number, 0x1002u);
    EXPECT_EQ(panel().SNEdit.text, "0x00001003");
}

// A job that a search stopped never ends: its number goes to the next chip all the same.
TEST_F(SerialNumbers, AnAbandonedJobsNumberGoesToTheNextChip) {
    Online(false);
    panel().SNEdit.text = "0x20";
    Collect();
    ProgrammerChannel& ch2 = st().channel2;
    GiveJobSerialNumber(st(), ch2, Take()); // 0x20
    ch2.Busy = true;
    Collect();
    EXPECT_EQ(Take().number, 0x21u); // channel 2 still works: its number stays its own
    ch2.Busy = false;                // stopped, with no end told
    Collect();
    EXPECT_EQ(Take().number, 0x20u);
    EXPECT_EQ(panel().SNEdit.text, "0x00000022");
}

// A number the operator types starts the count there: what failed chips gave back
// before belongs to the count it replaces.
TEST_F(SerialNumbers, ATypedNumberStartsAfresh) {
    Online(false);
    panel().SNEdit.text = "0x10";
    Collect();
    GiveJobSerialNumber(st(), st().channel2, Take()); // 0x10
    st().channel2.Busy = true;                        // at work on its chip
    EXPECT_EQ(Take().number, 0x11u);
    SerialNumberJobEnded(st(), st().channel2, false);
    EXPECT_EQ(panel().SNEdit.text, "0x00000010");
    panel().SNEdit.text = "0x500";
    Collect();
    EXPECT_EQ(Take().number, 0x500u);
    EXPECT_EQ(panel().SNEdit.text, "0x00000501");
    // Given back after the operator's edit: dropped, the edit stays.
    GiveJobSerialNumber(st(), st().channel1, Take()); // 0x501
    panel().SNEdit.text = "0x900";
    SerialNumberJobEnded(st(), st().channel1, false);
    EXPECT_EQ(panel().SNEdit.text, "0x900");
}

// The ledger of the records, as the station sees it through its seam: a count per job
// with the numbers given back, and what the station told it.
struct LedgerSketch : SerialLedger {
    struct Job {
        uint32_t next, step;
        std::set<uint32_t> back;
    };
    std::map<std::string, Job> jobs;
    std::vector<std::string> calls;
    bool away = false;
    std::optional<LedgerNumber> Take(const std::string& job, uint32_t first, uint32_t step) override {
        calls.push_back("take " + job);
        if (away) return std::nullopt;
        const bool known = jobs.count(job) != 0;
        Job& j = jobs.try_emplace(job, Job{first, step, {}}).first->second;
        LedgerNumber n;
        if (!j.back.empty()) {
            n.number = *j.back.begin();
            j.back.erase(j.back.begin());
        } else {
            n.number = j.next;
            j.next += j.step;
        }
        n.following = j.back.empty() ? j.next : *j.back.begin();
        n.countedElsewhere = known && n.number != first;
        return n;
    }
    void Release(const std::string& job, uint32_t number) override {
        calls.push_back("release " + job + " " + std::to_string(number));
        jobs[job].back.insert(number);
    }
    void Burned(const std::string& job, uint32_t number, int channel) override {
        calls.push_back("burned " + job + " " + std::to_string(number) + " C" + std::to_string(channel));
    }
    std::optional<uint32_t> Following(const std::string& job) override {
        const Job& j = jobs.at(job);
        return j.back.empty() ? j.next : *j.back.begin();
    }
};

class LedgerNumbers : public SerialNumbers {
protected:
    void SetUp() override {
        SerialNumbers::SetUp();
        st().load.DataLoaded = true;
        st().load.DataFileName = "image.bin";
        st().serialLedger = {&ledger, ""};
        Online(false);
        panel().SNEdit.text = "0x1000";
        Collect();
        BeginNumberedRun(st());
    }
    bool Told(const std::string& part) {
        for (const std::string& l : panel().InfoMemo.lines)
            if (l.find(part) != std::string::npos) return true;
        return false;
    }
    LedgerSketch ledger;
};

TEST_F(LedgerNumbers, TheLedgerNumbersTheChipsOfTheJobAndHearsHowEachEnded) {
    ledger.jobs["image.bin"] = {0x2000, 1, {}}; // another station counted the job before
    ProgrammerChannel& ch1 = st().channel1;
    ProgrammerChannel& ch2 = st().channel2;
    GiveJobSerialNumber(st(), ch1, TakeSerialNumber(st()));
    GiveJobSerialNumber(st(), ch2, TakeSerialNumber(st()));
    EXPECT_EQ(ch1.Setup.SerialNumber, 0x2000u);
    EXPECT_EQ(ch2.Setup.SerialNumber, 0x2001u);
    EXPECT_EQ(st().buffer[0xFFF0], 0x01); // the last started chip's number is in the image
    EXPECT_EQ(st().buffer[0xFFF1], 0x20);
    EXPECT_EQ(panel().SNEdit.text, "0x00002002");
    EXPECT_TRUE(Told("S/N: job \"image.bin\" is already counted by the serial-number ledger: this chip gets "
                     "0x00002000, not 0x00001000."));
    SerialNumberJobEnded(st(), ch1, true);
    SerialNumberJobEnded(st(), ch2, false);
    SerialNumberJobEnded(st(), ch2, false); // once only
    EXPECT_EQ(panel().SNEdit.text, "0x00002001");
    Collect();
    EXPECT_EQ(Take().number, 0x2001u);
    EXPECT_EQ(ledger.calls, (std::vector<std::string>{"take image.bin", "take image.bin", "burned image.bin 8192 C1",
                                                      "release image.bin 8193", "take image.bin"}));
    // The count goes on where the ledger is, and nothing more is told.
    Collect();
    const size_t lines = panel().InfoMemo.lines.size();
    EXPECT_EQ(Take().number, 0x2002u);
    EXPECT_EQ(panel().InfoMemo.lines.size(), lines) << panel().InfoMemo.lines.back();
}

TEST_F(LedgerNumbers, TheJobIsTheNamedOneElseTheProjectElseTheImage) {
    st().projectFile = "lot.prj";
    EXPECT_EQ(TakeSerialNumber(st()).number, 0x1000u);
    st().serialLedger.job = "lot 7; 'x'";
    Collect();
    EXPECT_EQ(TakeSerialNumber(st()).number, 0x1001u); // a new job starts at what SNEdit shows
    EXPECT_EQ(ledger.calls, (std::vector<std::string>{"take lot.prj", "take lot 7; 'x'"}));
    EXPECT_FALSE(Told("already counted"));
}

// A ledger that cannot hand out a number stops nothing: the station counts on from
// what it showed.
TEST_F(LedgerNumbers, WithoutAnAnswerOfTheLedgerTheStationCountsOnItsOwn) {
    ProgrammerChannel& ch1 = st().channel1;
    GiveJobSerialNumber(st(), ch1, TakeSerialNumber(st()));
    EXPECT_EQ(ch1.Setup.SerialNumber, 0x1000u);
    ch1.Busy = true; // at work on its chip
    ledger.away = true;
    Collect();
    EXPECT_EQ(Take().number, 0x1001u);
    EXPECT_EQ(panel().SNEdit.text, "0x00001002");
    // The failed chip's number goes back to the ledger and to the station's own count,
    // which never hands out again what is still out.
    ch1.Busy = false;
    SerialNumberJobEnded(st(), ch1, false);
    EXPECT_EQ(ledger.calls.back(), "release image.bin 4096");
    EXPECT_EQ(panel().SNEdit.text, "0x00001000");
    std::set<uint32_t> numbers{0x1001};
    for (int i = 0; i < 3; ++i) {
        Collect();
        EXPECT_TRUE(numbers.insert(Take().number).second) << panel().SNEdit.text;
    }
}

TEST_F(SerialNumbers, AddressBeyondTheImageIsRefused) {
    Online(false);
    panel().SNEdit.text = "0x12345678";
    for (const char* addr : {"0x081FFFFE", "0xFFFFFFFF"}) {
        SCOPED_TRACE(addr);
        panel().AddrEdit.text = addr;
        Collect();
        try {
            BeginNumberedRun(st());
            FAIL() << "stored";
        } catch (const CommandError& e) {
            EXPECT_NE(std::string(e.what()).find("beyond the data buffer"), std::string::npos) << e.what();
        }
        EXPECT_EQ(st().buffer[DataBufferSize - 1], 0xFF);
        EXPECT_EQ(st().buffer[DataBufferSize - 2], 0xFF);
        EXPECT_EQ(panel().SNEdit.text, "0x12345678"); // no number was taken
    }
    panel().AddrEdit.text = "0x081FFFFD"; // the last four bytes still fit
    Collect();
    Take();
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
