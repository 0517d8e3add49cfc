// A running job is never changed under its channel, and every chip of an online run gets
// a serial number of its own. The second programmer answers late, as the slower of two
// programmers on a line does: a fault that only shows when one channel is still at work
// while the other is free.

#include "support/ops_rig.h"

#include "app/operations.h"
#include "link/protocol.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace tqv::test {
namespace {

constexpr uint32_t LateMs = 30;
constexpr const char* Refusal = ": Operation in progress, please wait until it ends!";

bool TickUntil(OpsRig& rig, const std::function<bool()>& done, int limit = 200000) {
    for (int i = 0; i < limit; ++i) {
        if (done()) return true;
        rig.Tick();
    }
    return done();
}

// The settings block of every request that carries one, random fillers cleared.
std::vector<std::vector<uint8_t>> SettingsSent(const OpsRig& rig, int channel) {
    std::vector<std::vector<uint8_t>> out;
    for (const SentRequest& r : rig.Tap(channel).Requests()) {
        if (r.code == CmdConfig || r.payloadLength < SettingsBlockSize) continue;
        if (r.code != CmdChipOp && r.code != CmdProgramBlock && r.code != CmdStreamProgram) continue;
        std::vector<uint8_t> s(r.packet.begin() + PacketHeaderSize,
                               r.packet.begin() + PacketHeaderSize + SettingsBlockSize);
        s[6] = s[10] = s[11] = 0;
        out.push_back(std::move(s));
    }
    return out;
}

uint32_t NumberOnChip(OpsRig& rig, int channel, uint32_t address) {
    uint8_t b[4] = {};
    rig.Sim(channel).Chip().Read(address, b, 4);
    return b[0] | (b[1] << 8) | (b[2] << 16) | (uint32_t{b[3]} << 24);
}

// The chip holds the image everywhere but at the four serial-number bytes.
bool ChipHoldsImageBesides(OpsRig& rig, int channel, uint32_t snAddress) {
    const uint32_t size = rig.station.chip.ChipSize;
    return rig.ChipHoldsImage(channel, 0, snAddress) &&
           rig.ChipHoldsImage(channel, snAddress + 4, size - snAddress - 4);
}

struct JobCase {
    const char* name;
    const char* chip;
    Button Panel::*button;
    bool erase;
};

const JobCase Jobs[] = {
    {"BlockAuto", "W25x40xx", &Panel::SpdBtnAutoP, true},
    {"BlockProgram", "W25x40xx", &Panel::SpdBtnProg, false},
    {"StreamedProgram", "W25x32xx", &Panel::SpdBtnProg, false},
    {"StreamedAuto", "W25x32xx", &Panel::SpdBtnAutoP, true},
};

class RunningJob : public ::testing::TestWithParam<JobCase> {
protected:
    void SetUp() override {
        rig.Connect();
        ASSERT_TRUE(rig.Channel(2).Connected);
        rig.sim2.SetAnswerDelay(LateMs);
        rig.Choose(GetParam().chip);
        rig.LoadPattern();
        rig.station.panel.EnEraseChk.checked = GetParam().erase;
    }
    // Channel 2 has sent a good part of its image, not all of it.
    bool Channel2MidImage() {
        const ProgrammerChannel& ch = rig.Channel(2);
        const bool sending = ch.Streaming || ch.StateCode == StProgramBlock;
        return sending && ch.ProgressCount >= 64 && ch.ProgressCount < ch.ProgressTotal / 2;
    }
    OpsRig rig;
};

// Everything that would rewrite the image is refused, naming the channels at work, and
// leaves what it would have changed alone. An edit of the settings, collected by a
// command pressed meanwhile, reaches neither running job: every request of a job carries
// the settings it started with.
TEST_P(RunningJob, NothingReachesItsJob) {
    Panel& p = rig.station.panel;
    (p.*(GetParam().button)).Click();
    ASSERT_TRUE(TickUntil(rig, [&] { return Channel2MidImage(); }));
    const std::string chipName = rig.station.chip.ChipName;

    struct Attempt {
        const char* what;
        std::function<void()> press;
        size_t fileAnswersLeft; // a file dialog that opened would have taken its answer
        size_t chipAnswersLeft;
    };
    const Attempt attempts[] = {
        {"chip choice", [&] { rig.Choose("24xx02"); }, 0, 1},
        {"file load",
         [&] {
             rig.files.answers.push_back("/nonexistent/other.bin");
             p.SpdBtnOpen.Click();
         },
         1, 0},
        {"project open",
         [&] {
             rig.files.answers.push_back("/nonexistent/other.qvp");
             p.LoadFromBrenikProject.Click();
         },
         1, 0},
        {"read chip", [&] { p.SpeedButtonRD.Click(); }, 0, 0},
        {"fixed S/N", [&] { p.BitBtnFixSN.Click(); }, 0, 0},
    };
    for (const Attempt& a : attempts) {
        SCOPED_TRACE(a.what);
        rig.ui.boxes.clear();
        const size_t requests1 = rig.Tap(1).writes.size(), requests2 = rig.Tap(2).writes.size();
        a.press();
        ASSERT_EQ(rig.ui.boxes.size(), 1u);
        const std::string& text = rig.ui.boxes[0].text;
        EXPECT_NE(text.find(Refusal), std::string::npos) << text;
        EXPECT_NE(text.find("C2"), std::string::npos) << text;
        EXPECT_EQ(rig.Channel(1).Busy || rig.Channel(1).Streaming, text.find("C1") != std::string::npos)
            << text;
        EXPECT_EQ(rig.station.chip.ChipName, chipName);
        EXPECT_EQ(rig.files.answers.size(), a.fileAnswersLeft);
        EXPECT_EQ(rig.chooser.answers.size(), a.chipAnswersLeft);
        EXPECT_TRUE(rig.dialogs.shown.empty()) << "a dialog opened";
        EXPECT_EQ(rig.Tap(1).writes.size(), requests1);
        EXPECT_EQ(rig.Tap(2).writes.size(), requests2);
        rig.files.answers.clear();
        rig.chooser.answers.clear();
    }
    EXPECT_TRUE(rig.station.load.DataLoaded);

    // Another voltage and no verification, collected by a Blank check pressed now.
    p.RadioGpVolt.SetIndex(1);
    p.EnVerifyChk.checked = false;
    p.SpdBtnBlkChk.Click();

    rig.RunUntilIdle();
    for (int n : {1, 2}) {
        SCOPED_TRACE(n);
        const auto sent = SettingsSent(rig, n);
        ASSERT_FALSE(sent.empty());
        // A blank check that channel 1 took up once free is a job of its own.
        size_t jobEnd = sent.size();
        for (const SentRequest& r : rig.Tap(n).Requests())
            if (r.code == CmdChipOp && r.argument == OpBlankCheck) --jobEnd;
        for (size_t i = 1; i < jobEnd; ++i)
            ASSERT_EQ(sent[i], sent[0]) << "request " << i << " of the job";
        EXPECT_TRUE(rig.ChipHoldsImage(n, 0, rig.station.chip.ChipSize));
    }
    EXPECT_EQ(rig.CountLines("C2: Operation Success!"), 1u);
    EXPECT_EQ(rig.CountLines("C2: Operation Failed!"), 0u);
}

// Once the channels are free, the same commands go through again.
TEST_P(RunningJob, ChangesAreTakenOnceTheChannelsAreFree) {
    (rig.station.panel.*(GetParam().button)).Click();
    rig.RunUntilIdle();
    rig.ui.boxes.clear();
    rig.Choose("24xx02");
    EXPECT_TRUE(rig.ui.boxes.empty());
    EXPECT_EQ(rig.station.chip.ChipName, "24xx02");
}

INSTANTIATE_TEST_SUITE_P(Jobs, RunningJob, ::testing::ValuesIn(Jobs),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RunningJobMessage, ChineseEditionNamesTheChannel) {
    OpsRig rig(Edition::Chinese);
    rig.Connect();
    rig.sim2.SetAnswerDelay(LateMs);
    rig.Choose("W25x40xx");
    rig.LoadPattern();
    rig.station.panel.SpdBtnProg.Click();
    ASSERT_TRUE(TickUntil(rig, [&] { return !rig.Channel(1).Busy && rig.Channel(2).Busy; }));
    rig.ui.boxes.clear();
    rig.Choose("24xx02");
    ASSERT_EQ(rig.ui.boxes.size(), 1u);
    EXPECT_EQ(rig.ui.boxes[0].text, "C2：正在操作，请等待操作结束！");
}

// A chip read fills the image: a burn started on the other channel meanwhile would send
// it half old, half read.
TEST(RunningJobMessage, NoBurnStartsWhileAReadFillsTheImage) {
    OpsRig rig;
    rig.Connect();
    rig.sim1.SetAnswerDelay(LateMs);
    rig.Choose("24xx02");
    rig.LoadPattern();
    rig.station.panel.SpeedButtonRD.Click();
    ASSERT_TRUE(rig.Channel(1).Busy);
    const size_t writes2 = rig.Tap(2).writes.size();
    rig.station.panel.SpdBtnAutoP.Click();
    ASSERT_EQ(rig.ui.boxes.size(), 1u);
    EXPECT_EQ(rig.ui.boxes[0].text, std::string("C1") + Refusal);
    EXPECT_EQ(rig.Tap(2).writes.size(), writes2);
    rig.RunUntilIdle();
    rig.ui.boxes.clear();
    rig.station.panel.SpdBtnAutoP.Click(); // free again
    EXPECT_TRUE(rig.ui.boxes.empty());
    EXPECT_TRUE(rig.Channel(2).Busy);
}

// ---- one chip, one serial number ---------------------------------------------------------

constexpr uint32_t SnAt = 0x100;

class NumberedRuns : public ::testing::TestWithParam<JobCase> {
protected:
    void Start(OpsRig& rig) {
        rig.Connect();
        ASSERT_TRUE(rig.Channel(2).Connected);
        rig.sim2.SetAnswerDelay(LateMs);
        rig.Choose(GetParam().chip);
        rig.LoadPattern();
        Panel& p = rig.station.panel;
        p.EnEraseChk.checked = GetParam().erase;
        p.CheckBoxSN.SetChecked(true);
        p.ChkBoxPCSN.checked = true;
        p.SNEdit.text = "0x1000";
        p.GainEdit.text = "1";
        p.AddrEdit.text = "0x100";
    }
    // A run on new chips: a Program does not erase, and flash only clears bits.
    void Run(OpsRig& rig) {
        rig.sim1.Chip().Erase();
        rig.sim2.Chip().Erase();
        (rig.station.panel.*(GetParam().button)).Click();
        rig.RunUntilIdle();
    }
};

// Three two-channel runs burn six chips with six numbers, one after the other in the
// order the chips started; each chip holds the image besides and passed its verification
// against sums that include its own number.
TEST_P(NumberedRuns, EveryChipItsOwnNumber) {
    OpsRig rig;
    Start(rig);
    std::vector<uint32_t> numbers;
    for (int run = 0; run < 3; ++run) {
        SCOPED_TRACE(run);
        Run(rig);
        for (int n : {1, 2}) {
            numbers.push_back(NumberOnChip(rig, n, SnAt));
            EXPECT_TRUE(ChipHoldsImageBesides(rig, n, SnAt)) << "channel " << n;
        }
    }
    EXPECT_EQ(numbers, (std::vector<uint32_t>{0x1000, 0x1001, 0x1002, 0x1003, 0x1004, 0x1005}));
    EXPECT_EQ(rig.CountLines("C1: Operation Success!"), 3u);
    EXPECT_EQ(rig.CountLines("C2: Operation Success!"), 3u);
    EXPECT_EQ(rig.station.panel.SNEdit.text, "0x00001006");
    // The shared image shows the last started chip's number.
    EXPECT_EQ(rig.station.buffer[SnAt], 0x05);
}

// Channel 2's programmer fails every chip (its verification, or the programming of a
// Program): each number it took goes to the next chip, so channel 1's good chips get
// 0x1000, 0x1001, 0x1002 and none is skipped.
TEST_P(NumberedRuns, AFailedChipsNumberGoesToTheNextChip) {
    sim::SimOptions failing;
    const bool autoRun = GetParam().button == &Panel::SpdBtnAutoP;
    failing.faults.errorOp = autoRun ? sim::Operation::Verify : sim::Operation::Program;
    failing.faults.errorCode = StatusDataVerify;
    OpsRig rig(Edition::English, {}, failing);
    Start(rig);
    std::vector<uint32_t> good;
    for (int run = 0; run < 3; ++run) {
        Run(rig);
        good.push_back(NumberOnChip(rig, 1, SnAt));
    }
    EXPECT_EQ(good, (std::vector<uint32_t>{0x1000, 0x1001, 0x1002}));
    EXPECT_EQ(rig.CountLines("C1: Operation Success!"), 3u);
    EXPECT_EQ(rig.CountLines("C2: Operation Failed!"), 3u);
    EXPECT_EQ(rig.station.panel.SNEdit.text, "0x00001003"); // the last failed chip's, next
}

INSTANTIATE_TEST_SUITE_P(Jobs, NumberedRuns, ::testing::ValuesIn(Jobs),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace tqv::test
